#include "infrastructure/browsers/linux/mime_apps_list.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace quillbend::infrastructure {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr char kId[] = "quillbend.desktop";
constexpr char kDefaults[] = "Default Applications";
constexpr char kAdded[] = "Added Associations";

// What registration does to the list.
void Register(MimeAppsList& list) {
  list.Prefer(kDefaults, "x-scheme-handler/quillbend", kId);
  list.Add(kAdded, "x-scheme-handler/http", kId);
  list.Add(kAdded, "x-scheme-handler/https", kId);
}

bool Unregister(MimeAppsList& list) { return list.Remove(kId, {kDefaults, kAdded}); }

TEST(MimeAppsListTest, TextsTheDesktopCannotReadAreRefusedNamingTheLine) {
  struct Case {
    const char* text;
    const char* line;
  };
  const Case cases[] = {
      {"x-scheme-handler/http=firefox.desktop\n[Added Associations]\n", "line 1"},
      {"[Default Applications]\nthis is not an entry\n", "line 2"},
      {"[Default Applications\ntext/html=firefox.desktop\n", "line 1"},
      {"# a comment\n[]\n", "line 2"},
      {"[Added Associations]\n\n=firefox.desktop;\n", "line 3"},
      {"[Bad]Group]\n", "line 1"},
  };
  for (const Case& c : cases) {
    try {
      MimeAppsList list(c.text);
      ADD_FAILURE() << "accepted: " << c.text;
    } catch (const KeyFileError& error) {
      EXPECT_THAT(error.what(), HasSubstr(c.line)) << c.text;
    }
  }
}

TEST(MimeAppsListTest, ReadsWhatTheDesktopWrites) {
  MimeAppsList list(
      "# written by hand\r\n"
      "  [Default Applications]  \r\n"
      "text/html = firefox.desktop;chromium.desktop;\r\n"
      "Name[de]=ignored\n"
      "\n"
      "[Added Associations]\n"
      "  x-scheme-handler/http=a\\;b.desktop;c.desktop");
  EXPECT_THAT(list.Get(kDefaults, "text/html"), ElementsAre("firefox.desktop", "chromium.desktop"));
  EXPECT_THAT(list.Get(kAdded, "x-scheme-handler/http"), ElementsAre("a\\;b.desktop", "c.desktop"));
  EXPECT_THAT(list.Get(kAdded, "text/html"), ElementsAre());
}

