// Row classes of the Browser, Filter and Rule tables and their conversions to and from the
// domain objects. Profiles and settings rows are stored straight from the domain objects.
//
// Each Read* function reads the current row of a statement whose result columns are listed in
// the order of the row's k*Columns constant.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "domain/browser.h"

namespace SQLite {
class Statement;
}

namespace quillbend::infrastructure::entities {

struct Browser {
  static constexpr std::string_view kColumns = R"("Id", "CosmeticName", "Type", "Command")";

  std::string Id;
  std::string CosmeticName;
  std::string Type;  // a BrowserType name
  std::string Command;

  // Id is the hash of the command; Type the name of the browser type.
  static Browser FromDomain(const domain::Browser& browser);
  // The row's Id is not carried over: a domain browser computes it from its command. A Type
  // that is not exactly a BrowserType's name (letter case included) gives Unknown.
  static domain::BrowserPtr AsDomain(const Browser& row);
  static Browser Read(const SQLite::Statement& statement);

  bool operator==(const Browser&) const = default;
};

struct Filter {
  static constexpr std::string_view kColumns =
      R"("Id", "Priority", "IsEnabled", "Name", "Pattern", "PatternType", "Template")";

  int Id = 0;
  int Priority = 0;
  bool IsEnabled = false;  // stored as 1 or 0; only 1 reads back as true
  std::string Name;
  std::string Pattern;
  std::string PatternType;  // a pattern type's display name
  std::string Template;

  static Filter FromDomain(const domain::Filter& filter);
  // The pattern type through PatternType::FromName (any case; Glob when it names none).
  static domain::FilterPtr AsDomain(const Filter& row);
  static Filter Read(const SQLite::Statement& statement);

  bool operator==(const Filter&) const = default;
};

struct Rule {
  static constexpr std::string_view kColumns =
      R"("Id", "Priority", "Pattern", "PatternType", "Type", "BrowserId", "ProfileId")";

  int Id = 0;
  int Priority = 0;
  std::string Pattern;
  std::string PatternType;  // a pattern type's display name
  domain::RuleType Type = domain::RuleType::Url;
  std::optional<std::string> BrowserId;
  std::optional<std::string> ProfileId;

  static Rule FromDomain(const domain::Rule& rule);
  static domain::RulePtr AsDomain(const Rule& row);
  // Throws std::runtime_error when the stored Type is not a rule type (see ParseRuleType).
  static Rule Read(const SQLite::Statement& statement);

  bool operator==(const Rule&) const = default;
};

// The stored text of a rule type, as its name ("Url", "App") or its number ("0", "1"), any
// letter case, blanks around allowed. Throws std::runtime_error for anything else.
domain::RuleType ParseRuleType(std::string_view text);

}  // namespace quillbend::infrastructure::entities
