// A rule as the rules tab shows and edits it, with the browser and profile choices of its card.
//
// Every user change is written straight through to the wrapped Rule; Id only mirrors the stored
// row's id. Choosing a browser (Browser, or BrowserId) narrows ProfileChoices to that browser's
// profiles and drops a profile of another browser; choosing a profile sets ProfileId. IsValid:
// no errors, a non-blank pattern and a non-blank browser id. A Regex pattern with a bare '*' (a
// glob's wildcard: at the start or after a literal character, not after a class, group, escape
// or '.') is an error of "Pattern", checked whenever the pattern or its type changes once the
// rule is wrapped, never for the stored rule as it comes. Owns the inline pattern editor
// (Editor).
//
// The choice maps keep their given order and compare by identity: every new map counts as a
// change. Owned by the GUI thread; not thread-safe.
#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>
#include <utility>
#include <vector>

#include "domain/browser.h"
#include "domain/regex.h"
#include "ui/model/model.h"
#include "ui/model/pattern_edit.h"

namespace quillbend::ui {

template <typename Key, typename Value>
using ChoiceMap = std::shared_ptr<const std::vector<std::pair<Key, Value>>>;
using BrowserChoiceMap = ChoiceMap<domain::BrowserIdKey, domain::BrowserPtr>;
using ProfileChoiceMap = ChoiceMap<domain::ProfileIdKey, domain::ProfilePtr>;

class ObservableRule : public Model {
  Q_OBJECT
  Q_PROPERTY(int Id READ Id WRITE SetId NOTIFY IdChanged)
  Q_PROPERTY(int Priority READ Priority WRITE SetPriority NOTIFY PriorityChanged)
  Q_PROPERTY(QString Pattern READ Pattern WRITE SetPattern NOTIFY PatternChanged)
  Q_PROPERTY(
      QString PatternType READ PatternTypeName WRITE SetPatternTypeName NOTIFY PatternTypeChanged)
  // "Url" or "App".
  Q_PROPERTY(QString Type READ TypeName WRITE SetTypeName NOTIFY TypeChanged)
  Q_PROPERTY(QString BrowserId READ BrowserIdText WRITE SetBrowserIdText NOTIFY BrowserIdChanged)
  Q_PROPERTY(QString ProfileId READ ProfileIdText WRITE SetProfileIdText NOTIFY ProfileIdChanged)
  // Each choice as {"Id", "CosmeticName"}, in the map's order.
  Q_PROPERTY(QVariantList BrowserChoices READ BrowserChoiceList NOTIFY BrowserChoicesChanged)
  Q_PROPERTY(QVariantList ProfileChoices READ ProfileChoiceList NOTIFY ProfileChoicesChanged)
  // The chosen browser or profile as {"Id", "CosmeticName"}; empty when absent.
  Q_PROPERTY(QVariantMap Browser READ BrowserMap NOTIFY BrowserChanged)
  Q_PROPERTY(QVariantMap Profile READ ProfileMap NOTIFY ProfileChanged)
  // Where Browser and Profile stand among the choices (-1: not among them); a combo box
  // selects by writing them.
  Q_PROPERTY(int BrowserIndex READ BrowserIndex WRITE SetBrowserIndex NOTIFY BrowserIndexChanged)
  Q_PROPERTY(int ProfileIndex READ ProfileIndex WRITE SetProfileIndex NOTIFY ProfileIndexChanged)
  Q_PROPERTY(bool IsValid READ IsValid NOTIFY IsValidChanged)
  Q_PROPERTY(bool HaveBrowserChoices READ HaveBrowserChoices NOTIFY HaveBrowserChoicesChanged)
  Q_PROPERTY(bool HaveProfileChoices READ HaveProfileChoices NOTIFY HaveProfileChoicesChanged)
  // Follows Pattern; raises no notice of its own.
  Q_PROPERTY(bool IsCatchAll READ IsCatchAll NOTIFY PatternChanged)
  // The "Pattern" error text, empty when there is none.
  Q_PROPERTY(QString PatternError READ PatternError NOTIFY PatternErrorChanged)
  Q_PROPERTY(QStringList RuleTypes READ RuleTypes CONSTANT)
  Q_PROPERTY(quillbend::ui::PatternEdit* Editor READ EditorObject CONSTANT)

 public:
  // Never changes `rule`.
  explicit ObservableRule(domain::RulePtr rule, QObject* parent = nullptr);

  // Offers `browsers` (ids unique) and picks the rule's browser among them. Returns *this.
  ObservableRule& WithBrowserChoices(const std::vector<domain::BrowserPtr>& browsers);
  // Offers those of `profiles` that belong to the rule's browser and picks the rule's profile
  // among them. Call after WithBrowserChoices. Returns *this.
  ObservableRule& WithProfileChoices(const std::vector<domain::ProfilePtr>& profiles);

