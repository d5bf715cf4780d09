// The apps tab: the stored browsers, the selection, the add form and deleting an app, whose
// rules are first handed to the app at the top of the list (or to a new Unknown app when none
// is left), with no profile, since the old profile belongs to the deleted app.
//
// Owned by the GUI thread: Items, Selection and the flags change there only. Loads and the
// delete's storage steps run on the thread pool; browser events arrive on the publishing
// thread and change the list through Threads::Main, which must be registered. Each app is
// listed once at most, whatever order loads and events reach the list in: an added app that
// is listed already stays where it is, and a new one comes at the top.
#pragma once

#include <QObject>
#include <memory>
#include <vector>

#include "application/contracts/i_event_service.h"
#include "application/contracts/i_repo.h"
#include "application/contracts/i_view_models.h"
#include "ui/model/observable_browser.h"
#include "ui/model/observable_list.h"
#include "ui/view_models/view_model_base.h"

namespace quillbend::ui {

class BrowserPrefViewModel : public ViewModelBase, public application::IBrowserPrefViewModel {
  Q_OBJECT
  Q_PROPERTY(QObject* Items READ ItemsObject CONSTANT)
  Q_PROPERTY(
      QObject* Selection READ SelectionObject WRITE SetSelectionObject NOTIFY SelectionChanged)
  // Where Selection is in Items (-1 when it is not listed), for the list's highlight.
  Q_PROPERTY(int SelectionIndex READ SelectionIndex NOTIFY SelectionIndexChanged)
  Q_PROPERTY(QObject* ToAdd READ ToAddObject NOTIFY ToAddChanged)
  Q_PROPERTY(bool HaveSelection READ HaveSelection NOTIFY HaveSelectionChanged)
  Q_PROPERTY(bool IsAdding READ IsAdding NOTIFY IsAddingChanged)

 public:
  using BrowserPtr = std::shared_ptr<ObservableBrowser>;

  // Subscribes to the browser events and loads once the database is ready (at once when it
  // became ready moments ago).
  BrowserPrefViewModel(std::shared_ptr<application::IRepo> repo,
                       std::shared_ptr<application::IEventService> events);
  ~BrowserPrefViewModel() override;

  ObservableList<ObservableBrowser>& Items() { return *items_; }
  QObject* ItemsObject() const { return items_; }
  const BrowserPtr& Selection() const { return selection_; }
  void SetSelection(BrowserPtr value);
  QObject* SelectionObject() const { return selection_.get(); }
  int SelectionIndex() const;
  // From the list: a listed row, or null for no selection.
  void SetSelectionObject(QObject* row);
  const BrowserPtr& ToAdd() const { return to_add_; }
  QObject* ToAddObject() const { return to_add_.get(); }
  bool HaveSelection() const { return have_selection_; }
  bool IsAdding() const { return is_adding_; }

  // Replaces the list with the stored browsers, read on the thread pool. A load asked for while
  // one is queued is folded into it.
  void LoadAsync();

  Q_INVOKABLE void HandleBeginAddClicked();
  // Closes the form; ToAdd keeps what was typed.
  Q_INVOKABLE void HandleCancelAddClicked();
  // Stores ToAdd (the Added event lists it at the top; a browser with the same command is not
  // stored again) and opens a fresh form.
  Q_INVOKABLE void HandleConfirmAddClicked();
  // Removes the selected app: unlists it, leaving nothing selected, hands its rules on, then
  // deletes it and its profiles. An Unknown app cannot be selected for this.
  Q_INVOKABLE void HandleDeleteClicked();
  // Points `rules` at the app at the top of the list, or at a new Unknown app when the list is
  // empty, with no profile. Runs on any thread but the GUI thread's own event handling.
  void AddPrefsBack(const std::vector<domain::RulePtr>& rules);

 signals:
  void SelectionChanged();
  void SelectionIndexChanged();
  void ToAddChanged();
  void HaveSelectionChanged();
  void IsAddingChanged();

 private:
  struct Core;

  // Writes a listed row's browser on every change of it.
  void HandleBrowserChanged(ObservableBrowser* row);
  void SetToAdd(BrowserPtr value);
  void SetHaveSelection(bool value);
  // HaveSelection: a listed app, other than an Unknown one, is selected.
  void UpdateHaveSelection();
  void SetIsAdding(bool value);
  static BrowserPtr NewRow(domain::BrowserPtr browser);

  std::shared_ptr<Core> core_;
  ObservableList<ObservableBrowser>* items_;  // a child
  BrowserPtr selection_;
  BrowserPtr to_add_;
  bool have_selection_ = false;
  bool is_adding_ = false;
};

}  // namespace quillbend::ui
