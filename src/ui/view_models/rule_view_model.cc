/*
 * Implements the rules tab on top of ListEditorBase. A load takes a ticket from RefillOrder, reads
 * browsers, rules and profiles on the calling thread, then hands them to Refill on the GUI thread
 * through Main::Invoke, where only an admitted ticket and a still-living target refill. Refill
 * wraps each rule as an ObservableRule carrying the current choices and orders the rows by
 * priority. Edits of stored rows go through the RowWriter; new rules get NextPriority of the
 * stored maximum; promote and demote swap neighbouring rows and then recompute the selection's
 * flags.
 */
#include "ui/view_models/rule_view_model.h"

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

namespace {

// Used both to find the row a match names and to fill the {pattern} of log messages.
std::string PatternOf(const ObservableRule& rule) { return rule.Rule()->Pattern(); }

}  // namespace

// The add form and the selection both start as fresh, unstored rules.
RuleViewModel::RuleViewModel(std::shared_ptr<application::IRepo> repo,
                             std::shared_ptr<application::IEventService> events,
                             std::shared_ptr<application::ILogger> logger, QObject* parent)
    : ListEditorBase(std::move(repo), std::move(events), std::move(logger), parent),
      selection_(MakeShared<ObservableRule>(domain::Rule::New())),
      to_add_(MakeShared<ObservableRule>(domain::Rule::New())),
      writer_(UpdateOrLogError<domain::Rule>("Failed to save rule {pattern}",
                                             [](const domain::Rule& r) { return r.Pattern(); })),
      event_loads_(
          std::make_shared<CoalescedLoad>([repo = repo_, target = QPointer<RuleViewModel>(this),
                                           order = refills_] { Load(repo, target, order); },
                                          [logger = logger_](std::exception_ptr error) {
                                            logger->LogError(error, "Failed to load the rules");
                                          })) {}

// Drops the subscriptions made in WireEvents before the members their handlers reach are
// destroyed.
RuleViewModel::~RuleViewModel() { DisposeSubscriptions(); }

void RuleViewModel::WireEvents() {
  ConnectRows(items_, this, [this](ObservableRule* row) { HandleItemChanged(row); });
  // While SwapItems holds the flags, it recomputes them itself once the swap is done.
  OnRowsMoved(items_, this, [this] {
    emit SelectionIndexChanged();
    if (!HoldingFlags()) UpdateSelectionFlags();
  });

  // All six browser and profile events share one request, so a burst of them is merged by
  // CoalescedLoad.
  auto load = [loads = event_loads_] { loads->Request(); };
  Keep(events_->Subscribe<events::BrowserEvent::Added>(load));
  Keep(events_->Subscribe<events::BrowserEvent::Removed>(load));
  Keep(events_->Subscribe<events::BrowserEvent::Updated>(load));
  Keep(events_->Subscribe<events::ProfileEvent::Added>(load));
  Keep(events_->Subscribe<events::ProfileEvent::Removed>(load));
  Keep(events_->Subscribe<events::ProfileEvent::Updated>(load));
  SubscribeOnMain<events::LaunchMatchEvent::Created>(
      [this](const events::LaunchMatchEvent::Created& e) { OnMatch(e.Match); });
  SubscribeOnMain<events::RuleEvent::Added>(
      [this](const events::RuleEvent::Added& e) { OnRuleAdded(e.Rule); });
  SubscribeOnMain<events::RuleEvent::Removed>(
      [this](const events::RuleEvent::Removed& e) { OnRuleRemoved(e.Rule); });
  Keep(LoadOnReady(*events_, this,
                   [repo = repo_, target = QPointer<RuleViewModel>(this), order = refills_] {
                     Load(repo, target, order);
                   }));
}

// Runs the read on the calling thread; LoadOnReady and the event loads use the same static Load.
void RuleViewModel::LoadAsync() { Load(repo_, this, refills_); }

