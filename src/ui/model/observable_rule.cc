#include "ui/model/observable_rule.h"

#include <QVariantMap>

#include "ui/model/text.h"

namespace quillbend::ui {
namespace {

const QString kPattern = QStringLiteral("Pattern");

template <typename Key, typename Value>
const std::vector<std::pair<Key, Value>>& Entries(const ChoiceMap<Key, Value>& map) {
  static const std::vector<std::pair<Key, Value>> kEmpty;
  return map ? *map : kEmpty;
}

template <typename Key, typename Value>
Value Find(const ChoiceMap<Key, Value>& map, const Key& key) {
  for (const auto& [k, v] : Entries(map)) {
    if (k == key) return v;
  }
  return nullptr;
}

template <typename Key, typename Value>
int IndexOf(const ChoiceMap<Key, Value>& map, const Value& value) {
  if (!value) return -1;
  const auto& entries = Entries(map);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].second == value) return static_cast<int>(i);
  }
  return -1;
}

QVariantMap Describe(const std::string& id, const std::string& cosmetic_name) {
  return {{QStringLiteral("Id"), ToQString(id)},
          {QStringLiteral("CosmeticName"), ToQString(cosmetic_name)}};
}

}  // namespace

const domain::Regex& BadAsteriskRegex() {
  static const domain::Regex kRegex(R"((?<![\.\\])\*)");
  return kRegex;
}

ObservableRule::ObservableRule(domain::RulePtr rule, QObject* parent) : Model(parent) {
  connect(&editor_, &PatternEdit::EditStarted, this, [this] {
    editor_.SetPatternType(rule_->GetPatternType());
    editor_.SetUserText(pattern_);
  });
  connect(&editor_, &PatternEdit::EditApplied, this, [this] {
    SetPattern(editor_.UserText());
    SetPatternType(editor_.GetPatternType());
  });
  // Through the setters, so IsValid is worked out; the writes reach only the placeholder.
  SetId(rule->Id());
  SetPriority(rule->Priority());
  SetPattern(ToQString(rule->Pattern()));
  SetPatternType(rule->GetPatternType());
  SetType(rule->Type());
  SetBrowserId(domain::BrowserIdKey{rule->BrowserId()});
  SetProfileId(domain::ProfileIdKey{rule->ProfileId()});
  rule_ = std::move(rule);
  checks_pattern_ = true;
}

ObservableRule& ObservableRule::WithBrowserChoices(
    const std::vector<domain::BrowserPtr>& browsers) {
  auto map = std::make_shared<std::vector<std::pair<domain::BrowserIdKey, domain::BrowserPtr>>>();
  map->reserve(browsers.size());
  for (const auto& b : browsers) map->emplace_back(domain::BrowserIdKey{b->Id()}, b);
  SetBrowserChoices(std::move(map));
  ResolveBrowser();
  return *this;
}

ObservableRule& ObservableRule::WithProfileChoices(
    const std::vector<domain::ProfilePtr>& profiles) {
  auto map = std::make_shared<std::vector<std::pair<domain::ProfileIdKey, domain::ProfilePtr>>>();
  map->reserve(profiles.size());
  for (const auto& p : profiles) map->emplace_back(domain::ProfileIdKey{p->Id()}, p);
  all_profiles_ = std::move(map);
  UpdateProfileChoices();
  ResolveProfile();
  return *this;
}

void ObservableRule::SetId(int value) {
  static const QString kName = QStringLiteral("Id");
  SetProperty(id_, value, kName, [this] { emit IdChanged(); });
}

void ObservableRule::SetPriority(int value) {
  static const QString kName = QStringLiteral("Priority");
  SetProperty(
      priority_, value, kName, [this] { emit PriorityChanged(); },
      [this] { rule_->SetPriority(priority_); });
}

void ObservableRule::SetPattern(const QString& value) {
  SetProperty(
      pattern_, value, kPattern, [this] { emit PatternChanged(); },
      [this] {
        rule_->SetPattern(pattern_.toStdString());
        Validate();
      },
      [this, &value] { CheckPattern(value); });
}

