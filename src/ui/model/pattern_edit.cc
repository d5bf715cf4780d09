#include "ui/model/pattern_edit.h"

namespace quillbend::ui {

void PatternEdit::SetPatternType(const domain::PatternType& value) {
  static const QString kName = QStringLiteral("PatternType");
  SetProperty(pattern_type_, value, kName, [this] { emit PatternTypeChanged(); });
}

QString PatternEdit::PatternTypeName() const {
  return QString::fromStdString(pattern_type_.DisplayName());
}

void PatternEdit::SetPatternTypeName(const QString& name) {
  SetPatternType(domain::PatternType::FromName(name.toStdString()));
}

void PatternEdit::SetUserText(const QString& value) {
  static const QString kName = QStringLiteral("UserText");
  SetProperty(
      user_text_, value, kName, [this] { emit UserTextChanged(); },
      [this] {
        if (!detects_type_) return;
        const domain::PatternType detected = domain::PatternType::Detect(user_text_.toStdString());
        if (detected == domain::PatternType::Glob() || detected == domain::PatternType::Regex()) {
          SetPatternType(detected);
        }
      });
}

void PatternEdit::Load(const domain::PatternType& type, const QString& text) {
  SetPatternType(type);
  detects_type_ = false;
  SetUserText(text);
  detects_type_ = true;
}

QStringList PatternEdit::PatternTypes() {
  static const QStringList kTypes = [] {
    QStringList names;
    for (const auto& type : domain::PatternType::All()) {
      names << QString::fromStdString(type.DisplayName());
    }
    return names;
  }();
  return kTypes;
}

void PatternEdit::Show() {
  SetIsEditing(true);
  emit EditStarted();
}

void PatternEdit::Apply() {
  SetIsEditing(false);
  emit EditApplied();
}

void PatternEdit::Cancel() { SetIsEditing(false); }

void PatternEdit::SetIsEditing(bool value) {
  static const QString kName = QStringLiteral("IsEditing");
  SetProperty(is_editing_, value, kName, [this] { emit IsEditingChanged(); });
}

}  // namespace quillbend::ui
