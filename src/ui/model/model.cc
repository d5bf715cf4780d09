/*
 * Keeps one error text per property name. Setting an error stores or replaces its text and turns
 * HasErrors on, while clearing removes it and turns HasErrors off only when none remain. Both
 * raise ErrorsChanged for that name.
 */
#include "ui/model/model.h"

namespace quillbend::ui {

QStringList Model::GetErrors(const QString& property_name) const {
  if (property_name.isEmpty()) return {};
  auto it = errors_.constFind(property_name);
  if (it == errors_.constEnd()) return {};
  return {it.value()};
}

void Model::SetError(const QString& property_name, const QString& text) {
  errors_.insert(property_name, text);
  SetHasErrors(true);
  emit ErrorsChanged(property_name);
}

void Model::ClearError(const QString& property_name) {
  errors_.remove(property_name);
  if (errors_.isEmpty()) SetHasErrors(false);
  emit ErrorsChanged(property_name);
}

void Model::SetHasErrors(bool value) {
  static const QString kName = QStringLiteral("HasErrors");
  SetProperty(has_errors_, value, kName, [this] { emit HasErrorsChanged(); });
}

}  // namespace quillbend::ui
