/*
 * Wraps a domain filter for the filters tab. Each setter goes through SetProperty, and its
 * after-hook copies the new value into filter_ and then re-validates. The constructor loads the
 * stored values through those setters and only then adopts the real filter. The inline pattern
 * editor is filled from the filter when an edit starts, and its text and type are fed back through
 * the setters when the edit is applied.
 */
#include "ui/model/observable_filter.h"

#include "ui/model/text.h"

namespace quillbend::ui {

ObservableFilter::ObservableFilter(domain::FilterPtr filter, QObject* parent) : Model(parent) {
  // Opening the editor loads the filter's stored pattern type together with the text currently
  // shown.
  connect(&editor_, &PatternEdit::EditStarted, this,
          [this] { editor_.Load(filter_->GetPatternType(), user_text_); });
  // The text is applied before the type; each goes through its own setter, so each writes through
  // and re-validates separately.
  connect(&editor_, &PatternEdit::EditApplied, this, [this] {
    SetUserText(editor_.UserText());
    SetPatternType(editor_.GetPatternType());
  });
  // Through the setters, so IsValid is worked out; the writes reach only the placeholder.
  SetId(filter->Id());
  SetPriority(filter->Priority());
  SetIsEnabled(filter->IsEnabled());
  SetName(ToQString(filter->Name()));
  SetUserText(ToQString(filter->Pattern()));
  SetTemplate(ToQString(filter->Template()));
  filter_ = std::move(filter);
  // Set after the swap, so its after-hook writes the filter's own type back to it; it fires only
  // when that type differs from the Glob default.
  SetPatternType(filter_->GetPatternType());
}

void ObservableFilter::SetId(int value) {
  static const QString kName = QStringLiteral("Id");
  // Id has no after-hook: it is never written to the filter and never re-validates.
  SetProperty(id_, value, kName, [this] { emit IdChanged(); });
}

void ObservableFilter::SetPriority(int value) {
  static const QString kName = QStringLiteral("Priority");
  SetProperty(
      priority_, value, kName, [this] { emit PriorityChanged(); },
      [this] {
        filter_->SetPriority(priority_);
        Validate();
      });
}

void ObservableFilter::SetIsEnabled(bool value) {
  static const QString kName = QStringLiteral("IsEnabled");
  SetProperty(
      is_enabled_, value, kName, [this] { emit IsEnabledChanged(); },
      [this] {
        filter_->SetIsEnabled(is_enabled_);
        Validate();
      });
}

void ObservableFilter::SetName(const QString& value) {
  static const QString kName = QStringLiteral("Name");
  SetProperty(
      name_, value, kName, [this] { emit NameChanged(); },
      [this] {
        filter_->SetName(name_.toStdString());
        Validate();
      });
}

void ObservableFilter::SetUserText(const QString& value) {
  static const QString kName = QStringLiteral("UserText");
  SetProperty(
      user_text_, value, kName, [this] { emit UserTextChanged(); },
      [this] {
        filter_->SetPattern(user_text_.toStdString());
        Validate();
      });
}

void ObservableFilter::SetTemplate(const QString& value) {
  static const QString kName = QStringLiteral("Template");
  SetProperty(
      template_, value, kName, [this] { emit TemplateChanged(); },
      [this] {
        filter_->SetTemplate(template_.toStdString());
        Validate();
      });
}

void ObservableFilter::SetPatternType(const domain::PatternType& value) {
  static const QString kName = QStringLiteral("PatternType");
  SetProperty(
      pattern_type_, value, kName, [this] { emit PatternTypeChanged(); },
      [this] {
        filter_->SetPatternType(pattern_type_);
        Validate();
      });
}

void ObservableFilter::SetPatternTypeName(const QString& name) {
  SetPatternType(domain::PatternType::FromName(name.toStdString()));
}

void ObservableFilter::Validate() {
  // Priority and IsEnabled re-validate too, although only HasErrors and these three texts decide
  // the result.
  SetIsValid(!HasErrors() && !IsBlank(name_) && !IsBlank(user_text_) && !IsBlank(template_));
}

void ObservableFilter::SetIsValid(bool value) {
  static const QString kName = QStringLiteral("IsValid");
  SetProperty(is_valid_, value, kName, [this] { emit IsValidChanged(); });
}

}  // namespace quillbend::ui
