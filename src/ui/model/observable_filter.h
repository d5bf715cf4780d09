// A filter as the filters tab shows and edits it. Every user change is written straight through
// to the wrapped Filter and re-validates; Id only mirrors the stored row's id. IsValid: no
// errors, and name, find pattern (UserText) and template are all non-blank. Owns the inline
// pattern editor (Editor), whose applied text and type become the filter's.
//
// Owned by the GUI thread; not thread-safe.
#pragma once

#include <QString>
#include <memory>

#include "domain/browser.h"
#include "ui/model/model.h"
#include "ui/model/pattern_edit.h"

namespace quillbend::ui {

class ObservableFilter : public Model {
  Q_OBJECT
  Q_PROPERTY(int Id READ Id WRITE SetId NOTIFY IdChanged)
  Q_PROPERTY(int Priority READ Priority WRITE SetPriority NOTIFY PriorityChanged)
  Q_PROPERTY(bool IsEnabled READ IsEnabled WRITE SetIsEnabled NOTIFY IsEnabledChanged)
  Q_PROPERTY(QString Name READ Name WRITE SetName NOTIFY NameChanged)
  Q_PROPERTY(QString UserText READ UserText WRITE SetUserText NOTIFY UserTextChanged)
  Q_PROPERTY(QString Template READ Template WRITE SetTemplate NOTIFY TemplateChanged)
  Q_PROPERTY(bool IsValid READ IsValid NOTIFY IsValidChanged)
  Q_PROPERTY(
      QString PatternType READ PatternTypeName WRITE SetPatternTypeName NOTIFY PatternTypeChanged)
  Q_PROPERTY(quillbend::ui::PatternEdit* Editor READ EditorObject CONSTANT)

 public:
  // Never changes `filter`.
  explicit ObservableFilter(domain::FilterPtr filter, QObject* parent = nullptr);

  int Id() const { return id_; }
  void SetId(int value);
  int Priority() const { return priority_; }
  void SetPriority(int value);
  bool IsEnabled() const { return is_enabled_; }
  void SetIsEnabled(bool value);
  const QString& Name() const { return name_; }
  void SetName(const QString& value);
  const QString& UserText() const { return user_text_; }
  void SetUserText(const QString& value);
  const QString& Template() const { return template_; }
  void SetTemplate(const QString& value);
  bool IsValid() const { return is_valid_; }
  const domain::PatternType& GetPatternType() const { return pattern_type_; }
  void SetPatternType(const domain::PatternType& value);
  QString PatternTypeName() const { return QString::fromStdString(pattern_type_.DisplayName()); }
  void SetPatternTypeName(const QString& name);

  const domain::FilterPtr& Filter() const { return filter_; }
  PatternEdit& Editor() { return editor_; }
  PatternEdit* EditorObject() { return &editor_; }

 signals:
  void IdChanged();
  void PriorityChanged();
  void IsEnabledChanged();
  void NameChanged();
  void UserTextChanged();
  void TemplateChanged();
  void IsValidChanged();
  void PatternTypeChanged();

 private:
  void Validate();
  void SetIsValid(bool value);

  int id_ = 0;
  int priority_ = 0;
  bool is_enabled_ = false;
  QString name_;
  QString user_text_;
  QString template_;
  bool is_valid_ = false;
  domain::PatternType pattern_type_ = domain::PatternType::Glob();
  domain::FilterPtr filter_ = domain::Filter::New();
  PatternEdit editor_{domain::PatternType::Contains()};
};

}  // namespace quillbend::ui
