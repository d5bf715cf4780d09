// The rules tab: the rules by priority (highest first) as editable rows, the selection with its
// move and delete flags, the add form and the commands.
//
// It loads browsers, rules and profiles from the repository when the database is ready and
// after browser or profile events (a burst of them costs one or two loads, see CoalescedLoad,
// and the list ends as the last event's load would leave it), lists a rule the repository announces
// as added (once, even when another row has the same pattern), drops one announced as removed,
// selects the rule of every published match, and writes every edit of a stored row back, valid or
// not, so that the list shows what is stored. The add form keeps what was typed across loads; a
// failed add reopens it and a failed removal puts the row back, both logged as errors. A deleted
// row leaves nothing selected, and so does a load, which replaces every row.
//
// Threads: owned by the GUI thread; commands and Qt properties are for that thread only.
// Event handlers may run on any thread: what they change reaches the list on the GUI thread
// through Threads::Main. A load reads the repository on the thread that asked for it (the
// thread pool for browser and profile events) and refills the list on the GUI thread before it
// returns; of loads that overlap, only a newer read than the one shown refills. Row writes run
// on the thread pool.
#pragma once

#include <QPointer>
#include <memory>
#include <vector>

#include "application/contracts/i_event_service.h"
#include "application/contracts/i_repo.h"
#include "application/logging/logger.h"
#include "domain/browser.h"
#include "ui/model/observable_list.h"
#include "ui/model/observable_rule.h"
#include "ui/view_models/coalesced_load.h"
#include "ui/view_models/list_editor_base.h"
#include "ui/view_models/row_writer.h"

namespace quillbend::ui {

// What the main view model holds the rules tab by.
class IRuleViewModel {
 public:
  virtual ~IRuleViewModel() = default;
};

class RuleViewModel : public ListEditorBase, public IRuleViewModel {
  Q_OBJECT
  Q_PROPERTY(quillbend::ui::ObservableListModel* Items READ ItemsModel CONSTANT)
  Q_PROPERTY(quillbend::ui::ObservableRule* Selection READ SelectionObject WRITE SetSelectionObject
                 NOTIFY SelectionChanged)
  // Where Selection stands in Items (-1: not listed); follows list changes too.
  Q_PROPERTY(int SelectionIndex READ SelectionIndex NOTIFY SelectionIndexChanged)
  Q_PROPERTY(quillbend::ui::ObservableRule* ToAdd READ ToAddObject NOTIFY ToAddChanged)
  Q_PROPERTY(bool IsSelectionCatchAll READ IsSelectionCatchAll NOTIFY IsSelectionCatchAllChanged)

 public:
  using RulePtr = std::shared_ptr<ObservableRule>;

  RuleViewModel(std::shared_ptr<application::IRepo> repo,
                std::shared_ptr<application::IEventService> events,
                std::shared_ptr<application::ILogger> logger, QObject* parent = nullptr);
  ~RuleViewModel() override;

  // Subscribes to the list's rows and the events; call once, right after construction.
  void WireEvents();
  // Reads browsers, rules and profiles, then refills the list on the GUI thread. A failing
  // read throws and leaves the list as it was.
  void LoadAsync();
  // Stores `w`'s rule at the top priority; true when stored (w's Id is then the new row's).
  bool AddAndSort(ObservableRule& w);
  // Waits for the row writes asked for so far (for example before the process ends).
  void WaitForPendingWrites() { writer_.WaitForPendingWrites(); }
  // True while a load asked for by browser or profile events is queued or under way.
  bool HasEventLoadPending() const { return !event_loads_->Idle(); }

  Q_INVOKABLE void HandleConfirmAddClicked();
  Q_INVOKABLE void HandleDeleteClicked();
  Q_INVOKABLE void HandlePromoteClicked();
  Q_INVOKABLE void HandleDemoteClicked();

  ObservableList<ObservableRule>& Items() { return items_; }
  ObservableListModel* ItemsModel() { return &items_; }
  const RulePtr& Selection() const { return selection_; }
  // Answers whether the selection changed.
  bool SetSelection(RulePtr value);
  ObservableRule* SelectionObject() const { return selection_.get(); }
  // Selects a listed row (or nothing for null); a row that is not listed is ignored.
  void SetSelectionObject(ObservableRule* row);
  int SelectionIndex() const { return items_.IndexOf(selection_); }
  const RulePtr& ToAdd() const { return to_add_; }
  ObservableRule* ToAddObject() const { return to_add_.get(); }
  const std::vector<domain::BrowserPtr>& BrowserChoices() const { return browser_choices_; }
  const std::vector<domain::ProfilePtr>& ProfileChoices() const { return profile_choices_; }
  bool IsSelectionCatchAll() const { return selection_ && selection_->IsCatchAll(); }

 signals:
  void SelectionChanged();
  void SelectionIndexChanged();
  void ToAddChanged();
  void IsSelectionCatchAllChanged();

 private:
  // Reads on the calling thread, refills `target` on the GUI thread unless it is gone by then.
  static void Load(const std::shared_ptr<application::IRepo>& repo,
                   const QPointer<RuleViewModel>& target,
                   const std::shared_ptr<RefillOrder>& order);
  RulePtr Wrap(const domain::RulePtr& rule) const;
  void Refill(std::vector<domain::BrowserPtr> browsers, const std::vector<domain::RulePtr>& rules,
              std::vector<domain::ProfilePtr> profiles);
  void HandleItemChanged(ObservableRule* sender);
  void OnRuleAdded(const domain::RulePtr& rule);
  void OnRuleRemoved(const domain::RulePtr& rule);
  void OnMatch(const domain::LaunchMatch& match);
  void OnSelectionChanged();
  // The move and delete flags from where the selection is listed (not listed: none).
  void UpdateSelectionFlags();
  RulePtr LastMovableRule() const;
  void SwapItems(int a, int b);
  void MoveDown(int i);
  void SetToAdd(RulePtr value);

  ObservableList<ObservableRule> items_;
  RulePtr selection_;
  RulePtr to_add_;
  std::vector<domain::BrowserPtr> browser_choices_;
  std::vector<domain::ProfilePtr> profile_choices_;
  RowWriter<domain::Rule> writer_;
  std::shared_ptr<RefillOrder> refills_ = std::make_shared<RefillOrder>();
  std::shared_ptr<CoalescedLoad> event_loads_;
};

}  // namespace quillbend::ui
