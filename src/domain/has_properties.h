// Base of objects that announce changes of their properties (the typed settings values and
// the window's models). Handlers may be added, removed and notified from any thread; a
// notification calls the handlers attached when it started, in the order they were added,
// on the notifying thread, and outside any lock, so a handler may add or remove handlers.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace quillbend::domain {

class HasProperties {
 public:
  // Receives the object that changed and the name of the property.
  using PropertyChangedHandler =
      std::function<void(HasProperties& sender, const std::string& name)>;
  using HandlerId = std::uint64_t;

  HasProperties() = default;
  virtual ~HasProperties() = default;
  HasProperties(const HasProperties&) = delete;
  HasProperties& operator=(const HasProperties&) = delete;

  // Attaches a PropertyChanged handler; the id detaches it again.
  HandlerId AddPropertyChanged(PropertyChangedHandler handler);
  // False when no handler has that id (already removed).
  bool RemovePropertyChanged(HandlerId id);

  // Calls every PropertyChanged handler with this object and `name`; nothing when none is
  // attached.
  void OnPropertyChanged(std::string_view name);

 private:
  using HandlerList = std::vector<std::pair<HandlerId, PropertyChangedHandler>>;
  std::mutex mutex_;
  std::shared_ptr<const HandlerList> handlers_;
  HandlerId next_id_ = 1;
};

}  // namespace quillbend::domain
