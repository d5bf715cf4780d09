// The state of the inline pattern editor that every rule and filter card carries: whether it
// is shown, the pattern type and the text being typed. Show and Apply raise EditStarted and
// EditApplied, on which the owning wrapper copies its pattern in or takes the edited one;
// Cancel only hides the editor. Typing a text that looks like a glob or a regular expression
// switches the type to Glob or Regex; the owner's pattern, put in by Load, keeps its own type.
//
// Owned by the GUI thread, like its owning wrapper.
#pragma once

#include <QString>
#include <QStringList>

#include "domain/pattern_type.h"
#include "ui/model/observable_object.h"

namespace quillbend::ui {

class PatternEdit : public ObservableObject {
  Q_OBJECT
  Q_PROPERTY(bool IsEditing READ IsEditing NOTIFY IsEditingChanged)
  Q_PROPERTY(
      QString PatternType READ PatternTypeName WRITE SetPatternTypeName NOTIFY PatternTypeChanged)
  Q_PROPERTY(QString UserText READ UserText WRITE SetUserText NOTIFY UserTextChanged)
  Q_PROPERTY(QStringList PatternTypes READ PatternTypes CONSTANT)

 public:
  explicit PatternEdit(domain::PatternType type, QObject* parent = nullptr)
      : ObservableObject(parent), pattern_type_(std::move(type)) {}

  bool IsEditing() const { return is_editing_; }
  const domain::PatternType& GetPatternType() const { return pattern_type_; }
  void SetPatternType(const domain::PatternType& value);
  QString PatternTypeName() const;
  // An unknown name selects Glob.
  void SetPatternTypeName(const QString& name);
  const QString& UserText() const { return user_text_; }
  // The text as the user types it: a text detected as a glob or a regular expression switches
  // the type to Glob or Regex.
  void SetUserText(const QString& value);
  // The owner's stored type and text, shown as they are.
  void Load(const domain::PatternType& type, const QString& text);

  // The display names of the five pattern types, in their fixed order.
  static QStringList PatternTypes();

  Q_INVOKABLE void Show();
  Q_INVOKABLE void Apply();
  Q_INVOKABLE void Cancel();

 signals:
  void EditApplied();
  void EditStarted();
  void IsEditingChanged();
  void PatternTypeChanged();
  void UserTextChanged();

 private:
  void SetIsEditing(bool value);

  bool is_editing_ = false;
  bool detects_type_ = true;
  domain::PatternType pattern_type_;
  QString user_text_;
};

}  // namespace quillbend::ui
