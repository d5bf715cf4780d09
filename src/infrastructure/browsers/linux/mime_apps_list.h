// The user's mimeapps.list (the freedesktop association file) as a list of lines that is edited
// in place: only the lines an edit must change are rewritten, every other line keeps its bytes
// and its place. The file follows the desktop's key-file rules: groups "[Name]", entries
// "key=value", comments "#..." and blank lines; the values edited here are lists of desktop ids
// separated by ';'. A value object; not shared between threads.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace quillbend::infrastructure {

// A text that the desktop would not read as a key file.
class KeyFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class MimeAppsList {
 public:
  static constexpr std::string_view kDefaultApplications = "Default Applications";
  static constexpr std::string_view kAddedAssociations = "Added Associations";
  static constexpr std::string_view kRemovedAssociations = "Removed Associations";

  // Throws KeyFileError, naming the first line that is not a group, an entry or a comment, or
  // an entry before the first group.
  explicit MimeAppsList(std::string_view text);

  // The file's text after the edits.
  std::string Text() const;

  // The desktop ids listed for `key` in `group`, in order, of every such entry.
  std::vector<std::string> Get(std::string_view group, std::string_view key) const;

  // Puts `id` first in the list of `key` in `group` (a default is the first installed id), so
  // that every reader finds it first: GLib reads the last entry of a key in any group of that
  // name, xdg-mime the first entry written as a plain "key=value" line. The first entry, when it
  // lies in the first such group, is rewritten as a plain line; otherwise a plain line is added
  // to the end of that group (made when missing). Every later entry gets `id` first in place.
  void Prefer(std::string_view group, std::string_view key, std::string_view id);
  // Puts `id` last in the list of every entry of `key` in `group` unless it is listed already,
  // so the order the user prefers stays; adds the entry (and the group) when missing.
  void Add(std::string_view group, std::string_view key, std::string_view id);
  // Takes `id` out of the lists of `keys` (of every key when empty) in `groups`. An entry left
  // without ids goes, and so does a group that held nothing but such entries. True when
  // anything changed.
  bool Remove(std::string_view id, const std::vector<std::string_view>& groups,
              const std::vector<std::string_view>& keys = {});
  // Puts `new_id` in the place of `old_id` in the lists of `key` in `group` that name it; a list
  // that names `new_id` already only loses `old_id`. True when anything changed.
  bool Replace(std::string_view group, std::string_view key, std::string_view old_id,
               std::string_view new_id);

 private:
  enum class Kind { kOther, kGroup, kEntry };
  struct Line {
    std::string text;  // without the line break
    bool cr = false;   // the line ended in "\r\n"
    Kind kind = Kind::kOther;
    std::string group;       // the group's name, for a group line and for its entries
    std::string key;         // entries only
    size_t value_start = 0;  // entries only: where the value begins in text
    bool removed = false;
  };

  // Adds the plain entry "key=id;" at `at` (from InsertionPoint), or in a new group at the end.
  void Insert(std::string_view group, std::string_view key, std::string_view id, size_t at);
  // Where an entry of `group` goes: after the last entry of the last such group (of the first
  // with `first_group`); npos when there is no such group.
  size_t InsertionPoint(std::string_view group, bool first_group = false) const;

  std::vector<Line> lines_;
  bool final_newline_ = true;
  bool crlf_ = false;  // the file's lines end in "\r\n"; new lines follow it
};

}  // namespace quillbend::infrastructure
