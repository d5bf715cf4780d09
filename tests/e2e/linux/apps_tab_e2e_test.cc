// The apps tab in the real window (Mesa's OpenGL on the test's own display): after the user
// deletes a row whose browser is still installed and a rescan lists it again together with a
// newly installed one, the rows drawn are exactly the stored apps, one row each, and a rename
// typed into a row is stored on that row's app.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <optional>
#include <vector>

#include "e2e/linux/window_session.h"
#include "fakes/case_names.h"

namespace quillbend::fakes {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// How the user presses refresh around the moment the new browser's desktop entry is written.
enum class Refresh { kOnce, kThriceQuickly, kBeforeAndAfter };

struct RefreshCase {
  const char* name;
  Refresh refresh;
};

// Rounds per case; QUILLBEND_APPS_TAB_ROUNDS asks for more when measuring by hand.
int Rounds() {
  const char* rounds = std::getenv("QUILLBEND_APPS_TAB_ROUNDS");
  return rounds != nullptr && std::atoi(rounds) > 0 ? std::atoi(rounds) : 3;
}

std::string Joined(const std::vector<std::string>& texts) {
  std::ostringstream out;
  for (const std::string& t : texts) out << "\n  " << t;
  return out.str();
}

class AppsTabE2eTest : public WindowGlE2eTest, public ::testing::WithParamInterface<RefreshCase> {
 protected:
  void SetUp() override {
    WindowGlE2eTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    fs::create_directories(Entries());
  }

  fs::path Entries() const { return SystemData() / "applications"; }

  // Installs a stub browser whose desktop entry is `<name>.desktop` (the name types it). The
  // entry appears in one step, never half written.
  void Install(const std::string& name) {
    const fs::path program = root_.path() / "programs" / name / "stub-browser";
    fs::create_directories(program.parent_path());
    WriteFile(program, "#!/bin/sh\nexit 0\n");
    ::chmod(program.c_str(), 0755);
    const fs::path draft = root_.path() / (name + ".desktop");
    WriteFile(draft, "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=\"" +
                         program.string() + "\" %u\nMimeType=x-scheme-handler/https;\n");
    fs::rename(draft, Entries() / (name + ".desktop"));
  }
  void Uninstall(const std::string& name) { fs::remove(Entries() / (name + ".desktop")); }

  // The stored apps' commands, read afresh from app.db, sorted.
  std::vector<std::string> Stored() {
    std::vector<std::string> commands;
    for (const auto& b : Repo()->GetBrowsers()) commands.push_back(b->Command());
    std::sort(commands.begin(), commands.end());
    return commands;
  }
  domain::BrowserPtr StoredWithCommand(const std::string& command) {
    for (const auto& b : Repo()->GetBrowsers()) {
      if (b->Command() == command) return b;
    }
    return nullptr;
  }

  // The rows the apps list draws, top to bottom: each row's command box and name box.
  struct Drawn {
    std::vector<SceneItem> commands;
    std::vector<SceneItem> names;
  };
  static Drawn DrawnRows(const Scene& scene) {
    Drawn drawn;
    const auto lists = scene.Named("list");
    if (lists.size() != 1) return drawn;
    const auto in_list = [&](const std::string& name) {
      std::vector<SceneItem> found = scene.Find(
          [&](const SceneItem& item) { return item.name == name && lists.front().Contains(item); });
      std::stable_sort(found.begin(), found.end(),
                       [](const SceneItem& a, const SceneItem& b) { return a.y < b.y; });
      return found;
    };
    drawn.commands = in_list("commandBox");
    drawn.names = in_list("nameBox");
    return drawn;
  }
  Drawn DrawnRows() const { return DrawnRows(ReadScene()); }
  static std::vector<std::string> DrawnCommands(const Scene& scene) {
    std::vector<std::string> commands;
    for (const SceneItem& item : DrawnRows(scene).commands) commands.push_back(item.text);
    return commands;
  }
  std::vector<std::string> DrawnCommands() const { return DrawnCommands(ReadScene()); }
  static std::vector<std::string> Sorted(std::vector<std::string> texts) {
    std::sort(texts.begin(), texts.end());
    return texts;
  }

  // Starts clicking the middle of `item` `times` times in quick succession.
  std::unique_ptr<RunningProgram> StartClick(const SceneItem& item, int times = 1) {
    const int x = static_cast<int>(item.x + item.w / 2);
    const int y = static_cast<int>(item.y + item.h / 2);
    return std::make_unique<RunningProgram>(
        "/usr/bin/xdotool",
        std::vector<std::string>{"mousemove", "--window", std::to_string(window_),
                                 std::to_string(x), std::to_string(y), "click", "--repeat",
                                 std::to_string(times), "--delay", "40", "1"},
        std::map<std::string, std::string>{{"DISPLAY", desktop_->Display()}});
  }