void ObservableRule::SetPatternType(const domain::PatternType& value) {
  static const QString kName = QStringLiteral("PatternType");
  SetProperty(
      pattern_type_, value, kName, [this] { emit PatternTypeChanged(); },
      [this] {
        rule_->SetPatternType(pattern_type_);
        CheckPattern(pattern_);
        Validate();
      });
}

void ObservableRule::SetPatternTypeName(const QString& name) {
  SetPatternType(domain::PatternType::FromName(name.toStdString()));
}

void ObservableRule::SetType(domain::RuleType value) {
  static const QString kName = QStringLiteral("Type");
  SetProperty(
      type_, value, kName, [this] { emit TypeChanged(); }, [this] { rule_->SetType(type_); });
}

QString ObservableRule::TypeName() const {
  return type_ == domain::RuleType::App ? QStringLiteral("App") : QStringLiteral("Url");
}

void ObservableRule::SetTypeName(const QString& name) {
  if (name == QLatin1String("Url")) SetType(domain::RuleType::Url);
  if (name == QLatin1String("App")) SetType(domain::RuleType::App);
}

QStringList ObservableRule::RuleTypes() { return {QStringLiteral("Url"), QStringLiteral("App")}; }

void ObservableRule::SetBrowserId(const domain::BrowserIdKey& value) {
  static const QString kName = QStringLiteral("BrowserId");
  SetProperty(
      browser_id_, value, kName, [this] { emit BrowserIdChanged(); },
      [this] {
        rule_->SetBrowserId(browser_id_.Value);
        ResolveBrowser();
        DropForeignProfile();
        Validate();
      });
}

QString ObservableRule::BrowserIdText() const { return ToQString(browser_id_.Value); }

void ObservableRule::SetBrowserIdText(const QString& text) {
  SetBrowserId(domain::BrowserIdKey{text.toStdString()});
}

void ObservableRule::SetProfileId(const domain::ProfileIdKey& value) {
  static const QString kName = QStringLiteral("ProfileId");
  SetProperty(
      profile_id_, value, kName, [this] { emit ProfileIdChanged(); },
      [this] {
        rule_->SetProfileId(profile_id_.Value);
        ResolveProfile();
        Validate();
      });
}

QString ObservableRule::ProfileIdText() const { return ToQString(profile_id_.Value); }

void ObservableRule::SetProfileIdText(const QString& text) {
  SetProfileId(domain::ProfileIdKey{text.toStdString()});
}

void ObservableRule::SetBrowserChoices(BrowserChoiceMap value) {
  static const QString kName = QStringLiteral("BrowserChoices");
  SetProperty(
      browser_choices_, std::move(value), kName,
      [this] {
        emit BrowserChoicesChanged();
        emit BrowserIndexChanged();
      },
      [this] {
        SetHaveBrowserChoices(!Entries(browser_choices_).empty());
        ResolveBrowser();
      });
}

void ObservableRule::SetProfileChoices(ProfileChoiceMap value) {
  static const QString kName = QStringLiteral("ProfileChoices");
  SetProperty(
      profile_choices_, std::move(value), kName,
      [this] {
        emit ProfileChoicesChanged();
        emit ProfileIndexChanged();
      },
      [this] {
        SetHaveProfileChoices(!Entries(profile_choices_).empty());
        ResolveProfile();
      });
}

void ObservableRule::SetBrowser(domain::BrowserPtr value) {
  static const QString kName = QStringLiteral("Browser");
  SetProperty(
      browser_, std::move(value), kName,
      [this] {
        emit BrowserChanged();
        emit BrowserIndexChanged();
      },
      [this] { SetBrowserId(domain::BrowserIdKey{browser_ ? browser_->Id() : std::string()}); });
}

void ObservableRule::SetProfile(domain::ProfilePtr value) {
  static const QString kName = QStringLiteral("Profile");
  SetProperty(
      profile_, std::move(value), kName,
      [this] {
        emit ProfileChanged();
        emit ProfileIndexChanged();
      },
      [this] { SetProfileId(domain::ProfileIdKey{profile_ ? profile_->Id() : std::string()}); });
}

bool ObservableRule::IsCatchAll() const { return pattern_ == QLatin1String(".*"); }

QString ObservableRule::PatternError() const {
  const QStringList errors = GetErrors(kPattern);
  return errors.isEmpty() ? QString() : errors.first();
}

