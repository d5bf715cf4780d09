/*
 * Keeps the filters tab's rows in step with storage and the event bus. Rows are built from the
 * repository on load, and every change a stored row announces is handed to the row writer. Added
 * and Removed events insert or drop rows. Commands change the list first and then call the
 * repository, undoing the list change when that fails. Row changes and selection changes both end
 * in OnSelectionChanged, which works out the button flags from the priorities of the selection and
 * the list's two ends.
 */
#include "ui/view_models/filter_view_model.h"

#include <QPointer>
#include <algorithm>
#include <optional>

#include "application/services/threads.h"
#include "domain/events/events.h"
#include "ui/view_models/list_wiring.h"
#include "ui/view_models/next_priority.h"

namespace quillbend::ui {

namespace events = domain::events;
using application::Threads::Main;

FilterViewModel::FilterViewModel(std::shared_ptr<application::IRepo> repo,
                                 std::shared_ptr<application::IEventService> events,
                                 std::shared_ptr<application::ILogger> logger, QObject* parent)
    : ListEditorBase(std::move(repo), std::move(events), std::move(logger), parent),
      selection_(MakeShared<ObservableFilter>(domain::Filter::New())),
      to_add_(MakeShared<ObservableFilter>(domain::Filter::New())),
      writer_(UpdateOrLogError<domain::Filter>("Failed to save filter {name}",
                                               [](const domain::Filter& f) { return f.Name(); })) {}

FilterViewModel::~FilterViewModel() { DisposeSubscriptions(); }

void FilterViewModel::WireEvents() {
  ConnectRows(items_, this, [this](ObservableFilter* row) { HandleItemChanged(row); });
  // Any change of the rows can move the selection's index, so the index is always announced. The
  // flags are skipped during a swap, because SwapItems works them out once after both steps.
  OnRowsMoved(items_, this, [this] {
    emit SelectionIndexChanged();
    if (!HoldingFlags()) OnSelectionChanged();
  });

  SubscribeOnMain<events::FilterEvent::Added>(
      [this](const events::FilterEvent::Added& e) { OnFilterAdded(e.Filter); });
  SubscribeOnMain<events::FilterEvent::Removed>(
      [this](const events::FilterEvent::Removed& e) { OnFilterRemoved(e.Filter); });
  Keep(LoadOnReady(*events_, this, [repo = repo_, target = QPointer<FilterViewModel>(this)] {
    Load(repo, target);
  }));
}

void FilterViewModel::LoadAsync() { Load(repo_, this); }

void FilterViewModel::Load(const std::shared_ptr<application::IRepo>& repo,
                           const QPointer<FilterViewModel>& target) {
  const auto filters = repo->GetFilters();
  // Invoke runs the refill before Load returns (see the header), so capturing `filters` by
  // reference still reads live data.
  Main::Invoke([&] {
    // The QPointer is null when the view model was destroyed between the read and the refill.
    if (target) target->Refill(filters);
  });
}

void FilterViewModel::Refill(const std::vector<domain::FilterPtr>& filters) {
  std::vector<FilterPtr> rows;
  rows.reserve(filters.size());
  for (const auto& filter : filters) rows.push_back(MakeShared<ObservableFilter>(filter));
  SetToAdd(MakeShared<ObservableFilter>(domain::Filter::New()));
  // Reset replaces every row, so the old selection is no longer listed. The RowsChanged notice
  // then sets the flags to none.
  items_.Reset(rows);
}

void FilterViewModel::HandleItemChanged(ObservableFilter* sender) {
  // Written also when not valid, so that the list never shows what is not stored.
  if (sender->Id() == 0) return;
  writer_.Write(sender->Id(), *sender->Filter());
}

void FilterViewModel::OnFilterAdded(const domain::FilterPtr& filter) {
  // Matching by the same filter object finds the row HandleConfirmAddClicked already put at the
  // top. Requiring a nonzero Id keeps rows that are not stored from matching one another.
  const bool listed = items_.FindIf([&](const ObservableFilter& row) {
    return row.Filter() == filter || (filter->Id() != 0 && row.Id() == filter->Id());
  }) != nullptr;
  if (!listed) items_.Insert(0, MakeShared<ObservableFilter>(filter));
}

void FilterViewModel::OnFilterRemoved(const domain::FilterPtr& filter) {
  RemoveRowWithId(items_, filter->Id());
}

bool FilterViewModel::AddAndSort(ObservableFilter& w) {
  try {
    // The priority is set before Add, so the stored filter carries it.
    w.SetPriority(NextPriority(repo_->GetFilterMaxPriority()));
    repo_->Add(w.Filter());
  } catch (...) {
    logger_->LogError(std::current_exception(), "Failed to add filter {name}", w.Filter()->Name());
    return false;
  }
  // The repository gives a stored filter its row id; a failed insert leaves 0.
  w.SetId(w.Filter()->Id());
  if (w.Id() == 0) {
    logger_->LogError("Failed to add filter {name}", w.Filter()->Name());
    return false;
  }
  return true;
}

void FilterViewModel::HandleConfirmAddClicked() {
  SetIsAdding(false);
  const FilterPtr w = to_add_;
  // The row is listed before the repository call, so an Added event for this filter finds it by
  // pointer and lists no second row.
  items_.Insert(0, w);
  if (!AddAndSort(*w)) {
    // Nothing was stored: no row for it, and the form back with what was typed.
    items_.Remove(w);
    SetIsAdding(true);
    return;
  }
  // A fresh form follows only a successful add. On failure the typed form is kept.
  SetToAdd(MakeShared<ObservableFilter>(domain::Filter::New()));
}

void FilterViewModel::HandleDeleteClicked() {
  const auto row = selection_;
  // Checked before the removal, so a selection that was not listed is left alone.
  const bool listed = items_.IndexOf(row) >= 0;
  // `row` is null when nothing is selected. The name argument is evaluated before the call, so it
  // needs its own guard.
  RemoveRowOrPutBack(
      items_, row, [&] { return repo_->Remove(row->Filter()); }, *logger_,
      "Failed to remove filter {name}", row ? row->Filter()->Name() : std::string());
  // A deleted row is no longer selected; a row put back after a failed removal still is.
  if (listed && items_.IndexOf(row) < 0) SetSelection(nullptr);
}

void FilterViewModel::HandlePromoteClicked() {
  // Passing `i > 0` rules out both the top row and a selection that is not listed (-1).
  const int i = items_.IndexOf(selection_);
  if (i > 0) SwapItems(i, i - 1);
}

void FilterViewModel::HandleDemoteClicked() { MoveDown(items_.IndexOf(selection_)); }

void FilterViewModel::MoveDown(int i) {
  // With 3 rows, i = 2 is the last row and nothing moves. i = -1 (not listed) is excluded too.
  if (i >= 0 && i < items_.Count() - 1) SwapItems(i, i + 1);
}

// Ends with the row now at `b` selected, which is the moved row. For example, promoting index 3
// calls SwapItems(3, 2) and selects index 2.
void FilterViewModel::SwapItems(int a, int b) {
  SwapRowsHoldingFlags([&] { SwapRows(items_, a, b); });
  // The moved row usually is the selection already: its flags are for its old place.
  if (!SetSelection(items_.At(b))) OnSelectionChanged();
}

bool FilterViewModel::SetSelection(FilterPtr value) {
  static const QString kName = QStringLiteral("Selection");
  return SetProperty(
      selection_, std::move(value), kName,
      [this] {
        // A new selection usually has a new index as well, so both signals go out.
        emit SelectionChanged();
        emit SelectionIndexChanged();
      },
      [this] { OnSelectionChanged(); });
}

void FilterViewModel::SetSelectionObject(ObservableFilter* row) {
  if (row == nullptr) {
    SetSelection(nullptr);
  } else if (FilterPtr listed = items_.Find(row)) {
    SetSelection(std::move(listed));
  }
}

void FilterViewModel::OnSelectionChanged() {
  // A selection that is not listed counts as none: priority nullopt and HaveSelection false.
  const FilterPtr listed = items_.IndexOf(selection_) >= 0 ? selection_ : nullptr;
  // First and last are decided by comparing priorities, not positions. For example, with rows of
  // priority 5, 4 and 3, selecting the 5 row makes SelectionIsFirst true.
  SetSelectionFlags(listed != nullptr, PriorityOf(listed), PriorityOf(items_.First()),
                    PriorityOf(items_.Last()));
}

void FilterViewModel::SetToAdd(FilterPtr value) {
  static const QString kName = QStringLiteral("ToAdd");
  // Only a different form object emits ToAddChanged.
  SetProperty(to_add_, std::move(value), kName, [this] { emit ToAddChanged(); });
}

}  // namespace quillbend::ui
