// Writes edited list rows to storage off the GUI thread, one pending write per row.
//
// Write takes a copy of the row's current state on the calling (GUI) thread, so the worker
// never reads an object the GUI thread is changing. While a row's write runs, further edits
// only replace its pending copy: each row's writes run one after another, the last one stores
// its latest state, and a burst of edits costs at most two writes. Rows are keyed by their
// stored id. Callable from any thread; the store function runs on the thread pool and must not
// throw.
#pragma once

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <utility>

#include "application/services/threads.h"

namespace quillbend::ui {

template <typename Row>
class RowWriter {
 public:
  using Store = std::function<void(const std::shared_ptr<Row>&)>;

  explicit RowWriter(Store store) : state_(std::make_shared<State>(std::move(store))) {}
  RowWriter(const RowWriter&) = delete;
  RowWriter& operator=(const RowWriter&) = delete;

  void Write(int id, const Row& row) {
    auto copy = std::make_shared<Row>(row);
    std::lock_guard lock(state_->mutex);
    state_->pending[id] = std::move(copy);
    if (!state_->running.insert(id).second) return;  // the running writer takes it
    application::ThreadPool::Post([state = state_, id] { state->Drain(id); });
  }

  // Returns once every write asked for so far has been stored.
  void WaitForPendingWrites() {
    std::unique_lock lock(state_->mutex);
    state_->idle.wait(lock, [this] { return state_->running.empty(); });
  }

 private:
  struct State {
    explicit State(Store s) : store(std::move(s)) {}
    void Drain(int id) {
      std::unique_lock lock(mutex);
      for (auto it = pending.find(id); it != pending.end(); it = pending.find(id)) {
        std::shared_ptr<Row> row = std::move(it->second);
        pending.erase(it);
        lock.unlock();
        store(row);
        lock.lock();
      }
      running.erase(id);
      if (running.empty()) idle.notify_all();
    }

    Store store;
    std::mutex mutex;
    std::condition_variable idle;
    std::map<int, std::shared_ptr<Row>> pending;
    std::set<int> running;  // rows whose writer is queued or storing
  };
  std::shared_ptr<State> state_;  // shared with queued writers, which may outlive the writer
};

}  // namespace quillbend::ui
