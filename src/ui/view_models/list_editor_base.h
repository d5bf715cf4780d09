// What the rules and filters tabs share: the add form's open state with its two commands, the
// selection's three flags that enable the move and delete buttons, and their wiring to storage
// and the event bus: the repository, the event subscriptions, and the store of a row writer.
//
// The flags follow the list as well as the selection: a selection that is not listed (a
// reload replaced its row, another program removed it) counts as none, since no row is marked
// for the buttons to act on.
//
// Owned by the GUI thread; not thread-safe, except where a member says otherwise.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "application/contracts/i_event_service.h"
#include "application/contracts/i_repo.h"
#include "application/logging/logger.h"
#include "application/services/threads.h"
#include "ui/view_models/row_writer.h"
#include "ui/view_models/view_model_base.h"

namespace quillbend::ui {

class ListEditorBase : public ViewModelBase {
  Q_OBJECT
  Q_PROPERTY(bool HaveSelection READ HaveSelection NOTIFY HaveSelectionChanged)
  Q_PROPERTY(bool SelectionIsFirst READ SelectionIsFirst NOTIFY SelectionIsFirstChanged)
  Q_PROPERTY(bool SelectionIsLast READ SelectionIsLast NOTIFY SelectionIsLastChanged)
  Q_PROPERTY(bool IsAdding READ IsAdding NOTIFY IsAddingChanged)

 public:
  ListEditorBase(std::shared_ptr<application::IRepo> repo,
                 std::shared_ptr<application::IEventService> events,
                 std::shared_ptr<application::ILogger> logger, QObject* parent)
      : ViewModelBase(parent),
        repo_(std::move(repo)),
        events_(std::move(events)),
        logger_(std::move(logger)) {}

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
  // Ends every subscription. The derived view model calls it first in its destructor, so that
  // no handler reaches it while its members go.
  void DisposeSubscriptions() {
    for (auto& s : subscriptions_) s.Dispose();
  }
  // Keeps `subscription` until DisposeSubscriptions.
  void Keep(application::Subscriber subscription) {
    subscriptions_.push_back(std::move(subscription));
  }
  // Subscribes `handler(event)` to events of type E; it runs on the GUI thread through
  // Threads::Main::Invoke, whichever thread publishes.
  template <typename E, typename Handler>
  void SubscribeOnMain(Handler handler) {
    Keep(events_->Subscribe<E>(std::function<void(const E&)>(
        [handler](const E& e) { application::Threads::Main::Invoke([&] { handler(e); }); })));
  }
  // A row writer's store: IRepo::Update of the row on the pool; a failure is logged as an
  // error by `message`, with `name(row)` for its one placeholder.
  template <typename Row, typename Name>
  typename RowWriter<Row>::Store UpdateOrLogError(std::string_view message, Name name) const {
    return [repo = repo_, logger = logger_, message = std::string(message),
            name](const std::shared_ptr<Row>& row) {
      try {
        repo->Update(row);
      } catch (...) {
        logger->LogError(std::current_exception(), message, name(*row));
      }
    };
  }

  // HaveSelection = `have`; the selection is first (last) when its priority equals that of
  // `first` (`last`). Priorities compare as optionals: two absent ones are equal.
  void SetSelectionFlags(bool have, std::optional<int> priority, std::optional<int> first,
                         std::optional<int> last);
  void SetIsAdding(bool value);

  // Runs `swap`, which exchanges two rows in two steps. In between, the selected row is briefly
  // not listed; the flags are not worked out from that state (the buttons would go off for a
  // moment and lose the keyboard), but once, by the caller, after the swap.
  template <typename Swap>
  void SwapRowsHoldingFlags(Swap swap) {
    ++holding_flags_;
    try {
      swap();
    } catch (...) {
      --holding_flags_;
      throw;
    }
    --holding_flags_;
  }
  // Whether a change of the rows is a step of SwapRowsHoldingFlags.
  bool HoldingFlags() const { return holding_flags_ > 0; }

  const std::shared_ptr<application::IRepo> repo_;
  const std::shared_ptr<application::IEventService> events_;
  const std::shared_ptr<application::ILogger> logger_;

 private:
  std::vector<application::Subscriber> subscriptions_;
  bool have_selection_ = false;
  bool selection_is_first_ = false;
  bool selection_is_last_ = false;
  bool is_adding_ = false;
  int holding_flags_ = 0;
};

}  // namespace quillbend::ui
