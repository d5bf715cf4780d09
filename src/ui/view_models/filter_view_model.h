// The filters tab: the stored URL rewrite filters as editable rows in storage order, the
// selection with its move and delete flags, the add form and the commands.
//
// It loads the filters when the database is ready, lists a filter the repository announces as
// added (once: the row the add form put at the top is that filter), drops one announced as
// removed, and writes every edit of a stored row back, valid or not, so that the list shows what
// is stored. A failed add takes its row off the list and reopens the form; a failed removal puts
// the row back; both are logged as errors. A deleted row leaves nothing selected, and so does a
// load, which replaces every row.
//
// Threads: owned by the GUI thread; commands and Qt properties are for that thread only.
// Event handlers may run on any thread: what they change reaches the list on the GUI thread
// through Threads::Main. A load reads the repository on the thread that asked for it and
// refills the list on the GUI thread before it returns. Row writes run on the thread pool.
#pragma once

#include <QPointer>
#include <memory>

#include "application/contracts/i_event_service.h"
#include "application/contracts/i_repo.h"
#include "application/logging/logger.h"
#include "domain/browser.h"
#include "ui/model/observable_filter.h"
#include "ui/model/observable_list.h"
#include "ui/view_models/list_editor_base.h"
#include "ui/view_models/row_writer.h"

namespace quillbend::ui {

// What the main view model holds the filters tab by.
class IFilterViewModel {
 public:
  virtual ~IFilterViewModel() = default;
};

class FilterViewModel : public ListEditorBase, public IFilterViewModel {
  Q_OBJECT
  Q_PROPERTY(quillbend::ui::ObservableListModel* Items READ ItemsModel CONSTANT)
  Q_PROPERTY(quillbend::ui::ObservableFilter* Selection READ SelectionObject WRITE
                 SetSelectionObject NOTIFY SelectionChanged)
  // Where Selection stands in Items (-1: not listed); follows list changes too.
  Q_PROPERTY(int SelectionIndex READ SelectionIndex NOTIFY SelectionIndexChanged)
  Q_PROPERTY(quillbend::ui::ObservableFilter* ToAdd READ ToAddObject NOTIFY ToAddChanged)

 public:
  using FilterPtr = std::shared_ptr<ObservableFilter>;

  FilterViewModel(std::shared_ptr<application::IRepo> repo,
                  std::shared_ptr<application::IEventService> events,
                  std::shared_ptr<application::ILogger> logger, QObject* parent = nullptr);
  ~FilterViewModel() override;

  // Subscribes to the list's rows and the events; call once, right after construction.
  void WireEvents();
  // Reads the filters, then refills the list on the GUI thread and empties the add form. A
  // failing read throws and leaves the list as it was.
  void LoadAsync();
  // Stores `w`'s filter at the top priority; true when stored (w's Id is then the new row's).
  bool AddAndSort(ObservableFilter& w);
  // Waits for the row writes asked for so far (for example before the process ends).
  void WaitForPendingWrites() { writer_.WaitForPendingWrites(); }

  Q_INVOKABLE void HandleConfirmAddClicked();
  Q_INVOKABLE void HandleDeleteClicked();
  Q_INVOKABLE void HandlePromoteClicked();
  Q_INVOKABLE void HandleDemoteClicked();

  ObservableList<ObservableFilter>& Items() { return items_; }
  ObservableListModel* ItemsModel() { return &items_; }
  const FilterPtr& Selection() const { return selection_; }
  // Answers whether the selection changed.
  bool SetSelection(FilterPtr value);
  ObservableFilter* SelectionObject() const { return selection_.get(); }
  // Selects a listed row (or nothing for null); a row that is not listed is ignored.
  void SetSelectionObject(ObservableFilter* row);
  int SelectionIndex() const { return items_.IndexOf(selection_); }
  const FilterPtr& ToAdd() const { return to_add_; }
  ObservableFilter* ToAddObject() const { return to_add_.get(); }

 signals:
  void SelectionChanged();
  void SelectionIndexChanged();
  void ToAddChanged();

 private:
  // Reads on the calling thread, refills `target` on the GUI thread unless it is gone by then.
  static void Load(const std::shared_ptr<application::IRepo>& repo,
                   const QPointer<FilterViewModel>& target);
  void Refill(const std::vector<domain::FilterPtr>& filters);
  void HandleItemChanged(ObservableFilter* sender);
  void OnFilterAdded(const domain::FilterPtr& filter);
  void OnFilterRemoved(const domain::FilterPtr& filter);
  // The move and delete flags from where the selection is listed (not listed: none).
  void OnSelectionChanged();
  void SwapItems(int a, int b);
  void MoveDown(int i);
  void SetToAdd(FilterPtr value);

  ObservableList<ObservableFilter> items_;
  FilterPtr selection_;
  FilterPtr to_add_;
  RowWriter<domain::Filter> writer_;
};

}  // namespace quillbend::ui
