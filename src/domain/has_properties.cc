/*
 * Keeps the handler list copy-on-write. Adding or removing builds a new list under the mutex and
 * swaps it in. A notification copies only the shared pointer under the lock and then calls the
 * handlers from that snapshot.
 */
#include "domain/has_properties.h"

#include <algorithm>

namespace quillbend::domain {

HasProperties::HandlerId HasProperties::AddPropertyChanged(PropertyChangedHandler handler) {
  std::lock_guard lock(mutex_);
  auto list =
      handlers_ ? std::make_shared<HandlerList>(*handlers_) : std::make_shared<HandlerList>();
  const HandlerId id = next_id_++;
  list->emplace_back(id, std::move(handler));
  handlers_ = std::move(list);
  return id;
}

bool HasProperties::RemovePropertyChanged(HandlerId id) {
  std::lock_guard lock(mutex_);
  if (!handlers_) return false;
  auto list = std::make_shared<HandlerList>(*handlers_);
  const auto it = std::find_if(list->begin(), list->end(),
                               [id](const auto& entry) { return entry.first == id; });
  if (it == list->end()) return false;
  list->erase(it);
  // An emptied list is stored as null, so OnPropertyChanged returns early.
  handlers_ = list->empty() ? nullptr : std::move(list);
  return true;
}

void HasProperties::OnPropertyChanged(std::string_view name) {
  std::shared_ptr<const HandlerList> snapshot;
  {
    std::lock_guard lock(mutex_);
    snapshot = handlers_;
  }
  if (!snapshot) return;
  // The name is copied once, because handlers take a const std::string reference.
  const std::string property(name);
  for (const auto& [id, handler] : *snapshot) handler(*this, property);
}

}  // namespace quillbend::domain
