/*
 * Tests the SQLite row entities. Rule and Filter rows are read through their kColumns select lists
 * and Read, and Rule, Browser and Filter rows are converted to and from domain objects with
 * FromDomain and AsDomain. The fixture opens a fresh in-memory database and runs the migrations so
 * the tables exist. A helper inserts raw Type values to probe how Rule::Read parses them.
 */
#include "infrastructure/data/entities.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <gtest/gtest.h>

#include <string>
#include <variant>

#include "infrastructure/data/migrations.h"

namespace quillbend::infrastructure::entities {
namespace {

using domain::BrowserType;
using domain::RuleType;

// A migrated in-memory database; each test writes raw rows and reads them back as entities.
class EntitiesTest : public ::testing::Test {
 protected:
  // ":memory:" gives each test its own empty database, discarded with the fixture.
  EntitiesTest() : db_(":memory:", SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE) {
    migrations::Migration::MigrateAsync(db_);
  }

  // Binds Type as either an integer or text, which SQLite keeps as given. It then selects the
  // just-inserted row with Rule::kColumns, so the column order matches what Rule::Read expects.
  Rule ReadRuleWithType(const std::variant<int64_t, std::string>& type) {
    SQLite::Statement insert(
        db_, R"(INSERT INTO "Rule" ("Priority", "Pattern", "Type") VALUES (0, 'p', ?))");
    if (const auto* n = std::get_if<int64_t>(&type)) {
      insert.bind(1, *n);
    } else {
      insert.bind(1, std::get<std::string>(type));
    }
    insert.exec();
    SQLite::Statement select(db_, "SELECT " + std::string(Rule::kColumns) +
                                      R"( FROM "Rule" WHERE "Id" = last_insert_rowid())");
    // EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(select.executeStep());
    return Rule::Read(select);
  }

