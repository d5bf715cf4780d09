/*
 * Checks the wrappers that expose a domain filter and a domain browser as observable objects. Each
 * wrapper reads from the shared domain object it was built on and writes every setter straight
 * through to it, so the tests inspect the same pointer they passed in. ObservableFilter is valid
 * only when name, find text and template are all non-blank. Its Editor opens from the stored
 * pattern and type and applies them back. ObservableBrowser keeps the browser's Id across command
 * and name changes, and ignores SetCommand while SetCanSetCommand is false.
 */
#include "ui/model/observable_filter.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

#include "ui/model/observable_browser.h"

namespace quillbend::ui {
namespace {

using domain::PatternType;

// Filter with id 4, priority 12, disabled, with a Regex pattern and template "$1"; every field
// differs from what the edit test writes, so each write-through can be seen.
domain::FilterPtr MakeFilter() {
  return std::make_shared<domain::Filter>(4, 12, false, "Tracking", "utm_*", PatternType::Regex(),
                                          "$1");
}

TEST(ObservableFilterTest, MirrorsTheFilterWithoutChangingItAndWritesEditsThrough) {
  const auto stored = MakeFilter();
  ObservableFilter filter(stored);
  EXPECT_EQ(filter.Id(), 4);
  EXPECT_EQ(filter.Priority(), 12);
  EXPECT_FALSE(filter.IsEnabled());
  EXPECT_EQ(filter.Name(), "Tracking");
  EXPECT_EQ(filter.UserText(), "utm_*");
  EXPECT_EQ(filter.Template(), "$1");
  EXPECT_EQ(filter.PatternTypeName(), "Regex");
  EXPECT_TRUE(filter.IsValid());
  // Reading through the wrapper leaves the stored filter as it was: pattern and enabled flag are
  // unchanged.
  EXPECT_EQ(stored->Pattern(), "utm_*");
  EXPECT_FALSE(stored->IsEnabled());

  filter.SetIsEnabled(true);
  filter.SetName("Other");
  filter.SetUserText("ref=");
  filter.SetTemplate("");
  filter.SetPriority(2);
  // The type is given by its display name and maps to PatternType::Contains on the stored filter.
  filter.SetPatternTypeName("Contains");
  EXPECT_TRUE(stored->IsEnabled());
  EXPECT_EQ(stored->Name(), "Other");
  EXPECT_EQ(stored->Pattern(), "ref=");
  EXPECT_EQ(stored->Template(), "");
  EXPECT_EQ(stored->Priority(), 2);
  EXPECT_EQ(stored->GetPatternType(), PatternType::Contains());
  // The blank template is counted only by validity, not stored as an error, which is why HasErrors
  // stays false on the next line.
  EXPECT_FALSE(filter.IsValid());  // blank template
  EXPECT_FALSE(filter.HasErrors());
}

TEST(ObservableFilterTest, NameFindAndReplaceMustEachBeNonBlank) {
  using Setter = void (ObservableFilter::*)(const QString&);
  // Each setter is reached through a member-function pointer and given only a space and a tab, so
  // blank means empty after trimming, not just empty.
  for (Setter blank : {&ObservableFilter::SetName, &ObservableFilter::SetUserText,
                       &ObservableFilter::SetTemplate}) {
    ObservableFilter filter(MakeFilter());
    (filter.*blank)(" \t");
    EXPECT_FALSE(filter.IsValid());
  }
  // A freshly created domain filter starts invalid.
  EXPECT_FALSE(ObservableFilter(domain::Filter::New()).IsValid());
}

TEST(ObservableFilterTest, EditorStartsFromTheFilterAndAppliesTextThenType) {
  const auto stored = MakeFilter();
  ObservableFilter filter(stored);
  filter.Editor().Show();
  EXPECT_EQ(filter.Editor().UserText(), "utm_*");
  // The stored type, though the text alone would be detected as a glob; applied untouched, the
  // filter does not change.
  EXPECT_EQ(filter.Editor().PatternTypeName(), "Regex");
  QSignalSpy changed(&filter, &ObservableObject::PropertyChanged);
  filter.Editor().Apply();
  // Applying an editor that was opened but left untouched raises no PropertyChanged and keeps the
  // stored Regex type.
  EXPECT_EQ(changed.count(), 0);
  EXPECT_EQ(stored->GetPatternType(), PatternType::Regex());

  filter.Editor().Show();

  filter.Editor().SetUserText("https://old.");
  // Type names are passed as shown to the user, with the space in "Starts With".
  filter.Editor().SetPatternTypeName("Starts With");
  filter.Editor().Apply();
  EXPECT_EQ(stored->Pattern(), "https://old.");
  EXPECT_EQ(stored->GetPatternType(), PatternType::StartsWith());
  // After Apply the wrapper reads back the new text, not only the stored filter.
  EXPECT_EQ(filter.UserText(), "https://old.");
}

TEST(ObservableBrowserTest, MirrorsTheBrowserAndKeepsItsIdWhenTheCommandChanges) {
  auto browser = std::make_shared<domain::Browser>("Chromium", domain::BrowserType::Chromium,
                                                   "/usr/bin/chromium");
  // The id is captured before wrapping so it can be compared after SetCommand, showing that the id
  // does not follow the command.
  const std::string id = browser->Id();
  ObservableBrowser wrapper(browser);
  EXPECT_EQ(wrapper.Id().toStdString(), id);
  EXPECT_EQ(wrapper.CosmeticName(), "Chromium");
  EXPECT_EQ(wrapper.TypeName(), "Chromium");
  EXPECT_TRUE(wrapper.IsValid());
  EXPECT_EQ(wrapper.Browser(), browser);

  wrapper.SetCommand("/opt/other");
  wrapper.SetCosmeticName("Renamed");
  EXPECT_EQ(browser->Command(), "/opt/other");
  EXPECT_EQ(browser->CosmeticName(), "Renamed");
  EXPECT_EQ(wrapper.Id().toStdString(), id);
  // A name of only a space makes the browser invalid.
  wrapper.SetCosmeticName(" ");
  EXPECT_FALSE(wrapper.IsValid());
}

TEST(ObservableBrowserTest, CommandIsOnlyShownWhileItCannotBeSet) {
  auto browser = std::make_shared<domain::Browser>("Firefox", domain::BrowserType::Firefox,
                                                   "/usr/bin/firefox");
  ObservableBrowser wrapper(browser);
  // With command setting turned off, SetCommand changes only what the wrapper shows. The browser
  // keeps its command, validity is unaffected and no IsValidChanged fires, even though the shown
  // command is empty.
  wrapper.SetCanSetCommand(false);
  QSignalSpy valid(&wrapper, &ObservableBrowser::IsValidChanged);

  wrapper.SetCommand("");
  EXPECT_EQ(wrapper.Command(), "");
  EXPECT_EQ(browser->Command(), "/usr/bin/firefox");
  EXPECT_TRUE(wrapper.IsValid());
  EXPECT_EQ(valid.count(), 0);
}

}  // namespace
}  // namespace quillbend::ui
