/*
 * Implements the tree helpers: name comparison that ignores case, splitting and joining key paths,
 * "%NAME%" expansion, and the RegistryNode lookups. Every child and value lookup goes through
 * FindByName, so names match by RegistryNamesEqual and the first match in vector order wins, while
 * additions are appended and keep insertion order. Find walks a path with FindChild and Create
 * with GetOrAddChild, so Create never adds a second child whose name compares equal to an existing
 * one.
 */
#include "infrastructure/registry/registry_tree.h"

#include <algorithm>
#include <cstdlib>

#include "domain/unicode.h"

namespace quillbend::infrastructure {

namespace {

// Folds only ASCII lowercase letters; it is applied only to bytes below 0x80.
char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

template <typename Items, typename Name>
auto FindByName(Items& items, std::string_view wanted, Name name_of) {
  // Returns the first item whose name matches, or end() when none does.
  return std::find_if(items.begin(), items.end(),
                      [&](auto& item) { return RegistryNamesEqual(name_of(item), wanted); });
}

}  // namespace

// Walks both texts side by side, since a letter and its other case may differ in byte length.
bool RegistryNamesEqual(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const unsigned char ca = static_cast<unsigned char>(a[i]);
    const unsigned char cb = static_cast<unsigned char>(b[j]);
    // ASCII fast path; when only one side is ASCII, the pair goes through decoding below.
    if (ca < 0x80 && cb < 0x80) {
      if (FoldAscii(a[i]) != FoldAscii(b[j])) return false;
      ++i;
      ++j;
      continue;
    }
    const auto da = domain::unicode::DecodeAt(a, i);
    const auto db = domain::unicode::DecodeAt(b, j);
    // A valid sequence never equals an invalid one; two invalid ones must carry the same
    // code_point.
    if (da.valid != db.valid) return false;
    if (da.valid ? domain::unicode::SimpleToLower(da.code_point) !=
                       domain::unicode::SimpleToLower(db.code_point)
                 : da.code_point != db.code_point) {
      return false;
    }
    // Each side advances by its own decoded length.
    i += da.length;
    j += db.length;
  }
  // Both texts must end together, so "ab" against "abc" is false.
  return i == a.size() && j == b.size();
}

std::vector<std::string> SplitKeyPath(std::string_view path) {
  std::vector<std::string> names;
  size_t start = 0;
  // The `<=` lets the name after the last separator be taken: "A\\B\" gives "A", skips the empty
  // piece between the two backslashes, gives "B", then drops the empty tail. An empty path gives
  // no names.
  while (start <= path.size()) {
    size_t end = path.find('\\', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) names.emplace_back(path.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::string JoinKeyPath(const std::vector<std::string>& names) {
  std::string path;
  for (const auto& name : names) {
    // A separator goes only between names, never leading or trailing.
    if (!path.empty()) path += '\\';
    path += name;
  }
  return path;
}

// With A=1 in the environment, "5% off %A%" gives "5% off 1": " off " is not found, so its first
// '%' is kept and the scan resumes at the second, which then opens "%A%".
std::string ExpandEnvironmentReferences(std::string_view text) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t open = text.find('%', pos);
    // Without a closing '%', the rest is copied as is, lone '%' included.
    size_t close = open == std::string_view::npos ? open : text.find('%', open + 1);
    if (close == std::string_view::npos) {
      out += text.substr(pos);
      break;
    }
    out += text.substr(pos, open - pos);
    std::string name(text.substr(open + 1, close - open - 1));
    // "%%" is not looked up: it stays "%%", since the second '%' finds no partner.
    const char* value = name.empty() ? nullptr : std::getenv(name.c_str());
    if (value != nullptr) {
      out += value;
      pos = close + 1;
    } else {
      // Keep the first '%' and look again from the second: it may open a reference.
      out += text.substr(open, close - open);
      pos = close;
    }
  }
  return out;
}

// The pointer points into `children` and is invalidated by any later addition or removal there.
const RegistryNode* RegistryNode::FindChild(std::string_view child_name) const {
  auto it = FindByName(children, child_name, [](const RegistryNode& n) { return n.name; });
  return it == children.end() ? nullptr : &*it;
}

RegistryNode* RegistryNode::FindChild(std::string_view child_name) {
  auto it = FindByName(children, child_name, [](const RegistryNode& n) { return n.name; });
  return it == children.end() ? nullptr : &*it;
}

// An existing child keeps its stored spelling; the returned reference is invalidated by the next
// addition.
RegistryNode& RegistryNode::GetOrAddChild(std::string_view child_name) {
  if (RegistryNode* found = FindChild(child_name)) return *found;
  children.push_back(RegistryNode{std::string(child_name), {}, {}});
  return children.back();
}

bool RegistryNode::RemoveChild(std::string_view child_name) {
  auto it = FindByName(children, child_name, [](const RegistryNode& n) { return n.name; });
  if (it == children.end()) return false;
  children.erase(it);
  return true;
}

const RegistryValue* RegistryNode::FindValue(std::string_view value_name) const {
  auto it = FindByName(values, value_name, [](const auto& v) { return v.first; });
  return it == values.end() ? nullptr : &it->second;
}

// An existing value is replaced in place, keeping its position and its stored name.
void RegistryNode::SetValue(std::string_view value_name, const RegistryValue& value) {
  auto it = FindByName(values, value_name, [](const auto& v) { return v.first; });
  if (it != values.end()) {
    it->second = value;
  } else {
    values.emplace_back(std::string(value_name), value);
  }
}

bool RegistryNode::RemoveValue(std::string_view value_name) {
  auto it = FindByName(values, value_name, [](const auto& v) { return v.first; });
  if (it == values.end()) return false;
  values.erase(it);
  return true;
}

// An empty path gives this node itself.
const RegistryNode* RegistryNode::Find(const std::vector<std::string>& path) const {
  const RegistryNode* node = this;
  for (const auto& step : path) {
    node = node->FindChild(step);
    if (node == nullptr) return nullptr;
  }
  return node;
}

RegistryNode* RegistryNode::Find(const std::vector<std::string>& path) {
  // Reuses the const walk; the const_cast is sound because this object is non-const here.
  return const_cast<RegistryNode*>(std::as_const(*this).Find(path));
}

// Missing steps are created and existing ones reused.
RegistryNode& RegistryNode::Create(const std::vector<std::string>& path) {
  RegistryNode* node = this;
  for (const auto& step : path) node = &node->GetOrAddChild(step);
  return *node;
}

// The root itself keeps an empty name.
RegistryNode NewRegistryRoot() {
  RegistryNode root;
  root.GetOrAddChild(HiveName(RegistryHive::CurrentUser));
  root.GetOrAddChild(HiveName(RegistryHive::LocalMachine));
  return root;
}

}  // namespace quillbend::infrastructure
