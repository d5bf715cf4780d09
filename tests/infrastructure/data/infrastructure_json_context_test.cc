/*
 * Tests InfrastructureJsonContext, which writes domain records, repository snapshots, desktop
 * windows and Chrome local-state data to JSON and reads them back. Write produces a Json value,
 * and Serialize renders it compactly with members in declaration order. Parse is strict. The Read
 * functions match member names ignoring case, skip unknown members, keep constructor defaults for
 * missing ones, and throw JsonShapeError on a value of the wrong kind.
 */
#include "infrastructure/data/infrastructure_json_context.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quillbend::infrastructure {
namespace {

using domain::Browser;
using domain::BrowserType;
using domain::PatternType;
using J = InfrastructureJsonContext;

// Comparing text rather than Json values also checks member order and compact formatting.
std::string Text(const Json& j) { return J::Serialize(j); }

constexpr char kChrome[] = "C:/Program Files/Google/Chrome/Application/chrome.exe";
constexpr char kChromeId[] = "104c7250e52b4c26d6f9b11a0c57a2e5155516ac";

TEST(JsonWriteTest, RecordsWriteEveryMemberInOrder) {
  auto chrome = std::make_shared<Browser>("Google Chrome", BrowserType::Chrome, kChrome);
  auto profile = std::make_shared<domain::Profile>("Default", "Person 1", kChromeId);
  auto linked = std::make_shared<domain::Profile>("Work", "Work", kChromeId);
  linked->SetBrowser(chrome);
  auto filter = std::make_shared<domain::Filter>(7, 2, true, "Teams", "a(b)", PatternType::Glob(),
                                                 "unescape($1)");
  auto rule = std::make_shared<domain::Rule>(3, 9, "*.example.com", PatternType::Regex(),
                                             domain::RuleType::App, std::nullopt, "p\"1");

  // The browser id comes from its command, so the expected text uses kChromeId, and Chrome's type
  // is written as the number 3. A profile's id is its browser id, a dash and its name.
  const std::string browser_text = std::string(R"({"Id":")") + kChromeId +
                                   R"(","CosmeticName":"Google Chrome","Type":3,"Command":")" +
                                   kChrome + R"("})";
  struct Case {
    const char* label;
    Json json;
    std::string expected;
  };
  // A linked profile embeds the whole browser object and still writes BrowserId. Pattern types are
  // objects holding DisplayName, and absent optionals become null. The window id is beyond 32 bits
  // and is written in full. Info-cache entries keep insertion order rather than being sorted, and
  // a null entry stays distinct from an entry whose Name is null.
  const Case cases[] = {
      {"browser: type as a number, id from the command", J::Write(chrome), browser_text},
      {"null browser", J::Write(domain::BrowserPtr()), "null"},
      {"filter: pattern type as an object", J::Write(filter),
       R"j({"Id":7,"Priority":2,"IsEnabled":true,"Name":"Teams","Pattern":"a(b)",)j"
       R"j("PatternType":{"DisplayName":"Glob"},"Template":"unescape($1)"})j"},
      {"profile without browser", J::Write(profile),
       std::string(R"({"Id":")") + kChromeId + R"(-Default","Name":"Default",)" +
           R"("CosmeticName":"Person 1","Browser":null,"BrowserId":")" + kChromeId + R"("})"},
      {"profile with browser", J::Write(linked),
       std::string(R"({"Id":")") + kChromeId + R"(-Work","Name":"Work","CosmeticName":"Work",)" +
           R"("Browser":)" + browser_text + R"(,"BrowserId":")" + kChromeId + R"("})"},
      {"rule: nulls written, type as a number", J::Write(rule),
       R"({"Id":3,"Priority":9,"Pattern":"*.example.com","PatternType":{"DisplayName":"Regex"},)"
       R"("Type":1,"BrowserId":null,"ProfileId":"p\"1"})"},
      {"settings row", J::Write(domain::Config{"IsDarkMode", "True", "bool"}),
       R"({"Id":"IsDarkMode","Value":"True","Type":"bool"})"},
      {"repo data", J::Write(RepoData{{}, {}, {}, {}, {domain::Config{"a", "b", "string"}}}),
       R"({"Browsers":[],"Profiles":[],"Rules":[],"Filters":[],)"
       R"("Configs":[{"Id":"a","Value":"b","Type":"string"}]})"},
      {"desktop window",
       J::Write(DesktopWindow{true, "Navigator", "firefox", "Inbox", 42, 8589934592, 1, 2, false}),
       R"({"in_current_workspace":true,"wm_class":"Navigator","wm_class_instance":"firefox",)"
       R"("title":"Inbox","pid":42,"id":8589934592,"frame_type":1,"window_type":2,)"
       R"("focus":false})"},
      {"local state",
       J::Write(ChromeProfile::ChromeLocalState{
           ChromeProfile::ChromeProfileData{ChromeProfile::InfoCacheMap{
               {"Profile 1", ChromeProfile::ChromeProfileDetails{"Work"}},
               {"Default", ChromeProfile::ChromeProfileDetails{std::nullopt}},
               {"Gone", std::nullopt}}}}),
       R"({"Profile":{"info_cache":{"Profile 1":{"Name":"Work"},"Default":{"Name":null},)"
       R"("Gone":null}}})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(c.json), c.expected) << c.label;
  }
}

TEST(JsonReadTest, BrowserIdIsAlwaysComputedFromTheCommand) {
  // The given id is ignored and recomputed from the command, member spellings match in any case,
  // and type 6 reads as Firefox.
  const auto browser = J::ReadBrowser(
      J::Parse(R"({"id":"0000","COSMETICNAME":"Firefox","type":6,"command":"/usr/bin/firefox"})"));
  ASSERT_NE(browser, nullptr);
  EXPECT_EQ(browser->Id(), "92e9af2aa14025e4d9c0da080242754196a057d3");
  EXPECT_EQ(browser->CosmeticName(), "Firefox");
  EXPECT_EQ(browser->Type(), BrowserType::Firefox);
}

TEST(JsonReadTest, NamesMatchIgnoringCaseAndUnknownMembersAreSkipped) {
  // Unknown members are skipped even when nested, and an explicit null leaves an optional empty.
  const auto rule = J::ReadRule(
      J::Parse(R"({"ID":4,"priority":-2,"PATTERN":"x","patterntype":{"displayname":"Contains"},)"
               R"("Extra":{"deep":[1,{"a":null}]},"type":1,"browserid":"b","ProfileId":null})"));
  ASSERT_NE(rule, nullptr);
  EXPECT_EQ(rule->Id(), 4);
  EXPECT_EQ(rule->Priority(), -2);
  EXPECT_EQ(rule->Pattern(), "x");
  EXPECT_EQ(rule->GetPatternType(), PatternType::Contains());
  EXPECT_EQ(rule->Type(), domain::RuleType::App);
  EXPECT_EQ(rule->BrowserId(), "b");
  EXPECT_EQ(rule->ProfileId(), std::nullopt);

  // The last of two spellings wins.
  const auto config = J::ReadConfig(J::Parse(R"({"Id":"a","id":"b","Value":"v","Type":"t"})"));
  EXPECT_EQ(config, (domain::Config{"b", "v", "t"}));
}

TEST(JsonReadTest, MissingMembersKeepConstructorValues) {
  // An empty object gives a rule with id 0, a Glob pattern and no browser id.
  const auto rule = J::ReadRule(J::Parse("{}"));
  EXPECT_EQ(rule->Id(), 0);
  EXPECT_EQ(rule->GetPatternType(), PatternType::Glob());
  EXPECT_EQ(rule->BrowserId(), std::nullopt);

  const auto filter = J::ReadFilter(J::Parse(R"({"Name":"n"})"));
  EXPECT_EQ(filter->Name(), "n");
  EXPECT_FALSE(filter->IsEnabled());
  EXPECT_EQ(filter->Priority(), 0);

  // A nested Browser object in a profile is not read: Browser stays null and BrowserId empty.
  const auto profile = J::ReadProfile(J::Parse(
      R"({"Id":"b-x","Name":"x","Browser":{"CosmeticName":"ignored","Type":3,"Command":"c"}})"));
  EXPECT_EQ(profile->Id(), "b-x");
  EXPECT_EQ(profile->Name(), "x");
  EXPECT_EQ(profile->Browser(), nullptr);
  EXPECT_EQ(profile->BrowserId(), "");

  // A JSON null record reads as nullptr or nullopt rather than throwing.
  EXPECT_EQ(J::ReadRule(J::Parse("null")), nullptr);
  EXPECT_EQ(J::ReadChromeLocalState(J::Parse("null")), std::nullopt);
}

TEST(JsonReadTest, RecordsSurviveAWriteAndReadBack) {
  auto filter = std::make_shared<domain::Filter>(1, 5, false, "Outlook", ".*x.*",
                                                 PatternType::Regex(), "unescape($1)");
  auto rule = std::make_shared<domain::Rule>(2, 3, "a", PatternType::EndsWith(),
                                             domain::RuleType::Url, "b", "");
  const DesktopWindow window{false, "c", "i", "t\u00e9", -1, -5, 0, 3, true};
  const RepoData data{{std::make_shared<Browser>("B", BrowserType::Vivaldi, "/bin/v")},
                      {std::make_shared<domain::Profile>("P", "Shown", "bid")},
                      {rule},
                      {filter},
                      {domain::Config{"k", "v", "string"}}};

  // The data goes through write, serialize, parse, read and write again. Equal text means every
  // member survived, including the non-ASCII title and the negative window numbers.
  const Json round = J::Write(*J::ReadRepoData(J::Parse(Text(J::Write(data)))));
  EXPECT_EQ(Text(round), Text(J::Write(data)));
  EXPECT_EQ(J::ReadDesktopWindow(J::Parse(Text(J::Write(window)))), window);
}

TEST(JsonReadTest, ValuesOfTheWrongKindAreRejected) {
  // 2147483648 is one past the largest 32-bit signed value, and null is not an integer. Each case
  // must throw JsonShapeError, which is distinct from a parse error.
  const std::pair<const char*, std::function<void()>> cases[] = {
      {"type given by name", [] { J::ReadBrowser(J::Parse(R"({"Type":"Chrome"})")); }},
      {"fractional id", [] { J::ReadRule(J::Parse(R"({"Id":1.5})")); }},
      {"id beyond 32 bits", [] { J::ReadFilter(J::Parse(R"({"Id":2147483648})")); }},
      {"null integer", [] { J::ReadFilter(J::Parse(R"({"Priority":null})")); }},
      {"number for text", [] { J::ReadConfig(J::Parse(R"({"Value":1})")); }},
      {"text for a boolean", [] { J::ReadFilter(J::Parse(R"({"IsEnabled":"true"})")); }},
      {"pattern type as bare text", [] { J::ReadRule(J::Parse(R"({"PatternType":"Glob"})")); }},
      {"record not an object", [] { J::ReadConfig(J::Parse("[]")); }},
      {"null in a table", [] { J::ReadRepoData(J::Parse(R"({"Rules":[null]})")); }},
      {"local state entry text",
       [] { J::ReadChromeLocalState(J::Parse(R"({"profile":{"info_cache":{"D":"x"}}})")); }},
  };
  for (const auto& [label, read] : cases) {
    EXPECT_THROW(read(), JsonShapeError) << label;
  }
}

TEST(JsonReadTest, ParseIsStrict) {
  // Trailing commas, comments, empty text and truncated text are all rejected by nlohmann's parser
  // rather than tolerated.
  for (const char* text : {"{\"a\":1,}", "[1,]", "/* c */ {}", "{} // c", "", "{"}) {
    EXPECT_THROW(J::Parse(text), nlohmann::json::parse_error) << text;
  }
}

TEST(JsonReadTest, LocalStateKeepsOrderAndNulls) {
  // Nested member names match in any case, and the entries come back in document order b, a, c,
  // with both kinds of null kept.
  const auto state = J::ReadChromeLocalState(
      J::Parse(R"({"Profile":{"INFO_CACHE":{"b":{"name":"B"},"a":null,"c":{"NAME":null}}}})"));
  ASSERT_TRUE(state && state->Profile && state->Profile->InfoCache);
  const ChromeProfile::InfoCacheMap expected = {
      {"b", ChromeProfile::ChromeProfileDetails{"B"}},
      {"a", std::nullopt},
      {"c", ChromeProfile::ChromeProfileDetails{std::nullopt}}};
  EXPECT_EQ(*state->Profile->InfoCache, expected);
}

TEST(DesktopWindowTest, TextFormListsEveryMember) {
  // The text form uses PascalCase member names and True/False for booleans, unlike the JSON's
  // snake_case names and true/false.
  EXPECT_EQ((DesktopWindow{true, "Navigator", "firefox", "Inbox", 42, 7, 1, 2, false}).ToString(),
            "DesktopWindow { InCurrentWorkspace = True, WmClass = Navigator, WmClassInstance = "
            "firefox, Title = Inbox, Pid = 42, Id = 7, FrameType = 1, WindowType = 2, HasFocus = "
            "False }");
}

}  // namespace
}  // namespace quillbend::infrastructure