void RuleViewModel::Load(const std::shared_ptr<application::IRepo>& repo,
                         const QPointer<RuleViewModel>& target,
                         const std::shared_ptr<RefillOrder>& order) {
  // The ticket is taken before the reads, so Admit can refuse this result when a read begun later
  // has already been shown.
  const std::uint64_t ticket = order->Begin();
  auto browsers = repo->GetBrowsers();
  auto rules = repo->GetRules();
  auto profiles = repo->GetProfiles();
  // Capturing the locals by reference relies on Invoke running the lambda before it returns.
  Main::Invoke([&] {
    if (target && order->Admit(ticket)) {
      target->Refill(std::move(browsers), rules, std::move(profiles));
    }
  });
}

void RuleViewModel::Refill(std::vector<domain::BrowserPtr> browsers,
                           const std::vector<domain::RulePtr>& rules,
                           std::vector<domain::ProfilePtr> profiles) {
  browser_choices_ = std::move(browsers);
  profile_choices_ = std::move(profiles);
  std::vector<RulePtr> rows;
  rows.reserve(rules.size());
  for (const auto& rule : rules) rows.push_back(Wrap(rule));
  // Highest priority first; stable, so equal priorities keep the repository's order, e.g.
  // priorities 5, 10, 5 become 10, 5, 5 with the two 5s in read order.
  std::stable_sort(rows.begin(), rows.end(), [](const RulePtr& a, const RulePtr& b) {
    return a->Priority() > b->Priority();
  });
  // What the user is typing stays; only the choices are new.
  to_add_->WithBrowserChoices(browser_choices_).WithProfileChoices(profile_choices_);
  // Replaces every row, so the old selection is no longer listed.
  items_.Reset(rows);
}

RuleViewModel::RulePtr RuleViewModel::Wrap(const domain::RulePtr& rule) const {
  auto row = MakeShared<ObservableRule>(rule);
  row->WithBrowserChoices(browser_choices_).WithProfileChoices(profile_choices_);
  return row;
}

// Id 0 marks a rule that was never stored, such as the add form's; the writer is keyed by id, so a
// burst of edits to one row is merged.
void RuleViewModel::HandleItemChanged(ObservableRule* sender) {
  // Written also when not valid, so that the list never shows what is not stored.
  if (sender->Id() == 0) return;
  writer_.Write(sender->Id(), *sender->Rule());
}

// Compares the object and the nonzero id only, never the pattern, so a new rule whose pattern
// another row already has is still listed.
void RuleViewModel::OnRuleAdded(const domain::RulePtr& rule) {
  const bool listed = items_.FindIf([&](const ObservableRule& row) {
    return row.Rule() == rule || (rule->Id() != 0 && row.Id() == rule->Id());
  }) != nullptr;
  // Goes to the top, where its priority of max + 1 places it.
  if (!listed) items_.Insert(0, Wrap(rule));
}

void RuleViewModel::OnRuleRemoved(const domain::RulePtr& rule) {
  RemoveRowWithId(items_, rule->Id());
}

void RuleViewModel::OnMatch(const domain::LaunchMatch& match) {
  // A match without a rule looks for an empty pattern; when no row matches, a fresh rule that is
  // not listed is selected, so no move or delete flags are set.
  const std::string pattern = match.Rule ? match.Rule->Pattern() : std::string();
  auto row = items_.FindIf([&](const ObservableRule& r) { return PatternOf(r) == pattern; });
  SetSelection(row ? row : MakeShared<ObservableRule>(domain::Rule::New()));
}

bool RuleViewModel::AddAndSort(ObservableRule& w) {
  bool ok = false;
  try {
    // The maximum 7 gives 8; a table holding only the catch-all rule gives 1. Set before Add so
    // the stored rule carries it; the row is not inserted into items_ here.
    w.SetPriority(NextPriority(repo_->GetRuleMaxPriority()));
    ok = repo_->Add(w.Rule());
  } catch (...) {
    logger_->LogError(std::current_exception(), "Failed to add rule {pattern}", PatternOf(w));
    return false;
  }
  if (!ok) {
    logger_->LogError("Failed to add rule {pattern}", PatternOf(w));
    return false;
  }
  w.SetId(w.Rule()->Id());
  return true;
}