  // Waits until the list draws exactly the stored apps, one row each, and still does once the
  // window has settled; false (with what was drawn and stored in `why`) when it does not.
  bool ListSettlesToStored(std::string& why) {
    std::vector<std::string> drawn, stored;
    const auto same = [&](const Scene& scene) {
      drawn = DrawnCommands(scene);
      stored = Stored();
      return !stored.empty() && Sorted(drawn) == stored;
    };
    const bool settled =
        WaitUntil([&] { return same(ReadScene()); }, milliseconds(8000)) && same(Settled());
    if (!settled) why = "drawn:" + Joined(drawn) + "\nstored:" + Joined(stored);
    return settled;
  }
};

// Select the second row, delete it (its browser stays installed), install one more browser and
// rescan: the rescan lists the deleted app again, and the new one. Each round ends by
// uninstalling the new browser and rescanning, so that three apps are listed again.
TEST_P(AppsTabE2eTest, RowsDrawnAfterDeleteAndRescanAreTheStoredApps) {
  for (const char* name : {"chromium-alpha", "chromium-bravo", "firefox-charlie"}) Install(name);
  ASSERT_NO_FATAL_FAILURE(OpenWindow());
  const auto refresh = WaitForNamed("refreshButton");
  ASSERT_TRUE(refresh);
  ClickNamed("appsTab");
  std::string why;
  ASSERT_TRUE(ListSettlesToStored(why)) << why;
  ASSERT_EQ(Stored().size(), 3u);

  const int rounds = Rounds();
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const Drawn before = DrawnRows();
    ASSERT_EQ(before.names.size(), 3u);
    const std::string deleted = before.commands[1].text;
    Click(before.names[1]);
    std::optional<SceneItem> delete_button;
    ASSERT_TRUE(WaitUntil(
        [&] { return (delete_button = WaitForNamed("deleteButton")) && delete_button->enabled; },
        milliseconds(10000)))
        << "selecting the second row enables delete";
    Click(*delete_button);
    ASSERT_TRUE(WaitUntil([&] { return StoredWithCommand(deleted) == nullptr; }))
        << "the deleted app is removed from app.db";
    ASSERT_TRUE(WaitUntil([&] { return DrawnCommands().size() == 2; }, milliseconds(10000)))
        << Joined(DrawnCommands());

    const std::string added_name = "chromium-delta" + std::to_string(round);
    switch (GetParam().refresh) {
      case Refresh::kOnce:
        Install(added_name);
        Click(*refresh);
        break;
      case Refresh::kThriceQuickly:
        Install(added_name);
        Click(*refresh, 3);
        break;
      case Refresh::kBeforeAndAfter: {
        // The entry is written as soon as the first click is sent, while the rescan it starts
        // may be reading the entries.
        const auto first = StartClick(*refresh);
        Install(added_name);
        EXPECT_EQ(first->Wait().status, 0);
        // Off the first click's spot, so that it is a click of its own, not the first's
        // double-click, which the window would take as one gesture.
        ClickAt(refresh->x + refresh->w / 4, refresh->y + refresh->h / 2);
        break;
      }
    }
    ASSERT_TRUE(WaitUntil([&] { return Stored().size() == 4; })) << Joined(Stored());
    if (!ListSettlesToStored(why)) {
      ADD_FAILURE() << "after the rescan\n" << why;
      break;
    }

    Uninstall(added_name);
    Click(*refresh);
    ASSERT_TRUE(WaitUntil([&] { return Stored().size() == 3; })) << Joined(Stored());
    if (!ListSettlesToStored(why)) {
      ADD_FAILURE() << "after uninstalling " << added_name << "\n" << why;
      break;
    }
  }

  if (!HasFailure()) {
    // A rename typed into the second row is stored on that row's app and drawn once.
    const Drawn rows = DrawnRows();
    ASSERT_EQ(rows.names.size(), 3u);
    const std::string renamed_command = rows.commands[1].text;
    const std::size_t row = 1;
    Click(rows.names[row]);
    Key("ctrl+a");
    Type("Renamed");
    EXPECT_TRUE(WaitUntil(
        [&] {
          const auto stored = StoredWithCommand(renamed_command);
          return stored && stored->CosmeticName() == "Renamed";
        },
        milliseconds(10000)))
        << "the rename is stored on the row's app";
    EXPECT_TRUE(WaitUntil(
        [&] {
          const Drawn now = DrawnRows();
          return std::count_if(now.names.begin(), now.names.end(),
                               [](const SceneItem& n) { return n.text == "Renamed"; }) == 1;
        },
        milliseconds(10000)))
        << "the rename is drawn on one row";
    for (const auto& b : Repo()->GetBrowsers()) {
      if (b->Command() != renamed_command) {
        EXPECT_NE(b->CosmeticName(), "Renamed") << b->Command();
      }
    }
  }

  EXPECT_EQ(CloseWindow().status, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Refreshes, AppsTabE2eTest,
    ::testing::Values(RefreshCase{"Once", Refresh::kOnce},
                      RefreshCase{"ThreeTimesQuickly", Refresh::kThriceQuickly},
                      RefreshCase{"BeforeAndAfterTheEntryIsWritten", Refresh::kBeforeAndAfter}),
    CaseName());

}  // namespace
}  // namespace quillbend::fakes
