// Options of the INI reader. A plain value: each IniFile keeps its own copy.
#pragma once

#include <set>
#include <string>
#include <vector>

namespace quillbend::sini {

struct IniConfig {
  // A trimmed line that begins with one of these is a comment; with StripInlineComments each
  // of them also cuts a key, value or section line, in this order.
  std::vector<char> CommentChars{'#', ';'};
  bool StripInlineComments = true;
  // Recognise "[name]" lines as section headers.
  bool AllowSections = true;
  // Splits a key line at its first occurrence.
  char Separator = '=';
  // Every key and section name must contain a match; empty turns the check off.
  std::string NamePattern = "^[a-zA-Z_\\.0-9]+$";
  // Kept with the options only; the reader does not consult them.
  std::set<std::string> TrueWords{"1", "true", "yes", "on"};
  std::set<std::string> FalseWords{"0", "false", "no", "off"};
  // A value ending with it continues on the next line; empty turns continuation off.
  std::string ContinuationMarker = "\\";
  // Joins continued value lines, and comment lines.
  std::string LineJoin = "\n";
};

}  // namespace quillbend::sini
