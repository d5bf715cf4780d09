// The window as a user sees it, on a display of the test's own drawn by Mesa's OpenGL: the
// filters tab's header, how a disabled button is drawn, the mark that shows which control the
// Tab key has reached, and the smallest size the window keeps, at which no tab is cut. What it
// draws is read from its scene dump and from its pixels.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/linux/window_session.h"

namespace quillbend::fakes {
namespace {

namespace fs = std::filesystem;

std::string Describe(const SceneItem& item) {
  std::ostringstream out;
  out << item.type << " '" << item.name << "' \"" << item.text << "\" at " << item.x << ","
      << item.y << " " << item.w << "x" << item.h;
  return out.str();
}

// The part of a control that is drawn: a text is as wide as its text, not its box.
SceneItem Drawn(const SceneItem& item) {
  SceneItem drawn = item;
  if (item.type == "Label") drawn.w = std::min(item.w, item.raw.value("contentWidth", item.w));
  return drawn;
}

bool Overlap(const SceneItem& first, const SceneItem& second) {
  const SceneItem a = Drawn(first), b = Drawn(second);
  const double w = std::min(a.x + a.w, b.x + b.w) - std::max(a.x, b.x);
  const double h = std::min(a.y + a.h, b.y + b.h) - std::max(a.y, b.y);
  return w > 1 && h > 1;
}

// What keeps the drawn scene from being whole: an item outside the window, a text not shown
// whole, two controls over one another. Rows of a list count only where the list shows them
// whole (the rest is scrolled away, not cut). A long text (a command, a sample filter's
// pattern) scrolls in its box whatever the width; every other text of the test's data is short.
std::vector<std::string> Faults(const Scene& scene) {
  std::vector<std::string> faults;
  const auto& items = scene.Items();
  std::vector<int> lists;
  for (int i = 0; i < static_cast<int>(items.size()); ++i) {
    if (items[i].name == "list") lists.push_back(i);
  }
  const auto shown = [&](int i) {
    for (int list : lists) {
      if (scene.IsBelow(i, list) && !items[list].Contains(items[i])) return false;
    }
    return items[i].w > 0 && items[i].h > 0;
  };
  SceneItem window;
  window.w = scene.Width();
  window.h = scene.Height();
  const auto is_control = [](const SceneItem& item) {
    static const char* kTypes[] = {"Button",          "IconButton",     "TabButton", "CheckBox",
                                   "StyledTextField", "StyledComboBox", "Label"};
    return std::find(std::begin(kTypes), std::end(kTypes), item.type) != std::end(kTypes);
  };
  for (int i = 1; i < static_cast<int>(items.size()); ++i) {
    if (!shown(i)) continue;
    const SceneItem& item = items[i];
    SceneItem inside = item;
    inside.x += 0.5, inside.y += 0.5, inside.w -= 1, inside.h -= 1;
    if (!window.Contains(inside)) faults.push_back("outside the window: " + Describe(item));
    if (item.cut && item.text.size() <= 30) {
      faults.push_back("cut: " + Describe(item));
    }
    if (!is_control(item)) continue;
    for (int j = i + 1; j < static_cast<int>(items.size()); ++j) {
      if (shown(j) && is_control(items[j]) && !scene.IsBelow(j, i) && Overlap(item, items[j])) {
        faults.push_back("over one another: " + Describe(item) + " and " + Describe(items[j]));
      }
    }
  }
  return faults;
}

class WindowLooksE2eTest : public WindowGlE2eTest {
 protected:
  // A window the test leaves open must end well when closed; one that failed is ended.
  void TearDown() override {
    if (program_ && !HasFailure()) {
      EXPECT_EQ(CloseWindow().status, 0);
    }
    WindowGlE2eTest::TearDown();
  }

