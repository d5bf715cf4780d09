/*
 * Parses an INI file into maps of key to value per section, plus a map of the comment lines found
 * above each header or key. The constructor checks that the path names something other than a
 * directory, then reads and decodes the text, splits it into lines and passes them to Parse. Parse
 * walks the lines once, tracking the current section, the last key and whether a value continues,
 * and throws on the first line it cannot classify. GetValue then answers lookups and records each
 * section and key pair asked for.
 */
#include "sini/ini_file.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string_view>

#include "domain/unicode.h"
#include "sini/text_file.h"
#include "domain/utf8_path.h"

namespace quillbend::sini {
namespace {

using domain::unicode::Trim;
using domain::unicode::TrimEnd;

// A compiled NamePattern; an empty pattern accepts every name.
class NameCheck {
 public:
  explicit NameCheck(const std::string& pattern) {
    if (pattern.empty()) return;
    int error = 0;
    PCRE2_SIZE offset = 0;
    // PCRE2_MATCH_INVALID_UTF lets pcre2_match search a name holding malformed UTF-8 instead of
    // failing with a UTF error.
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                              PCRE2_UTF | PCRE2_MATCH_INVALID_UTF, &error, &offset, nullptr));
    if (!code_) {
      PCRE2_UCHAR message[256];
      pcre2_get_error_message(error, message, sizeof message);
      throw std::invalid_argument("Invalid name pattern '" + pattern + "' at offset " +
                                  std::to_string(offset) + ": " +
                                  reinterpret_cast<const char*>(message));
    }
    // The match block is sized from the pattern and reused by every Passes call, so Passes writes
    // to it even though it is const.
    match_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
  }

  // A match anywhere in `name` passes.
  bool Passes(std::string_view name) const {
    if (!code_) return true;
    // Any negative result, whether no match or a matching error, fails the name. The default
    // pattern's ^ and $ make a match anywhere cover the whole name.
    return pcre2_match(code_.get(), reinterpret_cast<PCRE2_SPTR>(name.data()), name.size(), 0, 0,
                       match_.get(), nullptr) >= 0;
  }

 private:
  struct CodeFree {
    void operator()(pcre2_code* c) const { pcre2_code_free(c); }
  };
  struct MatchFree {
    void operator()(pcre2_match_data* m) const { pcre2_match_data_free(m); }
  };
  std::unique_ptr<pcre2_code, CodeFree> code_;
  std::unique_ptr<pcre2_match_data, MatchFree> match_;
};

