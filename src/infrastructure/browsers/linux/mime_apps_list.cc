#include "infrastructure/browsers/linux/mime_apps_list.h"

#include <algorithm>
#include <set>

namespace quillbend::infrastructure {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

bool IsValidGroupName(std::string_view name) {
  if (name.empty()) return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    return c == '[' || c == ']' || static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
}

// Where the items of a ';'-separated list lie in `value` ("\;" does not separate); empty items
// are left out.
std::vector<std::pair<size_t, size_t>> ItemSpans(std::string_view value) {
  std::vector<std::pair<size_t, size_t>> spans;
  size_t start = 0;
  for (size_t i = 0; i <= value.size(); ++i) {
    if (i < value.size() && value[i] == '\\') {
      ++i;
      continue;
    }
    if (i == value.size() || value[i] == ';') {
      if (i > start) spans.emplace_back(start, i);
      start = i + 1;
    }
  }
  return spans;
}

std::vector<std::string> Items(std::string_view value) {
  std::vector<std::string> items;
  for (auto [start, end] : ItemSpans(value)) items.emplace_back(value.substr(start, end - start));
  return items;
}

// `value` without `id`: each occurrence goes with the ';' after it, or the one before it when it
// ends the list, so that adding and then removing an id gives back the same text.
std::string WithoutItem(std::string value, std::string_view id) {
  for (;;) {
    auto spans = ItemSpans(value);
    auto it = std::find_if(spans.begin(), spans.end(), [&](auto span) {
      return std::string_view(value).substr(span.first, span.second - span.first) == id;
    });
    if (it == spans.end()) return value;
    auto [start, end] = *it;
    if (end < value.size()) {
      value.erase(start, end - start + 1);
    } else if (start > 0 && value[start - 1] == ';') {
      value.erase(start - 1, end - start + 1);
    } else {
      value.erase(start, end - start);
    }
  }
}

std::string WithItemLast(const std::string& value, std::string_view id) {
  const auto items = Items(value);
  if (std::find(items.begin(), items.end(), id) != items.end()) return value;
  if (TrimBlanks(value).empty()) return std::string(id) + ";";
  if (value.back() == ';') return value + std::string(id) + ";";
  return value + ";" + std::string(id);
}

std::string WithItemFirst(const std::string& value, std::string_view id) {
  const auto items = Items(value);
  if (!items.empty() && items.front() == id) return value;
  const std::string rest = WithoutItem(value, id);
  if (TrimBlanks(rest).empty()) return std::string(id) + ";";
  return std::string(id) + ";" + rest;
}

}  // namespace

MimeAppsList::MimeAppsList(std::string_view text) {
  std::string current_group;
  size_t number = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    ++number;
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) {
      end = text.size();
      final_newline_ = false;
    }
    Line line;
    line.text = std::string(text.substr(pos, end - pos));
    pos = end + 1;
    if (!line.text.empty() && line.text.back() == '\r') {
      line.text.pop_back();
      line.cr = true;
    }
    if (number == 1) crlf_ = line.cr;

    const std::string_view trimmed = TrimBlanks(line.text);
    if (trimmed.empty() || trimmed.front() == '#') {
      lines_.push_back(std::move(line));
      continue;
    }
    const std::string where = "line " + std::to_string(number);
    if (trimmed.front() == '[') {
      const std::string_view name =
          trimmed.back() == ']' ? trimmed.substr(1, trimmed.size() - 2) : std::string_view();
      if (!IsValidGroupName(name)) throw KeyFileError(where + " is not a valid group header");
      line.kind = Kind::kGroup;
      line.group = current_group = std::string(name);
      lines_.push_back(std::move(line));
      continue;
    }
    const size_t equals = line.text.find('=');
    if (equals == std::string::npos) {
      throw KeyFileError(where + " is not a group, an entry or a comment");
    }
    const std::string_view key = TrimBlanks(std::string_view(line.text).substr(0, equals));
    if (key.empty()) throw KeyFileError(where + " is an entry without a key");
    if (current_group.empty()) throw KeyFileError(where + " is an entry before the first group");
    line.kind = Kind::kEntry;
    line.group = current_group;
    line.key = std::string(key);
    line.value_start = equals + 1;
    while (line.value_start < line.text.size() && IsBlank(line.text[line.value_start])) {
      ++line.value_start;
    }
    lines_.push_back(std::move(line));
  }
}

std::string MimeAppsList::Text() const {
  std::string text;
  bool any = false;
  for (const Line& line : lines_) {
    if (line.removed) continue;
    if (any) text += '\n';
    text += line.text;
    if (line.cr) text += '\r';
    any = true;
  }
  if (any && final_newline_) text += '\n';
  return text;
}

std::vector<std::string> MimeAppsList::Get(std::string_view group, std::string_view key) const {
  std::vector<std::string> ids;
  for (const Line& line : lines_) {
    if (line.removed || line.kind != Kind::kEntry || line.group != group || line.key != key) {
      continue;
    }
    for (auto& id : Items(std::string_view(line.text).substr(line.value_start))) {
      ids.push_back(std::move(id));
    }
  }
  return ids;
}

void MimeAppsList::Prefer(std::string_view group, std::string_view key, std::string_view id) {
  const size_t first_group_end = InsertionPoint(group, /*first_group=*/true);
  bool first_entry = true;
  bool rewritten = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    if (line.removed || line.kind != Kind::kEntry || line.group != group || line.key != key) {
      continue;
    }
    const std::string value = line.text.substr(line.value_start);
    const std::string edited = WithItemFirst(value, id);
    if (first_entry && i < first_group_end) {
      line.text = line.key + "=" + edited;
      line.value_start = line.key.size() + 1;
      rewritten = true;
    } else if (edited != value) {
      line.text = line.text.substr(0, line.value_start) + edited;
    }
    first_entry = false;
  }
  if (!rewritten) Insert(group, key, id, first_group_end);
}

