// What the rules and filters tabs share: the add form's open state with its two commands, and
// the selection's three flags that enable the move and delete buttons.
//
// Owned by the GUI thread; not thread-safe.
#pragma once

#include <optional>

#include "ui/view_models/view_model_base.h"

namespace quillbend::ui {

class ListEditorBase : public ViewModelBase {
  Q_OBJECT
  Q_PROPERTY(bool HaveSelection READ HaveSelection NOTIFY HaveSelectionChanged)
  Q_PROPERTY(bool SelectionIsFirst READ SelectionIsFirst NOTIFY SelectionIsFirstChanged)
  Q_PROPERTY(bool SelectionIsLast READ SelectionIsLast NOTIFY SelectionIsLastChanged)
  Q_PROPERTY(bool IsAdding READ IsAdding NOTIFY IsAddingChanged)

 public:
  using ViewModelBase::ViewModelBase;

  bool HaveSelection() const { return have_selection_; }
  bool SelectionIsFirst() const { return selection_is_first_; }
  bool SelectionIsLast() const { return selection_is_last_; }
  bool IsAdding() const { return is_adding_; }

  // Opens the add form.
  Q_INVOKABLE void HandleBeginAddClicked() { SetIsAdding(true); }
  // Closes it; what was typed stays for the next opening.
  Q_INVOKABLE void HandleCancelAddClicked() { SetIsAdding(false); }

 signals:
  void HaveSelectionChanged();
  void SelectionIsFirstChanged();
  void SelectionIsLastChanged();
  void IsAddingChanged();

 protected:
  // HaveSelection = `have`; the selection is first (last) when its priority equals that of
  // `first` (`last`). Priorities compare as optionals: two absent ones are equal.
  void SetSelectionFlags(bool have, std::optional<int> priority, std::optional<int> first,
                         std::optional<int> last);
  void SetIsAdding(bool value);

 private:
  bool have_selection_ = false;
  bool selection_is_first_ = false;
  bool selection_is_last_ = false;
  bool is_adding_ = false;
};

}  // namespace quillbend::ui
