// What the window draws, read from the dump it writes after its frames when the test sets
// QUILLBEND_SCENE_DUMP (see src/ui/views/scene_dump.h): the visible items with their type,
// objectName, place in the window, state and text, and the number of frames shown by then.
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

namespace quillbend::fakes {

struct SceneItem {
  std::string type;
  std::string name;
  std::string text;  // "" when the item has no text property
  double x = 0, y = 0, w = 0, h = 0;
  bool enabled = true;
  bool focus = false;
  bool cut = false;    // a text not shown whole (elided, or wider than its room)
  int parent = -1;     // the index of its parent in Scene::Items(), -1 for the root
  nlohmann::json raw;  // every field the dump has, children left out

  bool Contains(const SceneItem& other) const {
    return other.x >= x && other.y >= y && other.x + other.w <= x + w && other.y + other.h <= y + h;
  }
};

class Scene {
 public:
  // The last dump, or an empty scene while there is none (or it is being replaced).
  static Scene Read(const std::filesystem::path& file) {
    Scene scene;
    std::ifstream in(file, std::ios::binary);
    if (!in) return scene;
    std::stringstream text;
    text << in.rdbuf();
    const nlohmann::json json =
        nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
    if (json.is_discarded() || !json.contains("root")) return scene;
    scene.frame_ = json.value("frame", 0LL);
    scene.width_ = json.value("w", 0.0);
    scene.height_ = json.value("h", 0.0);
    scene.drawn_ = json["root"].dump();
    scene.Flatten(json["root"]);
    return scene;
  }

  // How many frames the window had shown when it wrote the dump; 0 without one.
  long long Frame() const { return frame_; }
  // Whether `other` draws the same items in the same places and states, whichever frame.
  bool SameDrawing(const Scene& other) const {
    return !items_.empty() && width_ == other.width_ && height_ == other.height_ &&
           drawn_ == other.drawn_;
  }

  // The first item that `other` draws otherwise, as both draw it; "" when they are the same.
  std::string FirstDifference(const Scene& other) const {
    for (std::size_t i = 0; i < std::max(items_.size(), other.items_.size()); ++i) {
      const std::string mine = i < items_.size() ? items_[i].raw.dump() : "nothing";
      const std::string theirs = i < other.items_.size() ? other.items_[i].raw.dump() : "nothing";
      if (mine != theirs) return theirs + " became " + mine;
    }
    return "";
  }

  const std::vector<SceneItem>& Items() const { return items_; }
  // The window's size when the dump was written.
  double Width() const { return width_; }
  double Height() const { return height_; }

  // The items that `keep` keeps, in drawing order (parents before children).
  std::vector<SceneItem> Find(const std::function<bool(const SceneItem&)>& keep) const {
    std::vector<SceneItem> found;
    for (const SceneItem& item : items_) {
      if (keep(item)) found.push_back(item);
    }
    return found;
  }

  // Whether the item at `index` lies below the item at `ancestor`.
  bool IsBelow(int index, int ancestor) const {
    for (int at = items_[index].parent; at >= 0; at = items_[at].parent) {
      if (at == ancestor) return true;
    }
    return false;
  }

  std::vector<SceneItem> Named(const std::string& name) const {
    return Find([&](const SceneItem& item) { return item.name == name; });
  }

  // The non-empty texts of the items that lie inside `area`, top to bottom, then left to right.
  std::vector<std::string> TextsIn(const SceneItem& area) const {
    std::vector<SceneItem> inside =
        Find([&](const SceneItem& item) { return !item.text.empty() && area.Contains(item); });
    std::stable_sort(inside.begin(), inside.end(), [](const SceneItem& a, const SceneItem& b) {
      return a.y != b.y ? a.y < b.y : a.x < b.x;
    });
    std::vector<std::string> texts;
    for (const SceneItem& item : inside) texts.push_back(item.text);
    return texts;
  }

 private:
  void Flatten(const nlohmann::json& node, int parent = -1) {
    SceneItem item;
    item.parent = parent;
    item.type = node.value("type", "");
    item.name = node.value("name", "");
    item.text = node.value("text", "");
    item.x = node.value("x", 0.0);
    item.y = node.value("y", 0.0);
    item.w = node.value("w", 0.0);
    item.h = node.value("h", 0.0);
    item.enabled = node.value("enabled", true);
    item.focus = node.value("focus", false);
    item.cut = node.value("cut", false);
    item.raw = node;
    item.raw.erase("children");
    items_.push_back(std::move(item));
    const int index = static_cast<int>(items_.size()) - 1;
    if (node.contains("children")) {
      for (const auto& child : node["children"]) Flatten(child, index);
    }
  }

  std::vector<SceneItem> items_;
  long long frame_ = 0;
  double width_ = 0, height_ = 0;
  std::string drawn_;  // the dump's items as written
};

}  // namespace quillbend::fakes
