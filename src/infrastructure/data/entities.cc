#include "infrastructure/data/entities.h"

#include <SQLiteCpp/Column.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <charconv>
#include <memory>
#include <stdexcept>

#include "domain/ascii.h"

namespace quillbend::infrastructure::entities {
namespace {

std::optional<std::string> OptionalText(const SQLite::Statement& statement, int index) {
  if (statement.isColumnNull(index)) return std::nullopt;
  return statement.getColumn(index).getString();
}

}  // namespace

domain::RuleType ParseRuleType(std::string_view text) {
  const std::string_view trimmed = domain::ascii::Trim(text);
  if (domain::ascii::EqualsIgnoringCase(trimmed, "Url")) return domain::RuleType::Url;
  if (domain::ascii::EqualsIgnoringCase(trimmed, "App")) return domain::RuleType::App;
  std::string_view digits = trimmed;
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int value = -1;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size() &&
      (value == 0 || value == 1)) {
    return static_cast<domain::RuleType>(value);
  }
  throw std::runtime_error("Not a rule type: '" + std::string(text) + "'");
}

Browser Browser::FromDomain(const domain::Browser& browser) {
  return Browser{.Id = browser.Id(),
                 .CosmeticName = browser.CosmeticName(),
                 .Type = domain::ToString(browser.Type()),
                 .Command = browser.Command()};
}

domain::BrowserPtr Browser::AsDomain(const Browser& row) {
  domain::BrowserType type = domain::BrowserType::Unknown;
  if (const auto parsed = domain::ParseBrowserType(row.Type);
      parsed && domain::ToString(*parsed) == row.Type) {
    type = *parsed;
  }
  return std::make_shared<domain::Browser>(row.CosmeticName, type, row.Command);
}

Browser Browser::Read(const SQLite::Statement& statement) {
  return Browser{.Id = statement.getColumn(0).getString(),
                 .CosmeticName = statement.getColumn(1).getString(),
                 .Type = statement.getColumn(2).getString(),
                 .Command = statement.getColumn(3).getString()};
}

Filter Filter::FromDomain(const domain::Filter& filter) {
  return Filter{.Id = filter.Id(),
                .Priority = filter.Priority(),
                .IsEnabled = filter.IsEnabled(),
                .Name = filter.Name(),
                .Pattern = filter.Pattern(),
                .PatternType = filter.GetPatternType().DisplayName(),
                .Template = filter.Template()};
}

domain::FilterPtr Filter::AsDomain(const Filter& row) {
  return std::make_shared<domain::Filter>(
      row.Id, row.Priority, row.IsEnabled, row.Name, row.Pattern,
      domain::PatternType::FromName(row.PatternType), row.Template);
}

Filter Filter::Read(const SQLite::Statement& statement) {
  const SQLite::Column is_enabled = statement.getColumn(2);
  return Filter{.Id = statement.getColumn(0).getInt(),
                .Priority = statement.getColumn(1).getInt(),
                .IsEnabled = is_enabled.getType() == SQLITE_INTEGER && is_enabled.getInt64() == 1,
                .Name = statement.getColumn(3).getString(),
                .Pattern = statement.getColumn(4).getString(),
                .PatternType = statement.getColumn(5).getString(),
                .Template = statement.getColumn(6).getString()};
}

Rule Rule::FromDomain(const domain::Rule& rule) {
  return Rule{.Id = rule.Id(),
              .Priority = rule.Priority(),
              .Pattern = rule.Pattern(),
              .PatternType = rule.GetPatternType().DisplayName(),
              .Type = rule.Type(),
              .BrowserId = rule.BrowserId(),
              .ProfileId = rule.ProfileId()};
}

domain::RulePtr Rule::AsDomain(const Rule& row) {
  return std::make_shared<domain::Rule>(row.Id, row.Priority, row.Pattern,
                                        domain::PatternType::FromName(row.PatternType), row.Type,
                                        row.BrowserId, row.ProfileId);
}

Rule Rule::Read(const SQLite::Statement& statement) {
  const SQLite::Column type = statement.getColumn(4);
  domain::RuleType rule_type;
  if (type.getType() == SQLITE_INTEGER) {
    rule_type = ParseRuleType(std::to_string(type.getInt64()));
  } else {
    rule_type = ParseRuleType(type.getString());
  }
  return Rule{.Id = statement.getColumn(0).getInt(),
              .Priority = statement.getColumn(1).getInt(),
              .Pattern = statement.getColumn(2).getString(),
              .PatternType = statement.getColumn(3).getString(),
              .Type = rule_type,
              .BrowserId = OptionalText(statement, 5),
              .ProfileId = OptionalText(statement, 6)};
}

}  // namespace quillbend::infrastructure::entities
