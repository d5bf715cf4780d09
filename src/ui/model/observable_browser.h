// A browser as the browsers tab shows and edits it. User changes of the name and (while
// CanSetCommand) the command are written straight through to the wrapped Browser and
// re-validate; Id is the browser's id at construction and stays so. IsValid: name and command
// are both non-blank.
//
// Owned by the GUI thread; not thread-safe.
#pragma once

#include <QString>

#include "domain/browser.h"
#include "ui/model/observable_object.h"

namespace quillbend::ui {

class ObservableBrowser : public ObservableObject {
  Q_OBJECT
  Q_PROPERTY(QString Id READ Id WRITE SetId NOTIFY IdChanged)
  Q_PROPERTY(
      QString CosmeticName READ CosmeticName WRITE SetCosmeticName NOTIFY CosmeticNameChanged)
  Q_PROPERTY(QString Command READ Command WRITE SetCommand NOTIFY CommandChanged)
  Q_PROPERTY(QString Type READ TypeName WRITE SetTypeName NOTIFY TypeChanged)
  Q_PROPERTY(bool IsValid READ IsValid NOTIFY IsValidChanged)
  Q_PROPERTY(
      bool CanSetCommand READ CanSetCommand WRITE SetCanSetCommand NOTIFY CanSetCommandChanged)

 public:
  // Never changes `browser`.
  explicit ObservableBrowser(domain::BrowserPtr browser, QObject* parent = nullptr);

  const QString& Id() const { return id_; }
  void SetId(const QString& value);
  const QString& CosmeticName() const { return cosmetic_name_; }
  void SetCosmeticName(const QString& value);
  const QString& Command() const { return command_; }
  // Shown in every case; reaches the browser only while CanSetCommand.
  void SetCommand(const QString& value);
  domain::BrowserType Type() const { return type_; }
  void SetType(domain::BrowserType value);
  QString TypeName() const;
  // An unknown name leaves the type as it is.
  void SetTypeName(const QString& name);
  bool IsValid() const { return is_valid_; }
  bool CanSetCommand() const { return can_set_command_; }
  void SetCanSetCommand(bool value);

  const domain::BrowserPtr& Browser() const { return browser_; }

 signals:
  void IdChanged();
  void CosmeticNameChanged();
  void CommandChanged();
  void TypeChanged();
  void IsValidChanged();
  void CanSetCommandChanged();

 private:
  void Validate();
  void SetIsValid(bool value);

  QString id_;
  QString cosmetic_name_;
  QString command_;
  domain::BrowserType type_ = domain::BrowserType::Unknown;
  bool is_valid_ = false;
  bool can_set_command_ = true;
  domain::BrowserPtr browser_ = domain::Browser::Unknown();
};

}  // namespace quillbend::ui