// Given a user's file, registering should change only the lines it must, and unregistering
// should give back the file as it was.
TEST(MimeAppsListTest, RegisteringChangesOnlyItsOwnLinesAndUnregisteringUndoesIt) {
  struct Case {
    const char* what;
    std::string before;
    std::string registered;
  };
  const Case cases[] = {
      {"no file yet", "",
       "[Default Applications]\n"
       "x-scheme-handler/quillbend=quillbend.desktop;\n"
       "\n"
       "[Added Associations]\n"
       "x-scheme-handler/http=quillbend.desktop;\n"
       "x-scheme-handler/https=quillbend.desktop;\n"},
      {"a populated file",
       "# my associations\n"
       "[Default Applications]\n"
       "text/html=firefox.desktop;\n"
       "x-scheme-handler/http=firefox.desktop;\n"
       "\n"
       "[Added Associations]\n"
       "x-scheme-handler/http=firefox.desktop;chromium.desktop;\n"
       "image/png=gimp.desktop;\n"
       "\n"
       "[Removed Associations]\n"
       "text/plain=libreoffice-writer.desktop;\n",
       "# my associations\n"
       "[Default Applications]\n"
       "text/html=firefox.desktop;\n"
       "x-scheme-handler/http=firefox.desktop;\n"
       "x-scheme-handler/quillbend=quillbend.desktop;\n"
       "\n"
       "[Added Associations]\n"
       "x-scheme-handler/http=firefox.desktop;chromium.desktop;quillbend.desktop;\n"
       "image/png=gimp.desktop;\n"
       "x-scheme-handler/https=quillbend.desktop;\n"
       "\n"
       "[Removed Associations]\n"
       "text/plain=libreoffice-writer.desktop;\n"},
      {"another handler of the scheme and lists without the last ';'",
       "[Default Applications]\n"
       "x-scheme-handler/quillbend=old-copy.desktop\n"
       "[Added Associations]\n"
       "x-scheme-handler/https = firefox.desktop",
       "[Default Applications]\n"
       "x-scheme-handler/quillbend=quillbend.desktop;old-copy.desktop\n"
       "[Added Associations]\n"
       "x-scheme-handler/https = firefox.desktop;quillbend.desktop\n"
       "x-scheme-handler/http=quillbend.desktop;\n"},
      {"lines ending in CR LF",
       "[Added Associations]\r\n"
       "x-scheme-handler/http=firefox.desktop;\r\n",
       "[Added Associations]\r\n"
       "x-scheme-handler/http=firefox.desktop;quillbend.desktop;\r\n"
       "x-scheme-handler/https=quillbend.desktop;\r\n"
       "\r\n"
       "[Default Applications]\r\n"
       "x-scheme-handler/quillbend=quillbend.desktop;\r\n"},
      {"only other groups, no line break at the end",
       "[Removed Associations]\n"
       "text/plain=gedit.desktop;",
       "[Removed Associations]\n"
       "text/plain=gedit.desktop;\n"
       "\n"
       "[Default Applications]\n"
       "x-scheme-handler/quillbend=quillbend.desktop;\n"
       "\n"
       "[Added Associations]\n"
       "x-scheme-handler/http=quillbend.desktop;\n"
       "x-scheme-handler/https=quillbend.desktop;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MimeAppsList list(c.before);
    Register(list);
    EXPECT_EQ(list.Text(), c.registered);

    // Registering again changes nothing.
    MimeAppsList again(c.registered);
    Register(again);
    EXPECT_EQ(again.Text(), c.registered);

    MimeAppsList registered(c.registered);
    EXPECT_TRUE(Unregister(registered));
    std::string expected = c.before;
    if (!expected.empty() && expected.back() != '\n') expected += '\n';
    EXPECT_EQ(registered.Text(), expected);
  }
}

TEST(MimeAppsListTest, UnregisteringTakesOutOnlyThisProgramsIds) {
  MimeAppsList list(
      "[Default Applications]\n"
      "x-scheme-handler/http=quillbend.desktop;firefox.desktop;\n"
      "x-scheme-handler/https=quillbend.desktop\n"
      "text/html=firefox.desktop;\n"
      "x-scheme-handler/mailto=quillbend.desktop.old;\n"
      "[Added Associations]\n"
      "# chosen in the file manager\n"
      "x-scheme-handler/https=firefox.desktop;quillbend.desktop;chromium.desktop;\n"
      "x-scheme-handler/quillbend=quillbend.desktop;\n"
      "[Removed Associations]\n"
      "x-scheme-handler/ftp=quillbend.desktop;\n");

  EXPECT_TRUE(Unregister(list));
  EXPECT_EQ(list.Text(),
            "[Default Applications]\n"
            "x-scheme-handler/http=firefox.desktop;\n"
            "text/html=firefox.desktop;\n"
            "x-scheme-handler/mailto=quillbend.desktop.old;\n"
            "[Added Associations]\n"
            "# chosen in the file manager\n"
            "x-scheme-handler/https=firefox.desktop;chromium.desktop;\n"
            "[Removed Associations]\n"
            "x-scheme-handler/ftp=quillbend.desktop;\n");
  EXPECT_FALSE(Unregister(list)) << "nothing left to take out";
}

TEST(MimeAppsListTest, ReplaceTakesTheOldIdsPlaceOnlyWhereItIsNamed) {
  MimeAppsList list(
      "[Default Applications]\n"
      "x-scheme-handler/http=quillbend.desktop\n"
      "x-scheme-handler/https=chromium.desktop;quillbend.desktop;other.desktop;\n"
      "text/html=quillbend.desktop;firefox.desktop;quillbend.desktop;\n"
      "x-scheme-handler/about=chromium.desktop;\n"
      "[Added Associations]\n"
      "x-scheme-handler/http=quillbend.desktop;\n");

  for (const char* key : {"x-scheme-handler/http", "x-scheme-handler/https", "text/html",
                          "x-scheme-handler/about", "x-scheme-handler/unknown"}) {
    list.Replace(kDefaults, key, kId, "firefox.desktop");
  }
  EXPECT_EQ(list.Text(),
            "[Default Applications]\n"
            "x-scheme-handler/http=firefox.desktop\n"
            "x-scheme-handler/https=chromium.desktop;firefox.desktop;other.desktop;\n"
            "text/html=firefox.desktop;\n"
            "x-scheme-handler/about=chromium.desktop;\n"
            "[Added Associations]\n"
            "x-scheme-handler/http=quillbend.desktop;\n");
  EXPECT_FALSE(list.Replace(kDefaults, "text/html", kId, "firefox.desktop"))
      << "nothing left to replace";
}

// Given a user's list, the preferred id should come first for both readers of defaults: GLib,
// which takes the last entry of a key in any [Default Applications] group and trims blanks, and
// xdg-mime, which takes the first line that begins with "key=" in such a group.
TEST(MimeAppsListTest, APreferredIdIsFirstForEveryReader) {
  constexpr char kKey[] = "x-scheme-handler/https";
  struct Case {
    const char* what;
    std::string before;
    std::string after;
  };
  const Case cases[] = {
      {"a listed id moves to the front",
       "[Default Applications]\nx-scheme-handler/https=a.desktop;quillbend.desktop;b.desktop;\n",
       "[Default Applications]\nx-scheme-handler/https=quillbend.desktop;a.desktop;b.desktop;\n"},
      {"blanks round '=' in CR LF lines, other lines kept",
       "[Default Applications]\r\n"
       "text/html = firefox.desktop;\r\n"
       "  x-scheme-handler/https = gone.desktop;\r\n",
       "[Default Applications]\r\n"
       "text/html = firefox.desktop;\r\n"
       "x-scheme-handler/https=quillbend.desktop;gone.desktop;\r\n"},
      {"a key in a later group: a plain line in the first, the later one edited in place",
       "[Default Applications]\n"
       "text/html=firefox.desktop;\n"
       "[Added Associations]\n"
       "x-scheme-handler/https=a.desktop;\n"
       "[Default Applications]\n"
       "x-scheme-handler/https = b.desktop;\n",
       "[Default Applications]\n"
       "text/html=firefox.desktop;\n"
       "x-scheme-handler/https=quillbend.desktop;\n"
       "[Added Associations]\n"
       "x-scheme-handler/https=a.desktop;\n"
       "[Default Applications]\n"
       "x-scheme-handler/https = quillbend.desktop;b.desktop;\n"},
      {"a key twice in the first group",
       "[Default Applications]\n"
       "x-scheme-handler/https=a.desktop;\n"
       "x-scheme-handler/https=b.desktop;\n",
       "[Default Applications]\n"
       "x-scheme-handler/https=quillbend.desktop;a.desktop;\n"
       "x-scheme-handler/https=quillbend.desktop;b.desktop;\n"},
      {"no group yet", "[Added Associations]\nimage/png=gimp.desktop;",
       "[Added Associations]\nimage/png=gimp.desktop;\n\n"
       "[Default Applications]\nx-scheme-handler/https=quillbend.desktop;\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MimeAppsList list(c.before);
    list.Prefer(kDefaults, kKey, kId);
    EXPECT_EQ(list.Text(), c.after);
    MimeAppsList again(c.after);
    again.Prefer(kDefaults, kKey, kId);
    EXPECT_EQ(again.Text(), c.after) << "preferring again changes nothing";
  }
}

}  // namespace
}  // namespace quillbend::infrastructure