void RuleViewModel::HandleConfirmAddClicked() {
  // Closed first and reopened only on failure, which keeps to_add_ with what was typed.
  SetIsAdding(false);
  if (!AddAndSort(*to_add_)) {
    // Nothing was stored: give the user back what they typed.
    SetIsAdding(true);
    return;
  }
  // The next form is wrapped so it carries the current browser and profile choices.
  SetToAdd(Wrap(domain::Rule::New()));
}

void RuleViewModel::HandleDeleteClicked() {
  // Held in a local so the row compared after the removal is the one removed, whatever selection_
  // becomes meanwhile.
  const auto row = selection_;
  const bool listed = items_.IndexOf(row) >= 0;
  RemoveRowOrPutBack(
      items_, row, [&] { return repo_->Remove(row->Rule()); }, *logger_,
      "Failed to remove rule {pattern}", row ? PatternOf(*row) : std::string());
  // A deleted row is no longer selected; a row put back after a failed removal still is.
  if (listed && items_.IndexOf(row) < 0) SetSelection(nullptr);
}

void RuleViewModel::HandlePromoteClicked() {
  // -1 (not listed) and 0 (already top) both leave the list alone.
  const int i = items_.IndexOf(selection_);
  if (i > 0) SwapItems(i, i - 1);
}

void RuleViewModel::HandleDemoteClicked() { MoveDown(items_.IndexOf(selection_)); }

void RuleViewModel::MoveDown(int i) {
  if (i < 0) return;
  if (i < items_.Count() - 1) SwapItems(i, i + 1);
}

void RuleViewModel::SwapItems(int a, int b) {
  // A catch-all row neither moves nor lets a neighbour swap past it, so it stays below every other
  // rule.
  constexpr int kCatchAllPriority = std::numeric_limits<int>::min();
  if (items_.At(a)->Priority() == kCatchAllPriority ||
      items_.At(b)->Priority() == kCatchAllPriority) {
    return;
  }
  // Holding the flags stops the rows-moved handler from computing them for the half-finished swap.
  SwapRowsHoldingFlags([&] { SwapRows(items_, a, b); });
  // The moved row usually is the selection already: its flags are for its old place.
  if (!SetSelection(items_.At(b))) UpdateSelectionFlags();
}

// With four rows this is row 2, the one above the last; a single row is its own answer.
RuleViewModel::RulePtr RuleViewModel::LastMovableRule() const {
  const int count = items_.Count();
  if (count >= 2) return items_.At(count - 2);
  if (count == 1) return items_.At(0);
  return nullptr;
}

bool RuleViewModel::SetSelection(RulePtr value) {
  static const QString kName = QStringLiteral("Selection");
  // SetProperty answers whether the value changed; the first callback sends the notifications, the
  // second recomputes the flags.
  return SetProperty(
      selection_, std::move(value), kName,
      [this] {
        emit SelectionChanged();
        emit SelectionIndexChanged();
      },
      [this] { OnSelectionChanged(); });
}

void RuleViewModel::SetSelectionObject(ObservableRule* row) {
  if (row == nullptr) {
    SetSelection(nullptr);
  } else if (RulePtr listed = items_.Find(row)) {
    SetSelection(std::move(listed));
  }
}

void RuleViewModel::OnSelectionChanged() {
  static const QString kCatchAll = QStringLiteral("IsSelectionCatchAll");
  UpdateSelectionFlags();
  emit IsSelectionCatchAllChanged();
  // The catch-all flag is announced both by its own signal and by name through PropertyChanged.
  emit PropertyChanged(kCatchAll);
}

void RuleViewModel::UpdateSelectionFlags() {
  // A selection not in the list, such as OnMatch's fresh rule, is treated as no selection.
  const RulePtr listed = items_.IndexOf(selection_) >= 0 ? selection_ : nullptr;
  SetSelectionFlags(listed != nullptr, PriorityOf(listed), PriorityOf(items_.First()),
                    PriorityOf(LastMovableRule()));
}

void RuleViewModel::SetToAdd(RulePtr value) {
  static const QString kName = QStringLiteral("ToAdd");
  SetProperty(to_add_, std::move(value), kName, [this] { emit ToAddChanged(); });
}

}  // namespace quillbend::ui
