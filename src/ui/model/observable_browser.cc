/*
 * Wraps a domain browser for the window. Each setter stores its value through SetProperty with a
 * change-signal callback; name, command and type also pass a callback that writes the value back
 * to the browser. IsValid holds while both the cosmetic name and the command are non-blank, and
 * TypeName converts to and from the domain type through its string form.
 */
#include "ui/model/observable_browser.h"

#include "ui/model/text.h"

namespace quillbend::ui {

ObservableBrowser::ObservableBrowser(domain::BrowserPtr browser, QObject* parent)
    : ObservableObject(parent) {
  // Through the setters, so IsValid is worked out; the writes reach only the placeholder.
  SetId(ToQString(browser->Id()));
  SetCosmeticName(ToQString(browser->CosmeticName()));
  SetType(browser->Type());
  SetCommand(ToQString(browser->Command()));
  browser_ = std::move(browser);
}

void ObservableBrowser::SetId(const QString& value) {
  static const QString kName = QStringLiteral("Id");
  SetProperty(id_, value, kName, [this] { emit IdChanged(); });
}

void ObservableBrowser::SetCosmeticName(const QString& value) {
  static const QString kName = QStringLiteral("CosmeticName");
  SetProperty(
      cosmetic_name_, value, kName, [this] { emit CosmeticNameChanged(); },
      [this] {
        browser_->SetCosmeticName(cosmetic_name_.toStdString());
        Validate();
      });
}

void ObservableBrowser::SetCommand(const QString& value) {
  static const QString kName = QStringLiteral("Command");
  SetProperty(
      command_, value, kName, [this] { emit CommandChanged(); },
      [this] {
        // While CanSetCommand is false, the new text stays in the wrapper only: the browser keeps
        // its command and IsValid is not recomputed.
        if (!can_set_command_) return;
        browser_->SetCommand(command_.toStdString());
        Validate();
      });
}

void ObservableBrowser::SetType(domain::BrowserType value) {
  static const QString kName = QStringLiteral("Type");
  SetProperty(
      type_, value, kName, [this] { emit TypeChanged(); }, [this] { browser_->SetType(type_); });
}

QString ObservableBrowser::TypeName() const { return ToQString(domain::ToString(type_)); }

void ObservableBrowser::SetTypeName(const QString& name) {
  // A name that does not parse leaves the type unchanged.
  if (auto type = domain::ParseBrowserType(name.toStdString())) SetType(*type);
}

void ObservableBrowser::SetCanSetCommand(bool value) {
  static const QString kName = QStringLiteral("CanSetCommand");
  SetProperty(can_set_command_, value, kName, [this] { emit CanSetCommandChanged(); });
}

// Validity uses the wrapper's own copies of the name and the command, not the browser's.
void ObservableBrowser::Validate() { SetIsValid(!IsBlank(cosmetic_name_) && !IsBlank(command_)); }

void ObservableBrowser::SetIsValid(bool value) {
  static const QString kName = QStringLiteral("IsValid");
  SetProperty(is_valid_, value, kName, [this] { emit IsValidChanged(); });
}

}  // namespace quillbend::ui