  // Two installed apps (Firefox and Chromium), two rules above the catch-all and one filter;
  // then the window, once it has started. A first start lets the sync store the apps, so that
  // the rules can name them.
  void Start() {
    const fs::path firefox = InstallStub("firefox.desktop", "firefox");
    const fs::path chromium = InstallStub("chromium.desktop", "chromium");
    RunWindow();
    // Each rule finds its app by the app's program.
    int priority = 10;
    for (const auto& [pattern, dir] :
         {std::pair{"*.two.test", firefox}, {"*.one.test", chromium}}) {
      domain::BrowserPtr app;
      for (const auto& stored : Repo()->GetBrowsers()) {
        if (stored->Command().find((dir / "stub-browser").string()) != std::string::npos) {
          app = stored;
        }
      }
      ASSERT_TRUE(app) << "the sync did not store " << dir;
      ASSERT_TRUE(Repo()->Add(
          std::make_shared<domain::Rule>(0, priority++, pattern, domain::PatternType::Glob(),
                                         domain::RuleType::Url, app->Id(), std::nullopt)));
    }
    Repo()->Add(std::make_shared<domain::Filter>(0, 1, true, "Tracking", "utm_*",
                                                 domain::PatternType::Glob(), "x"));

    const std::size_t started = LogCount("AppEvent.Started is published");
    ASSERT_NO_FATAL_FAILURE(OpenWindow());
    ASSERT_TRUE(WaitUntil([&] { return LogCount("AppEvent.Started is published") > started; }));
    ASSERT_TRUE(WaitForNamed("rulesTab"));
  }

  // The scene once the window has drawn what the last input caused, with the pointer parked
  // on the window's corner (nothing hovered).
  Scene Still() {
    desktop_->Xdotool({"mousemove", "--window", std::to_string(window_), "0", "0"});
    return Settled();
  }
  SceneItem Item(const std::string& name, std::size_t nth = 0) {
    const auto found = Still().Named(name);
    EXPECT_GT(found.size(), nth) << name << " is not drawn, see " << SceneFile();
    return found.size() > nth ? found[nth] : SceneItem{};
  }
  void ClickAndType(const std::string& name, const std::string& text) {
    Click(Item(name));
    Type(text);
  }
  void Resize(int w, int h) {
    desktop_->Xdotool(
        {"windowsize", std::to_string(window_), std::to_string(w), std::to_string(h)});
    EXPECT_TRUE(WaitUntil([&] {
      const Scene scene = ReadScene();
      return scene.Width() == w && scene.Height() == h;
    })) << "the window was not resized to "
        << w << "x" << h;
  }

  // The colour of a control's picture: of its pixels, the one farthest from the colour at its
  // corner (its background).
  uint32_t PictureColour(const SceneItem& item) {
    const auto pixels = desktop_->X().Pixels(window_, int16_t(item.x), int16_t(item.y),
                                             uint16_t(item.w), uint16_t(item.h));
    if (pixels.empty()) return 0;
    uint32_t peak = pixels.front();
    int best = -1;
    for (uint32_t p : pixels) {
      const int d = Distance(p, pixels.front());
      if (d > best) best = d, peak = p;
    }
    return peak;
  }
  static int Distance(uint32_t a, uint32_t b) {
    int d = 0;
    for (int shift : {16, 8, 0}) d += std::abs(int(a >> shift & 0xff) - int(b >> shift & 0xff));
    return d;
  }