QVariantList ObservableRule::BrowserChoiceList() const {
  QVariantList list;
  for (const auto& [id, browser] : Entries(browser_choices_)) {
    list << Describe(id.ToString(), browser->CosmeticName());
  }
  return list;
}

QVariantList ObservableRule::ProfileChoiceList() const {
  QVariantList list;
  for (const auto& [id, profile] : Entries(profile_choices_)) {
    list << Describe(id.ToString(), profile->CosmeticName());
  }
  return list;
}

QVariantMap ObservableRule::BrowserMap() const {
  return browser_ ? Describe(browser_->Id(), browser_->CosmeticName()) : QVariantMap();
}

QVariantMap ObservableRule::ProfileMap() const {
  return profile_ ? Describe(profile_->Id(), profile_->CosmeticName()) : QVariantMap();
}

int ObservableRule::BrowserIndex() const { return IndexOf(browser_choices_, browser_); }

void ObservableRule::SetBrowserIndex(int index) {
  const auto& entries = Entries(browser_choices_);
  if (index >= 0 && index < static_cast<int>(entries.size())) {
    SetBrowser(entries[static_cast<size_t>(index)].second);
  }
}

int ObservableRule::ProfileIndex() const { return IndexOf(profile_choices_, profile_); }

void ObservableRule::SetProfileIndex(int index) {
  const auto& entries = Entries(profile_choices_);
  if (index >= 0 && index < static_cast<int>(entries.size())) {
    SetProfile(entries[static_cast<size_t>(index)].second);
  }
}

void ObservableRule::CheckPattern(const QString& text) {
  if (!checks_pattern_) return;
  const QString before = PatternError();
  const std::string pattern = text.toStdString();
  if (pattern_type_ == domain::PatternType::Regex() && BadAsteriskRegex().Search(pattern)) {
    const std::string suggestion =
        BadAsteriskRegex().ReplaceAll(pattern, [](const domain::Regex::Match&) { return "\\*"; });
    SetError(kPattern, "Invalid regex. Did you mean " + ToQString(suggestion) + " ?");
  } else {
    ClearError(kPattern);
  }
  if (PatternError() != before) emit PatternErrorChanged();
}

void ObservableRule::ResolveBrowser() {
  if (auto browser = Find(browser_choices_, browser_id_)) SetBrowser(std::move(browser));
  UpdateProfileChoices();
}

void ObservableRule::UpdateProfileChoices() {
  auto map = std::make_shared<std::vector<std::pair<domain::ProfileIdKey, domain::ProfilePtr>>>();
  const std::string browser_id = browser_id_.ToString();
  for (const auto& entry : Entries(all_profiles_)) {
    if (entry.second->BrowserId() == browser_id) map->push_back(entry);
  }
  SetProfileChoices(std::move(map));
}

void ObservableRule::ResolveProfile() {
  if (auto profile = Find(profile_choices_, profile_id_)) SetProfile(std::move(profile));
}

void ObservableRule::DropForeignProfile() {
  // A profile of the browser chosen before would start this browser with another browser's
  // profile folder or name.
  if (profile_id_.ToString().empty() || Find(profile_choices_, profile_id_)) return;
  SetProfile(nullptr);
  SetProfileId(domain::ProfileIdKey{std::string()});
}

void ObservableRule::Validate() {
  SetIsValid(!HasErrors() && !IsBlank(pattern_) && !IsBlank(BrowserIdText()));
}

void ObservableRule::SetIsValid(bool value) {
  static const QString kName = QStringLiteral("IsValid");
  SetProperty(is_valid_, value, kName, [this] { emit IsValidChanged(); });
}

void ObservableRule::SetHaveBrowserChoices(bool value) {
  static const QString kName = QStringLiteral("HaveBrowserChoices");
  SetProperty(have_browser_choices_, value, kName, [this] { emit HaveBrowserChoicesChanged(); });
}

void ObservableRule::SetHaveProfileChoices(bool value) {
  static const QString kName = QStringLiteral("HaveProfileChoices");
  SetProperty(have_profile_choices_, value, kName, [this] { emit HaveProfileChoicesChanged(); });
}

}  // namespace quillbend::ui
