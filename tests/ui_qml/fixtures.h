// What the views' tests build: each call gives a new object that the test's JavaScript owns.
#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <memory>
#include <vector>

#include "domain/browser.h"
#include "ui/model/observable_browser.h"
#include "ui/model/observable_filter.h"
#include "ui/model/observable_rule.h"
#include "ui_qml/view_model_stand_ins.h"

namespace quillbend::fakes {

class Fixtures : public QObject {
  Q_OBJECT

 public:
  using QObject::QObject;

  Q_INVOKABLE QObject* listViewModel() { return Owned(new StandInListViewModel); }
  Q_INVOKABLE QObject* settingsViewModel() { return Owned(new StandInSettingsViewModel); }
  Q_INVOKABLE QObject* mainViewModel() { return Owned(new StandInMainViewModel); }

  // A rule wrapper of `pattern` with the pattern type named `pattern_type`, sending links to
  // the browser "First"; with `offer_choices`, "First" and "Second" are offered as its apps.
  Q_INVOKABLE QObject* rule(const QString& pattern, const QString& pattern_type,
                            bool offer_choices) {
    const std::vector<domain::BrowserPtr> browsers = {
        std::make_shared<domain::Browser>("First", domain::BrowserType::Custom, "first"),
        std::make_shared<domain::Browser>("Second", domain::BrowserType::Custom, "second")};
    auto rule = domain::Rule::New();
    rule->SetBrowserId(browsers[0]->Id());
    auto* wrapper = new ui::ObservableRule(rule);
    if (offer_choices) wrapper->WithBrowserChoices(browsers).WithProfileChoices({});
    wrapper->SetPatternTypeName(pattern_type);
    wrapper->SetPattern(pattern);
    return Owned(wrapper);
  }
  Q_INVOKABLE QObject* filter() { return Owned(new ui::ObservableFilter(domain::Filter::New())); }
  // An app "Stub" running `command`, whose command can be changed when `can_set_command`.
  Q_INVOKABLE QObject* browser(const QString& command, bool can_set_command) {
    auto* wrapper = new ui::ObservableBrowser(std::make_shared<domain::Browser>(
        "Stub", domain::BrowserType::Custom, command.toStdString()));
    wrapper->SetCanSetCommand(can_set_command);
    return Owned(wrapper);
  }

 private:
  static QObject* Owned(QObject* object) {
    QQmlEngine::setObjectOwnership(object, QQmlEngine::JavaScriptOwnership);
    return object;
  }
};

}  // namespace quillbend::fakes