  // One stop of the Tab key: the control that has the keyboard, and the window's pixels then.
  struct Stop {
    SceneItem control;
    std::vector<uint32_t> pixels;
  };
  // The control that has the keyboard: the last focused item in drawing order.
  static std::optional<SceneItem> Focused(const Scene& scene) {
    const auto focused = scene.Find([](const SceneItem& item) { return item.focus; });
    if (focused.empty()) return std::nullopt;
    return focused.back();
  }
  // Presses Tab until the keyboard is back on the control it started on (at most 60 times).
  std::vector<Stop> TabRound() {
    std::vector<Stop> stops;
    const auto start = Focused(Still());
    EXPECT_TRUE(start.has_value());
    if (!start) return stops;
    for (int press = 0; press < 60; ++press) {
      desktop_->Xdotool({"key", "Tab"});
      const auto now = Focused(Still());
      if (!now) break;
      if (now->x == start->x && now->y == start->y && now->name == start->name) break;
      stops.push_back({*now, StillPixels()});
    }
    return stops;
  }
  // The window's pixels once a frame drawn after them leaves them as they were: a focus mark
  // may still be fading in when the scene has settled.
  std::vector<uint32_t> StillPixels() {
    const auto shot = [&] {
      const Scene scene = ReadScene();
      return desktop_->X().Pixels(window_, 0, 0, uint16_t(scene.Width()), uint16_t(scene.Height()));
    };
    std::vector<uint32_t> last = shot();
    for (int frame = 0; frame < 100; ++frame) {
      Settled();
      std::vector<uint32_t> next = shot();
      if (next == last) break;
      last = std::move(next);
    }
    return last;
  }
  // The controls of `stops` that draw no mark: whose place looks the same while they have the
  // keyboard as just before or just after (both are compared, since the keyboard entering a
  // row also highlights that row).
  std::vector<std::string> Unmarked(const std::vector<Stop>& stops) {
    std::vector<std::string> unmarked;
    const int n = static_cast<int>(stops.size());
    const int width = static_cast<int>(ReadScene().Width());
    for (int i = 0; i < n; ++i) {
      const SceneItem& c = stops[i].control;
      const auto changed = [&](const Stop& other) {
        int count = 0;
        for (int y = int(c.y); y < int(c.y + c.h); ++y) {
          for (int x = int(c.x); x < int(c.x + c.w); ++x) {
            const std::size_t at = std::size_t(y) * width + x;
            if (at < other.pixels.size() && at < stops[i].pixels.size() &&
                Distance(other.pixels[at], stops[i].pixels[at]) > 30) {
              ++count;
            }
          }
        }
        return count;
      };
      const int least = std::min(changed(stops[(i + n - 1) % n]), changed(stops[(i + 1) % n]));
      const bool visual = c.raw.value("visualFocus", true);
      if (least < 40 || !visual) {
        unmarked.push_back(Describe(c) + ": " + std::to_string(least) + " pixels change" +
                           (visual ? "" : ", no visual focus"));
      }
    }
    return unmarked;
  }
};

// The filters tab: "On" stands over the switches' column, clear of the "Guide" link. A disabled
// button is drawn as every disabled button is, whatever its colour when enabled, so the add
// form's confirm button shows when a click would do nothing. Every control that the Tab key
// reaches, in the lists, the pattern editor and the add form, marks itself while it has the
// keyboard.
TEST_F(WindowLooksE2eTest, HeaderDisabledButtonsAndFocusMarksShow) {
  ASSERT_NO_FATAL_FAILURE(Start());

  Click(Item("filtersTab"));
  Scene scene = Still();
  const auto texts = [&](const std::string& text) {
    return scene.Find([&](const SceneItem& i) { return i.text == text; });
  };
  // "On" is centred; the last "Guide" is the link's drawn text.
  ASSERT_EQ(texts("On").size(), 1u) << SceneFile();
  ASSERT_FALSE(texts("Guide").empty()) << SceneFile();
  const SceneItem on = texts("On").front();
  const SceneItem guide = texts("Guide").back();
  const SceneItem box = Item("enabledBox");
  const double on_centre = on.x + on.w / 2;
  const double on_right = on_centre + on.raw.value("contentWidth", on.w) / 2;
  EXPECT_NEAR(on_centre, box.x + box.w / 2, 3) << Describe(on) << " over " << Describe(box);
  // As far apart as the other titles are at the least.
  EXPECT_GE(guide.x - on_right, 20) << Describe(on) << " against " << Describe(guide);

  // Nothing is selected: promote and delete are disabled, as is confirm in the empty add form.
  const SceneItem promote = Item("promoteButton");
  const SceneItem remove = Item("deleteButton");
  ASSERT_FALSE(promote.enabled);
  ASSERT_FALSE(remove.enabled);
  const uint32_t disabled = PictureColour(promote);
  EXPECT_LE(Distance(PictureColour(remove), disabled), 24)
      << std::hex << PictureColour(remove) << " against " << disabled;
  Click(Item("addButton"));
  const SceneItem confirm = Item("confirmButton");
  ASSERT_FALSE(confirm.enabled);
  const uint32_t confirm_disabled = PictureColour(confirm);
  EXPECT_LE(Distance(confirm_disabled, disabled), 24)
      << std::hex << confirm_disabled << " against " << disabled;
  const fs::path screenshots = fs::path(QuillbendProgram()).parent_path() / "screenshots";
  fs::create_directories(screenshots);
  desktop_->X().SaveScreenshot(window_, screenshots / "window-add-filter-disabled.png");
  ClickAndType("nameBox", "Mail");
  ClickAndType("patternBox", "abc");
  ClickAndType("templateBox", "def");
  ASSERT_TRUE(Item("confirmButton").enabled);
  const uint32_t confirm_enabled = PictureColour(confirm);
  EXPECT_GT(Distance(confirm_enabled, confirm_disabled), 100) << std::hex << confirm_enabled;

  // The add form: its fields, the edit button, cancel and confirm, and the window's own.
  Click(Item("nameBox"));
  const auto adding = TabRound();
  const auto has = [](const std::vector<Stop>& stops, const std::string& name) {
    return std::any_of(stops.begin(), stops.end(),
                       [&](const Stop& s) { return s.control.name == name; });
  };
  EXPECT_TRUE(has(adding, "cancelButton") && has(adding, "confirmButton") &&
              has(adding, "editButton"));
  for (const std::string& fault : Unmarked(adding)) ADD_FAILURE() << "no focus mark: " << fault;
  Click(Item("cancelButton"));

  // The filters themselves: their fields, check boxes and, once a row has the keyboard, the
  // selection buttons.
  Click(Item("nameBox"));
  const auto filters = TabRound();
  EXPECT_TRUE(has(filters, "enabledBox") && has(filters, "deleteButton") &&
              has(filters, "addButton"));
  for (const std::string& fault : Unmarked(filters)) ADD_FAILURE() << "no focus mark: " << fault;

  // The rules tab with the top rule's pattern editor open: apply, cancel, the other rules'
  // edit buttons and the selection buttons.
  Click(Item("rulesTab"));
  Click(Item("editButton"));
  Click(Item("patternTextBox"));
  const auto editing = TabRound();
  EXPECT_TRUE(has(editing, "applyEditButton") && has(editing, "cancelEditButton") &&
              has(editing, "editButton") && has(editing, "refreshButton"));
  for (const std::string& fault : Unmarked(editing)) ADD_FAILURE() << "no focus mark: " << fault;
}

// The window asks the window manager for a smallest size, and at that size every tab, with
// and without its add form, is whole: every control inside the window, every text shown whole,
// no control over another. At the default size it is whole too, and at 520×320 it is not.
TEST_F(WindowLooksE2eTest, SmallestSizeKeepsEveryTabWhole) {
  ASSERT_NO_FATAL_FAILURE(Start());
  // With `shots`, each tab is saved as window-smallest-<tab>.png for a person to look at.
  const auto faults_of_every_tab = [&](bool shots = false) {
    const fs::path dir = fs::path(QuillbendProgram()).parent_path() / "screenshots";
    fs::create_directories(dir);
    std::vector<std::string> faults;
    for (const std::string tab : {"rulesTab", "appsTab", "filtersTab", "settingsTab"}) {
      Click(Item(tab));
      for (const std::string& f : Faults(Still())) faults.push_back(tab + ": " + f);
      if (shots) desktop_->X().SaveScreenshot(window_, dir / ("window-smallest-" + tab + ".png"));
      if (tab == "settingsTab") continue;
      Click(Item("addButton"));
      for (const std::string& f : Faults(Still())) faults.push_back(tab + " adding: " + f);
      Click(Item("cancelButton"));
    }
    return faults;
  };
  const auto join = [](const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
  };

  auto faults = faults_of_every_tab();
  EXPECT_TRUE(faults.empty()) << "at 800x450:\n" << join(faults);

  const auto minimum = desktop_->X().MinimumSize(window_);
  ASSERT_TRUE(minimum.has_value()) << "the window asks for no smallest size";
  Resize(int(minimum->first), int(minimum->second));
  faults = faults_of_every_tab(/*shots=*/true);
  EXPECT_TRUE(faults.empty()) << "at " << minimum->first << "x" << minimum->second << ":\n"
                              << join(faults);

  Resize(520, 320);
  EXPECT_FALSE(faults_of_every_tab().empty()) << "the check finds no fault at 520x320";
}

}  // namespace
}  // namespace quillbend::fakes