  int Id() const { return id_; }
  void SetId(int value);
  int Priority() const { return priority_; }
  void SetPriority(int value);
  const QString& Pattern() const { return pattern_; }
  void SetPattern(const QString& value);
  const domain::PatternType& GetPatternType() const { return pattern_type_; }
  void SetPatternType(const domain::PatternType& value);
  QString PatternTypeName() const { return QString::fromStdString(pattern_type_.DisplayName()); }
  void SetPatternTypeName(const QString& name);
  domain::RuleType Type() const { return type_; }
  void SetType(domain::RuleType value);
  QString TypeName() const;
  // An unknown name leaves the type as it is.
  void SetTypeName(const QString& name);
  const domain::BrowserIdKey& BrowserId() const { return browser_id_; }
  void SetBrowserId(const domain::BrowserIdKey& value);
  QString BrowserIdText() const;
  void SetBrowserIdText(const QString& text);
  const domain::ProfileIdKey& ProfileId() const { return profile_id_; }
  void SetProfileId(const domain::ProfileIdKey& value);
  QString ProfileIdText() const;
  void SetProfileIdText(const QString& text);
  const BrowserChoiceMap& BrowserChoices() const { return browser_choices_; }
  void SetBrowserChoices(BrowserChoiceMap value);
  const ProfileChoiceMap& ProfileChoices() const { return profile_choices_; }
  void SetProfileChoices(ProfileChoiceMap value);
  const domain::BrowserPtr& Browser() const { return browser_; }
  void SetBrowser(domain::BrowserPtr value);
  const domain::ProfilePtr& Profile() const { return profile_; }
  void SetProfile(domain::ProfilePtr value);
  bool IsValid() const { return is_valid_; }
  bool HaveBrowserChoices() const { return have_browser_choices_; }
  bool HaveProfileChoices() const { return have_profile_choices_; }
  bool IsCatchAll() const;
  QString PatternError() const;

  QVariantList BrowserChoiceList() const;
  QVariantList ProfileChoiceList() const;
  QVariantMap BrowserMap() const;
  QVariantMap ProfileMap() const;
  int BrowserIndex() const;
  void SetBrowserIndex(int index);
  int ProfileIndex() const;
  void SetProfileIndex(int index);
  static QStringList RuleTypes();

  const ProfileChoiceMap& AllProfiles() const { return all_profiles_; }
  const domain::RulePtr& Rule() const { return rule_; }
  PatternEdit& Editor() { return editor_; }
  PatternEdit* EditorObject() { return &editor_; }

 signals:
  void IdChanged();
  void PriorityChanged();
  void PatternChanged();
  void PatternTypeChanged();
  void TypeChanged();
  void BrowserIdChanged();
  void ProfileIdChanged();
  void BrowserChoicesChanged();
  void ProfileChoicesChanged();
  void BrowserChanged();
  void ProfileChanged();
  void BrowserIndexChanged();
  void ProfileIndexChanged();
  void IsValidChanged();
  void HaveBrowserChoicesChanged();
  void HaveProfileChoicesChanged();
  void PatternErrorChanged();

 private:
  // Records or clears the "Pattern" error for `text` under the current pattern type.
  void CheckPattern(const QString& text);
  void ResolveBrowser();
  void UpdateProfileChoices();
  void ResolveProfile();
  void DropForeignProfile();
  void Validate();
  void SetIsValid(bool value);
  void SetHaveBrowserChoices(bool value);
  void SetHaveProfileChoices(bool value);

  int id_ = 0;
  int priority_ = 0;
  QString pattern_;
  domain::PatternType pattern_type_ = domain::PatternType::Glob();
  domain::RuleType type_ = domain::RuleType::Url;
  domain::BrowserIdKey browser_id_{std::string()};
  domain::ProfileIdKey profile_id_{std::string()};
  BrowserChoiceMap browser_choices_;
  ProfileChoiceMap profile_choices_;
  domain::BrowserPtr browser_ = domain::Browser::Unknown();
  domain::ProfilePtr profile_ = domain::Profile::None();
  bool is_valid_ = false;
  bool have_browser_choices_ = false;
  bool have_profile_choices_ = false;
  // False while the constructor mirrors the stored rule.
  bool checks_pattern_ = false;
  ProfileChoiceMap all_profiles_;
  domain::RulePtr rule_ = domain::Rule::New();
  PatternEdit editor_{domain::PatternType::Contains()};
};

}  // namespace quillbend::ui
