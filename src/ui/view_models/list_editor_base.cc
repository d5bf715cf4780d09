/*
 * Sets the shared flag and add-form properties through SetProperty, so each one's signal goes out
 * only when its value actually changes.
 */
#include "ui/view_models/list_editor_base.h"

namespace quillbend::ui {

void ListEditorBase::SetSelectionFlags(bool have, std::optional<int> priority,
                                       std::optional<int> first, std::optional<int> last) {
  static const QString kHave = QStringLiteral("HaveSelection");
  static const QString kFirst = QStringLiteral("SelectionIsFirst");
  static const QString kLast = QStringLiteral("SelectionIsLast");
  SetProperty(have_selection_, have, kHave, [this] { emit HaveSelectionChanged(); });
  // Optionals compare as whole values. With no selection and an empty list, priority and first are
  // both nullopt, so this flag is true. With no selection and a listed first row, it is false.
  SetProperty(selection_is_first_, priority == first, kFirst,
              [this] { emit SelectionIsFirstChanged(); });
  SetProperty(selection_is_last_, priority == last, kLast,
              [this] { emit SelectionIsLastChanged(); });
}

void ListEditorBase::SetIsAdding(bool value) {
  static const QString kName = QStringLiteral("IsAdding");
  SetProperty(is_adding_, value, kName, [this] { emit IsAddingChanged(); });
}

}  // namespace quillbend::ui
