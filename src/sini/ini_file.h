// A small, strict INI reader. The constructor reads and parses the whole file and rejects the
// first line it cannot classify; afterwards the object answers value queries. Build and query
// one object on one thread at a time (queries record the keys asked for).
#pragma once

#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "sini/ini_config.h"

namespace quillbend::sini {

// "Ini file '<path>' not found!"
class IniFileNotFoundError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A line the reader cannot classify; the message names the line number and the file.
class IniFormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IniFile {
 public:
  using Section = std::map<std::string, std::string>;

  // Reads and parses `path`. Throws IniFileNotFoundError when no file is there, IniFormatError
  // for an invalid line, std::invalid_argument when NamePattern does not compile, and the file
  // system's error when reading fails.
  explicit IniFile(std::string path, IniConfig options = DefaultOptions());

  // The value of `key` in `section`, or `default_value` when either is missing. An absent or
  // empty section means the entries before the first section header.
  std::optional<std::string> GetValue(const std::optional<std::string>& section,
                                      const std::string& key,
                                      std::optional<std::string> default_value = std::nullopt);

  // Section names in the order in which they first appear in the file.
  const std::vector<std::string>& SectionNames() const { return section_names_; }
  const std::map<std::string, Section>& Sections() const { return sections_; }
  // Key lines before the first section header.
  const Section& Entries() const { return entries_; }
  // Comment lines above a header ("<section>:") or a key line ("<section>:<key>").
  const std::map<std::string, std::string>& Comments() const { return comments_; }
  // "<section>:<key>" of every query made.
  const std::set<std::string>& RequestedKeys() const { return requested_keys_; }
  const std::string& Path() const { return path_; }
  const IniConfig& Options() const { return options_; }

  static const IniConfig& DefaultOptions();

 private:
  void Parse(const std::vector<std::string>& lines);

  std::string path_;
  IniConfig options_;
  std::map<std::string, Section> sections_;
  std::vector<std::string> section_names_;
  Section entries_;
  std::map<std::string, std::string> comments_;
  std::set<std::string> requested_keys_;
};

}  // namespace quillbend::sini
