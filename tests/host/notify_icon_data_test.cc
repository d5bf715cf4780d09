#include <algorithm>
#include <string>

#include <gtest/gtest.h>

#include <ostream>

#include "host/notify_service.h"

namespace quillbend::host {
namespace {

template <std::size_t N>
std::u16string Text(const char16_t (&buffer)[N]) {
  return std::u16string(buffer, std::find(buffer, buffer + N, u'\0'));
}

template <std::size_t N>
bool ZeroFromLength(const char16_t (&buffer)[N]) {
  const std::size_t length = Text(buffer).size();
  return length < N && std::all_of(buffer + length, buffer + N, [](char16_t c) { return c == 0; });
}

class NotifyIconDataTest : public ::testing::Test {
 protected:
  void TearDown() override { NotifyService::SetIcon(nullptr); }
  int owner_ = 0;
  int icon_ = 0;
};

TEST_F(NotifyIconDataTest, FillsEveryFieldForABalloonOfTheOwnersIcon) {
  NotifyService::SetIcon(&icon_);
  const NotifyIconData data = NotifyService::BuildNotifyIconData(&owner_, "Title", "Message");
  EXPECT_EQ(data.cbSize, sizeof(NotifyIconData));
  EXPECT_EQ(data.hWnd, &owner_);
  EXPECT_EQ(data.uID, 1u);
  EXPECT_EQ(data.uFlags, 0x1Bu);  // icon, info, message, state; no tip flag
  EXPECT_EQ(data.uCallbackMessage, 0x500u);
  EXPECT_EQ(data.hIcon, &icon_);
  EXPECT_EQ(Text(data.szTip), u"Quillbend");
  EXPECT_EQ(data.dwState, 0u);
  EXPECT_EQ(data.dwStateMask, 1u);
  EXPECT_EQ(Text(data.szInfo), u"Message");
  EXPECT_EQ(data.uVersion, 4u);
  EXPECT_EQ(Text(data.szInfoTitle), u"Title");
  EXPECT_EQ(data.dwInfoFlags, 0x24u);
  EXPECT_TRUE(std::all_of(std::begin(data.guidItem), std::end(data.guidItem),
                          [](std::uint8_t b) { return b == 0; }));
  EXPECT_EQ(data.hBalloonIcon, &icon_);
}

TEST_F(NotifyIconDataTest, WithoutAnIconBothIconFieldsAreNull) {
  const NotifyIconData data = NotifyService::BuildNotifyIconData(&owner_, "t", "m");
  EXPECT_EQ(data.hIcon, nullptr);
  EXPECT_EQ(data.hBalloonIcon, nullptr);
}

struct CutCase {
  const char* name;
  std::string title;
  std::string message;
  std::u16string title_units;
  std::u16string message_units;
  friend void PrintTo(const CutCase& c, std::ostream* os) { *os << c.name; }
};

class NotifyIconDataCutTest : public ::testing::TestWithParam<CutCase> {};

std::string Repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST_P(NotifyIconDataCutTest, CutsTextsToTheirBuffersByUtf16Units) {
  const NotifyIconData data =
      NotifyService::BuildNotifyIconData(nullptr, GetParam().title, GetParam().message);
  EXPECT_EQ(Text(data.szInfoTitle), GetParam().title_units);
  EXPECT_EQ(Text(data.szInfo), GetParam().message_units);
  EXPECT_TRUE(ZeroFromLength(data.szInfoTitle));
  EXPECT_TRUE(ZeroFromLength(data.szInfo));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotifyIconDataCutTest,
    ::testing::Values(
        CutCase{"FitsExactly", std::string(63, 't'), std::string(255, 'm'),
                std::u16string(63, u't'), std::u16string(255, u'm')},
        CutCase{"OneOver", std::string(64, 't'), std::string(300, 'm'), std::u16string(63, u't'),
                std::u16string(255, u'm')},
        // Two bytes of UTF-8 are one unit: 100 of them fit in the title's 63 units as 63.
        CutCase{"CountsUnitsNotBytes", Repeat("\xc3\xa9", 100), Repeat("\xc3\xa9", 200),
                std::u16string(63, u'\u00e9'), std::u16string(200, u'\u00e9')},
        // A character outside the basic plane is two units; the cut may split it, as the
        // shell's buffer would.
        CutCase{"SplitsASurrogatePair", std::string(62, 'a') + "\xf0\x9f\x98\x80", "",
                std::u16string(62, u'a') + u'\xd83d', u""},
        CutCase{"InvalidUtf8IsReplaced", "a\xff", "", u"a\ufffd", u""},
        CutCase{"Empty", "", "", u"", u""}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST(NotifyServiceTrayIconTest, DeletesTheIconOnlyUpToBuild22000) {
  const struct {
    int build;
    bool removes;
  } cases[] = {{19045, true}, {22000, true}, {22001, false}, {22631, false}};
  for (const auto& c : cases)
    EXPECT_EQ(NotifyService::RemovesTrayIcon(c.build), c.removes) << c.build;
}

}  // namespace
}  // namespace quillbend::host
