/*
 * Wraps a domain rule for editing: each setter goes through SetProperty, and its after-hook writes
 * the value into rule_, some then re-validating. The browser and the profile are held twice, as an
 * id key and as an object resolved from choice maps, and setting either side updates the other. A
 * browser change rebuilds the profile choices from all_profiles_ and drops a profile that belongs
 * to another browser. In Regex mode the pattern is scanned for asterisks that look like glob
 * wildcards; a found one sets an error under Pattern with an escaped suggestion.
 */
#include "ui/model/observable_rule.h"

#include <QVariantMap>
#include <algorithm>
#include <cctype>
#include <string_view>

#include "ui/model/text.h"

namespace quillbend::ui {
namespace {

// Error key read by CheckPattern and PatternError, and the property name SetPattern raises.
const QString kPattern = QStringLiteral("Pattern");

// A null map reads as no entries, so callers can iterate before any choices are set.
template <typename Key, typename Value>
const std::vector<std::pair<Key, Value>>& Entries(const ChoiceMap<Key, Value>& map) {
  static const std::vector<std::pair<Key, Value>> kEmpty;
  return map ? *map : kEmpty;
}

// Linear search by key; the first match wins when keys repeat, and no match yields a null Value.
template <typename Key, typename Value>
Value Find(const ChoiceMap<Key, Value>& map, const Key& key) {
  for (const auto& [k, v] : Entries(map)) {
    if (k == key) return v;
  }
  return nullptr;
}

// Position of value in the map by ==; a null value, or one that is not listed, gives -1.
template <typename Key, typename Value>
int IndexOf(const ChoiceMap<Key, Value>& map, const Value& value) {
  if (!value) return -1;
  const auto& entries = Entries(map);
  for (size_t i = 0; i < entries.size(); ++i) {
    if (entries[i].second == value) return static_cast<int>(i);
  }
  return -1;
}

// The shape QML reads for one choice: an Id key and a CosmeticName key.
QVariantMap Describe(const std::string& id, const std::string& cosmetic_name) {
  return {{QStringLiteral("Id"), ToQString(id)},
          {QStringLiteral("CosmeticName"), ToQString(cosmetic_name)}};
}

// Where the escape that starts at pattern[at] (a backslash) ends.
std::size_t EscapeEnd(std::string_view pattern, std::size_t at) {
  // A lone trailing backslash runs to the end. In \x41z the x has no opening brace, so the switch
  // reads at most two hex digits and returns 4, leaving z outside; \p{L} instead ends just after
  // its closing brace.
  const std::size_t n = pattern.size();
  std::size_t i = at + 1;
  if (i >= n) return n;
  const char c = pattern[i++];
  const auto is_hex = [](char h) { return std::isxdigit(static_cast<unsigned char>(h)) != 0; };
  const auto is_digit = [](char d) { return std::isdigit(static_cast<unsigned char>(d)) != 0; };
  // \x{2a}, \p{L}, \k<name>, \g'1' and the like run to their closing mark.
  if (std::string_view("xopPNgk").find(c) != std::string_view::npos && i < n) {
    const char open = pattern[i];
    const char close = open == '{' ? '}' : open == '<' ? '>' : open == '\'' ? '\'' : '\0';
    // A brace closes the group for any of these letters; <...> and '...' close only for \k and \g,
    // so \x< falls through to the switch.
    if (close != '\0' && (open == '{' || c == 'k' || c == 'g')) {
      const std::size_t end = pattern.find(close, i + 1);
      return end == std::string_view::npos ? n : end + 1;
    }
  }
  switch (c) {
    case 'Q': {  // literal text up to \E
      const std::size_t end = pattern.find("\\E", i);
      return end == std::string_view::npos ? n : end + 2;
    }
    case 'x':
      for (int k = 0; k < 2 && i < n && is_hex(pattern[i]); ++k) ++i;
      return i;
    case 'c':
    case 'p':
    case 'P':
      // \c takes one control letter, and \p or \P without braces takes one property letter.
      return std::min(i + 1, n);
    case 'g':
      // \g without a bracket takes an optional sign and then digits, for example \g-2.
      if (i < n && (pattern[i] == '-' || pattern[i] == '+')) ++i;
      while (i < n && is_digit(pattern[i])) ++i;
      return i;
    default:
      // Digits after the backslash are read as a whole, so \12 is one escape.
      if (is_digit(c)) {
        while (i < n && is_digit(pattern[i])) ++i;
      }
      return i;
  }
}

// Where the character class that starts at pattern[at] (its '[') ends. A ']' right after the
// opening (or after its '^') is a member, as is a POSIX class such as [:alpha:].
std::size_t ClassEnd(std::string_view pattern, std::size_t at) {
  // For [^]a] at 0, the ^ at 1 is skipped, the ] at 2 is a member, a is at 3, and the ] at 4
  // returns 5. An escape skips two characters, and an unclosed class runs to the end.
  const std::size_t n = pattern.size();
  std::size_t i = at + 1;
  if (i < n && pattern[i] == '^') ++i;
  if (i < n && pattern[i] == ']') ++i;
  while (i < n) {
    if (pattern[i] == '\\') {
      i += 2;
    } else if (pattern.compare(i, 2, "[:") == 0 &&
               pattern.find(":]", i + 2) != std::string_view::npos) {
      i = pattern.find(":]", i + 2) + 2;
    } else if (pattern[i] == ']') {
      return i + 1;
    } else {
      ++i;
    }
  }
  return n;
}

// The places of the asterisks in `pattern` that look like a glob's wildcard: one at the start,
// or after a literal character, an anchor, a '|' or another quantifier. An asterisk that repeats
// what only a regex writer types is left alone: a '.', a class, a group or an escape (\d, \*,
// \\); so is one inside a class (a member) and a verb such as (*UTF) or (*SKIP).
std::vector<std::size_t> BareAsterisks(std::string_view pattern) {
  // Before records what preceded the current character: plain text, something only a regex
  // repeats, or an opening parenthesis that may start a verb.
  enum class Before { kText, kRegex, kOpenGroup };
  std::vector<std::size_t> bare;
  Before before = Before::kText;
  std::size_t i = 0;
  while (i < pattern.size()) {
    const char c = pattern[i];
    if (c == '\\') {
      i = EscapeEnd(pattern, i);
      before = Before::kRegex;
      continue;
    }
    if (c == '[') {
      i = ClassEnd(pattern, i);
      before = Before::kRegex;
      continue;
    }
    if (c == '*') {
      // An asterisk right after ( followed by a letter or : opens a verb such as (*UTF) or
      // (*:name); (*) still counts as bare.
      const bool verb =
          before == Before::kOpenGroup && i + 1 < pattern.size() &&
          (std::isalpha(static_cast<unsigned char>(pattern[i + 1])) != 0 || pattern[i + 1] == ':');
      // For *.log* this gives 0 and 5: the first has nothing before it, and the last follows the
      // text g. In a** both count, because an asterisk leaves before at kText.
      if (before != Before::kRegex && !verb) bare.push_back(i);
    }
    // Escapes and classes set before themselves and skip this tail; every other character, an
    // asterisk included, sets it here.
    before = c == '.' || c == ')' ? Before::kRegex : c == '(' ? Before::kOpenGroup : Before::kText;
    ++i;
  }
  return bare;
}

}  // namespace

ObservableRule::ObservableRule(domain::RulePtr rule, QObject* parent) : Model(parent) {
  // Opening the editor loads the rule's stored type with the shown pattern; applying sets the text
  // and then the type, whose hook re-checks that text.
  connect(&editor_, &PatternEdit::EditStarted, this,
          [this] { editor_.Load(rule_->GetPatternType(), pattern_); });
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
  // No choices exist yet, so the browser and profile lookups find nothing here.
  SetBrowserId(domain::BrowserIdKey{rule->BrowserId()});
  SetProfileId(domain::ProfileIdKey{rule->ProfileId()});
  rule_ = std::move(rule);
  // Checks start only now, so the stored pattern raises no error until the pattern or its type is
  // next set.
  checks_pattern_ = true;
}

ObservableRule& ObservableRule::WithBrowserChoices(
    const std::vector<domain::BrowserPtr>& browsers) {
  // Choices keep the order of browsers, and each browser must be non-null because its Id is read.
  // ResolveBrowser runs again below whether or not the setter's hook ran.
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
  // all_profiles_ holds every profile; only those of the current browser reach profile_choices_,
  // which are rebuilt before the profile id is resolved against them.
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
  // The check runs as the before-hook on the incoming text, with pattern_type_ still unchanged, so
  // the error is settled before Validate reads HasErrors and before PatternChanged.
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
        // The stored text is checked again under the new type; leaving Regex clears an asterisk
        // error, since only Regex is scanned.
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
  // Any type but App reads as Url.
  return type_ == domain::RuleType::App ? QStringLiteral("App") : QStringLiteral("Url");
}

void ObservableRule::SetTypeName(const QString& name) {
  // Only the exact names Url and App are taken; any other text is ignored.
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
        // The id is stored before this hook runs, so the SetBrowser call inside calls SetBrowserId
        // back with the same id and stops at the equality check. An id with no listed choice
        // leaves browser_ as it was.
        ResolveBrowser();
        // Runs after the profile choices were rebuilt, so it tests the profile against the new
        // browser's profiles.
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
        // BrowserIndex is the browser's position in the choices, so it moves whenever they change.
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

// Only the exact text .* counts; .+ or ^.*$ do not.
bool ObservableRule::IsCatchAll() const { return pattern_ == QLatin1String(".*"); }

QString ObservableRule::PatternError() const {
  const QStringList errors = GetErrors(kPattern);
  // Only the first Pattern error is shown; with none, an empty string is returned.
  return errors.isEmpty() ? QString() : errors.first();
}

QVariantList ObservableRule::BrowserChoiceList() const {
  QVariantList list;
  for (const auto& [id, browser] : Entries(browser_choices_)) {
    // Entries are listed in choice order, the same order the index properties use.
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

// -1 when no browser is set or the set one is not among the choices.
int ObservableRule::BrowserIndex() const { return IndexOf(browser_choices_, browser_); }

void ObservableRule::SetBrowserIndex(int index) {
  const auto& entries = Entries(browser_choices_);
  // An out-of-range index, such as -1, changes nothing.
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
  // The old message is kept so that PatternErrorChanged fires only when the shown text actually
  // changes.
  const QString before = PatternError();
  const std::string pattern = text.toStdString();
  const std::vector<std::size_t> bare = pattern_type_ == domain::PatternType::Regex()
                                            ? BareAsterisks(pattern)
                                            : std::vector<std::size_t>();
  if (!bare.empty()) {
    std::string suggestion = pattern;
    // Backslashes are inserted from the last position back so the earlier positions stay valid;
    // *.log* gives the message Invalid regex. Did you mean \*.log\* ?
    for (auto at = bare.rbegin(); at != bare.rend(); ++at) suggestion.insert(*at, 1, '\\');
    SetError(kPattern, "Invalid regex. Did you mean " + ToQString(suggestion) + " ?");
  } else {
    ClearError(kPattern);
  }
  if (PatternError() != before) emit PatternErrorChanged();
}

void ObservableRule::ResolveBrowser() {
  // Only a listed id replaces browser_; the profile choices are rebuilt even when nothing matched.
  if (auto browser = Find(browser_choices_, browser_id_)) SetBrowser(std::move(browser));
  UpdateProfileChoices();
}

void ObservableRule::UpdateProfileChoices() {
  auto map = std::make_shared<std::vector<std::pair<domain::ProfileIdKey, domain::ProfilePtr>>>();
  const std::string browser_id = browser_id_.ToString();
  for (const auto& entry : Entries(all_profiles_)) {
    // Profiles keep the order of all_profiles_, and a fresh map is built on each call and handed
    // to the setter.
    if (entry.second->BrowserId() == browser_id) map->push_back(entry);
  }
  SetProfileChoices(std::move(map));
}

void ObservableRule::ResolveProfile() {
  // A profile id absent from the current choices leaves profile_ as it was.
  if (auto profile = Find(profile_choices_, profile_id_)) SetProfile(std::move(profile));
}

void ObservableRule::DropForeignProfile() {
  // A profile of the browser chosen before would start this browser with another browser's
  // profile folder or name.
  if (profile_id_.ToString().empty() || Find(profile_choices_, profile_id_)) return;
  // Clearing profile_ also clears the id through its hook; the explicit reset below covers a
  // profile_ that was already null, where SetProfile does nothing.
  SetProfile(nullptr);
  SetProfileId(domain::ProfileIdKey{std::string()});
}

void ObservableRule::Validate() {
  // A profile is optional: only errors, the pattern and the browser id decide validity.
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