void MimeAppsList::Add(std::string_view group, std::string_view key, std::string_view id) {
  bool found = false;
  for (Line& line : lines_) {
    if (line.removed || line.kind != Kind::kEntry || line.group != group || line.key != key) {
      continue;
    }
    // The desktop may read either of two entries of one key, so each gets the id.
    found = true;
    const std::string value = line.text.substr(line.value_start);
    const std::string edited = WithItemLast(value, id);
    if (edited != value) line.text = line.text.substr(0, line.value_start) + edited;
  }
  if (!found) Insert(group, key, id, InsertionPoint(group));
}

void MimeAppsList::Insert(std::string_view group, std::string_view key, std::string_view id,
                          size_t at) {
  Line entry;
  entry.kind = Kind::kEntry;
  entry.group = std::string(group);
  entry.key = std::string(key);
  entry.text = entry.key + "=" + std::string(id) + ";";
  entry.value_start = entry.key.size() + 1;
  entry.cr = crlf_;

  if (at != std::string::npos) {
    if (at == lines_.size()) final_newline_ = true;
    lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
    return;
  }
  // A new group at the end, set off by a blank line as the desktop writes groups.
  auto last =
      std::find_if(lines_.rbegin(), lines_.rend(), [](const Line& l) { return !l.removed; });
  if (last != lines_.rend() && !TrimBlanks(last->text).empty()) {
    Line blank;
    blank.cr = crlf_;
    lines_.push_back(std::move(blank));
  }
  Line header;
  header.cr = crlf_;
  header.kind = Kind::kGroup;
  header.group = std::string(group);
  header.text = "[" + header.group + "]";
  lines_.push_back(std::move(header));
  lines_.push_back(std::move(entry));
  final_newline_ = true;
}

size_t MimeAppsList::InsertionPoint(std::string_view group, bool first_group) const {
  size_t header = std::string::npos;
  for (size_t i = 0; i < lines_.size(); ++i) {
    if (!lines_[i].removed && lines_[i].kind == Kind::kGroup && lines_[i].group == group) {
      header = i;
      if (first_group) break;
    }
  }
  if (header == std::string::npos) return header;
  size_t after = header + 1;
  for (size_t i = header + 1; i < lines_.size() && lines_[i].kind != Kind::kGroup; ++i) {
    if (!lines_[i].removed && lines_[i].kind == Kind::kEntry) after = i + 1;
  }
  return after;
}

bool MimeAppsList::Remove(std::string_view id, const std::vector<std::string_view>& groups,
                          const std::vector<std::string_view>& keys) {
  std::set<size_t> emptied_sections;
  size_t section = std::string::npos;
  bool changed = false;
  for (size_t i = 0; i < lines_.size(); ++i) {
    Line& line = lines_[i];
    if (line.removed) continue;
    if (line.kind == Kind::kGroup) section = i;
    if (line.kind != Kind::kEntry ||
        std::find(groups.begin(), groups.end(), line.group) == groups.end() ||
        (!keys.empty() && std::find(keys.begin(), keys.end(), line.key) == keys.end())) {
      continue;
    }
    const std::string value = line.text.substr(line.value_start);
    const std::string rest = WithoutItem(value, id);
    if (rest == value) continue;
    changed = true;
    if (Items(rest).empty()) {
      line.removed = true;
      emptied_sections.insert(section);
    } else {
      line.text = line.text.substr(0, line.value_start) + rest;
    }
  }

  // A group that held only this program's entries goes with them, and so does the blank line
  // that set it off at the end of the file.
  for (size_t header : emptied_sections) {
    size_t end = header + 1;
    bool holds_more = false;
    for (; end < lines_.size() && lines_[end].kind != Kind::kGroup; ++end) {
      holds_more = holds_more || (!lines_[end].removed && !TrimBlanks(lines_[end].text).empty());
    }
    if (holds_more) continue;
    for (size_t i = header; i < end; ++i) lines_[i].removed = true;
    const bool at_end = std::all_of(lines_.begin() + static_cast<std::ptrdiff_t>(end), lines_.end(),
                                    [](const Line& l) { return l.removed; });
    size_t before = header;
    while (before > 0 && lines_[before - 1].removed) --before;
    if (at_end && before > 0 && TrimBlanks(lines_[before - 1].text).empty()) {
      lines_[before - 1].removed = true;
    }
  }
  return changed;
}

bool MimeAppsList::Replace(std::string_view group, std::string_view key, std::string_view old_id,
                           std::string_view new_id) {
  bool changed = false;
  for (Line& line : lines_) {
    if (line.removed || line.kind != Kind::kEntry || line.group != group || line.key != key) {
      continue;
    }
    std::string value = line.text.substr(line.value_start);
    const auto spans = ItemSpans(value);
    auto item = [&](std::pair<size_t, size_t> span) {
      return std::string_view(value).substr(span.first, span.second - span.first);
    };
    auto old_span =
        std::find_if(spans.begin(), spans.end(), [&](auto s) { return item(s) == old_id; });
    if (old_span == spans.end()) continue;
    if (std::none_of(spans.begin(), spans.end(), [&](auto s) { return item(s) == new_id; })) {
      value.replace(old_span->first, old_span->second - old_span->first, new_id);
    }
    line.text = line.text.substr(0, line.value_start) + WithoutItem(value, old_id);
    changed = true;
  }
  return changed;
}

}  // namespace quillbend::infrastructure