std::string Join(const std::vector<std::string>& parts, const std::string& separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

bool EndsWith(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

}  // namespace

const IniConfig& IniFile::DefaultOptions() {
  // Built once, on the first call, and used as the constructor's default argument.
  static const IniConfig defaults;
  return defaults;
}

IniFile::IniFile(std::string path, IniConfig options)
    : path_(std::move(path)), options_(std::move(options)) {
  std::error_code ec;
  // With an error code, a missing path or a failed stat gives a status that exists() reports as
  // false, so the caller gets IniFileNotFoundError rather than a filesystem_error.
  const auto status = std::filesystem::status(domain::Utf8Path(path_), ec);
  if (!std::filesystem::exists(status) || std::filesystem::is_directory(status)) {
    throw IniFileNotFoundError("Ini file '" + path_ + "' not found!");
  }
  Parse(SplitLines(ReadAllText(path_)));
}

void IniFile::Parse(const std::vector<std::string>& lines) {
  const NameCheck names(options_.NamePattern);
  const std::string& marker = options_.ContinuationMarker;
  const auto& comment_chars = options_.CommentChars;

  // Points into entries_ until the first header, then into sections_. std::map nodes do not move,
  // so the pointer stays valid as later sections are added.
  Section* current = &entries_;
  std::string current_name;  // empty while no section is current
  std::string last_key;
  bool continuing = false;
  // Comment lines wait here for the next header or key line. A blank line discards them.
  std::vector<std::string> pending_comments;

  for (size_t index = 0; index < lines.size(); ++index) {
    const std::string& line = lines[index];
    auto invalid = [&](const std::string& what) {
      return IniFormatError("Invalid line " + std::to_string(index + 1) + " in ini file '" + path_ +
                            "': " + what);
    };

    const std::string_view t = Trim(line);
    const bool is_comment = !t.empty() && std::find(comment_chars.begin(), comment_chars.end(),
                                                    t.front()) != comment_chars.end();
    if (is_comment || t.empty()) {
      if (continuing) {
        throw invalid(
            "Cannot have empty line or comment after multiline value (previous line ended with '" +
            marker + "' which means value should continue to this line).");
      }
      if (is_comment) {
        // Only the single leading comment character goes: "# note" becomes "note", but ";;x"
        // becomes ";x".
        pending_comments.emplace_back(Trim(t.substr(1)));
      } else {
        pending_comments.clear();
      }
      continue;
    }

    // A continued line that starts with a comment character has already been rejected above.
    // Example: "a = one \" then "two" gives "one", and then "one\ntwo".
    if (continuing) {
      // A continued value line is taken as it stands: no comment cutting, no headers.
      std::string_view part = t;
      if (EndsWith(part, marker)) {
        part = TrimEnd(part.substr(0, part.size() - marker.size()));
      } else {
        continuing = false;
      }
      // last_key always names an existing entry, because continuing only becomes true after that
      // key's value has been stored.
      std::string& value = (*current)[last_key];
      value += options_.LineJoin;
      value += part;
      continue;
    }

    std::string m(t);
    if (options_.StripInlineComments) {
      // Each comment character, in configured order, cuts at its first occurrence, and the result
      // is trimmed. So "k = a#b;c" becomes "k = a". No quoting protects a value that contains one
      // of these characters.
      for (const char c : comment_chars) {
        const size_t at = m.find(c);
        if (at != std::string::npos) m.erase(at);
        m = std::string(Trim(m));
      }
    }

    if (options_.AllowSections && !m.empty() && m.front() == '[') {
      if (m.back() != ']') {
        throw invalid("'" + line + "' does not have a closing bracket ] for section.");
      }
      std::string_view inner = m;
      // Every leading '[' and trailing ']' is stripped, so "[[a]]" gives "a" and "[]" gives an
      // empty name.
      inner.remove_prefix(std::min(inner.find_first_not_of('['), inner.size()));
      const size_t last = inner.find_last_not_of(']');
      inner = last == std::string_view::npos ? std::string_view() : inner.substr(0, last + 1);
      std::string name(Trim(inner));

      // A repeated header reopens the same section and merges its keys. The name list records only
      // the first appearance.
      if (!sections_.contains(name)) {
        sections_.emplace(name, Section());
        section_names_.push_back(name);
      }
      current = &sections_[name];
      current_name = name;
      if (!pending_comments.empty()) {
        comments_[name + ":"] = Join(pending_comments, options_.LineJoin);
        pending_comments.clear();
      }
      if (!names.Passes(name)) {
        throw invalid("'" + line + "' is a section ('" + name +
                      "') but section name did not pass the regex validation.");
      }
      continue;
    }

    // The first separator splits the line, so "a=b=c" gives key "a" and value "b=c".
    const size_t split = m.find(options_.Separator);
    if (split == std::string::npos) {
      throw invalid("'" + line + "' does not have the sign to split between key and value (" +
                    std::string(1, options_.Separator) + ").");
    }
    std::string key(Trim(std::string_view(m).substr(0, split)));
    std::string_view value = Trim(std::string_view(m).substr(split + 1));
    if (!names.Passes(key)) {
      throw invalid("'" + line + "' key part '" + key + "' did not pass the regex validation.");
    }
    if (!pending_comments.empty()) {
      // Before any header, current_name is empty, so the comments of a top-level key are stored
      // under ":key".
      comments_[current_name + ":" + key] = Join(pending_comments, options_.LineJoin);
      pending_comments.clear();
    }
    // The marker is tested on the trimmed value. With the default backslash, "dir = C:\" therefore
    // continues onto the next line.
    if (!marker.empty() && EndsWith(value, marker)) {
      value = TrimEnd(value.substr(0, value.size() - marker.size()));
      continuing = true;
    } else {
      continuing = false;
    }
    (*current)[key] = std::string(value);
    last_key = std::move(key);
  }
}

std::optional<std::string> IniFile::GetValue(const std::optional<std::string>& section,
                                             const std::string& key,
                                             std::optional<std::string> default_value) {
  // Recorded before the lookup, so keys that are missing are listed too. An absent section is
  // recorded as ":key".
  requested_keys_.insert(section.value_or("") + ":" + key);
  const Section* map = &entries_;
  // Both nullopt and "" select the entries that come before the first header.
  if (section && !section->empty()) {
    const auto found = sections_.find(*section);
    if (found == sections_.end()) return default_value;
    map = &found->second;
  }
  const auto value = map->find(key);
  if (value == map->end()) return default_value;
  return value->second;
}

}  // namespace quillbend::sini