  SQLite::Database db_;
};

struct RuleTypeCase {
  std::variant<int64_t, std::string> stored;
  RuleType expected;
};

TEST_F(EntitiesTest, ReadsRuleTypeFromNumberOrNameInAnyCase) {
  // Integers 0 and 1, their decimal text, and the names in any letter case all parse; " APP "
  // shows that surrounding spaces are trimmed.
  const RuleTypeCase cases[] = {
      {int64_t{1}, RuleType::App},           {std::string("1"), RuleType::App},
      {std::string("App"), RuleType::App},   {std::string("app"), RuleType::App},
      {std::string(" APP "), RuleType::App}, {int64_t{0}, RuleType::Url},
      {std::string("0"), RuleType::Url},     {std::string("Url"), RuleType::Url},
      {std::string("url"), RuleType::Url},
  };
  for (const auto& c : cases) {
    const std::string shown = std::holds_alternative<int64_t>(c.stored)
                                  ? "integer " + std::to_string(std::get<int64_t>(c.stored))
                                  : "text '" + std::get<std::string>(c.stored) + "'";
    EXPECT_EQ(ReadRuleWithType(c.stored).Type, c.expected) << shown;
  }
}

TEST_F(EntitiesTest, RuleWithUnknownTypeFailsTheRead) {
  // Only those forms are accepted: "1.0", negative or out-of-range numbers, plurals and empty text
  // all throw runtime_error.
  for (const std::string stored : {"2", "-1", "Apps", "", "1.0", "Url2"}) {
    EXPECT_THROW(ReadRuleWithType(stored), std::runtime_error) << "'" << stored << "'";
  }
}

TEST_F(EntitiesTest, RuleKeepsAbsentIdsAbsentAndConvertsBothWays) {
  const Rule read = ReadRuleWithType(std::string("Url"));
  // NULL foreign-key columns read back as empty optionals.
  EXPECT_FALSE(read.BrowserId.has_value());
  EXPECT_FALSE(read.ProfileId.has_value());

  const domain::Rule rule(7, -3, "a'b", domain::PatternType::Contains(), RuleType::App, "b1",
                          "b1-P");
  const Rule row = Rule::FromDomain(rule);
  // FromDomain stores the pattern type as its name text, here "Contains".
  EXPECT_EQ(row, (Rule{7, -3, "a'b", "Contains", RuleType::App, "b1", "b1-P"}));
  const domain::RulePtr back = Rule::AsDomain(row);
  EXPECT_EQ(back->Id(), 7);
  EXPECT_EQ(back->Priority(), -3);
  EXPECT_EQ(back->Pattern(), "a'b");
  EXPECT_EQ(back->GetPatternType(), domain::PatternType::Contains());
  EXPECT_EQ(back->Type(), RuleType::App);
  EXPECT_EQ(back->BrowserId(), "b1");
  EXPECT_EQ(back->ProfileId(), "b1-P");
}

TEST_F(EntitiesTest, BrowserTypeByNameUnknownForOtherText) {
  const struct {
    const char* stored;
    BrowserType expected;
  } cases[] = {
      {"Chrome", BrowserType::Chrome},       {"FirefoxNightly", BrowserType::FirefoxNightly},
      {"Notabrowser", BrowserType::Unknown}, {"chrome", BrowserType::Unknown},
      {"FIREFOX", BrowserType::Unknown},     {"", BrowserType::Unknown}};
  // Browser type names match only in their exact case; anything else becomes Unknown, while the
  // name and command pass through unchanged.
  for (const auto& c : cases) {
    const auto browser = Browser::AsDomain(Browser{"id", "Name", c.stored, "cmd"});
    EXPECT_EQ(browser->Type(), c.expected) << c.stored;
    EXPECT_EQ(browser->CosmeticName(), "Name");
    EXPECT_EQ(browser->Command(), "cmd");
  }
}

TEST_F(EntitiesTest, BrowserRowKeyIsSha1OfCommandWhateverTheName) {
  const Browser a =
      Browser::FromDomain(domain::Browser("One", BrowserType::FirefoxNightly, "C:\\b.exe"));
  const Browser b = Browser::FromDomain(domain::Browser("Two", BrowserType::Chrome, "C:\\b.exe"));
  EXPECT_EQ(a.Id, "db8cc09049e33978bc96437dfa4d8a2c840724da");
  // Both ids are equal because only the command goes into the id; the name and the type do not.
  EXPECT_EQ(b.Id, a.Id);
  // The type is stored as the enum's name text, not its number.
  EXPECT_EQ(a.Type, "FirefoxNightly");
}

TEST_F(EntitiesTest, FilterPatternTypeAndEnabledFlagAsStored) {
  // An empty or unknown pattern type falls back to Glob, and "Starts With" with its space maps to
  // StartsWith. IsEnabled is true only for 1, so 2 reads as false.
  const struct {
    const char* pattern_type;
    int64_t is_enabled;
    domain::PatternType expected_type;
    bool expected_enabled;
  } cases[] = {
      {"regex", 1, domain::PatternType::Regex(), true},
      {"", 0, domain::PatternType::Glob(), false},
      {"Starts With", 2, domain::PatternType::StartsWith(), false},
      {"nonsense", 1, domain::PatternType::Glob(), true},
  };
  for (const auto& c : cases) {
    SQLite::Statement insert(
        db_, R"(INSERT INTO "Filter" ("Priority", "IsEnabled", "Pattern", )"
             R"("Template", "Name", "PatternType") VALUES (4, ?, 'x', 'y', 'n', ?))");
    insert.bind(1, c.is_enabled);
    insert.bind(2, c.pattern_type);
    insert.exec();
    SQLite::Statement select(db_, "SELECT " + std::string(Filter::kColumns) +
                                      R"( FROM "Filter" WHERE "Id" = last_insert_rowid())");
    ASSERT_TRUE(select.executeStep());
    const domain::FilterPtr filter = Filter::AsDomain(Filter::Read(select));
    EXPECT_EQ(filter->GetPatternType(), c.expected_type) << c.pattern_type;
    EXPECT_EQ(filter->IsEnabled(), c.expected_enabled) << c.is_enabled;
    EXPECT_EQ(filter->Priority(), 4);
    EXPECT_EQ(filter->Template(), "y");
  }
}

}  // namespace
}  // namespace quillbend::infrastructure::entities
