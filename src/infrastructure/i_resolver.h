// Resolves the roots of a composition by type: Get<ILaunchesUrls>() gives what the composition
// builds for that root. Which types are roots, and which results are shared, is the
// composition's business. Callable from any thread.
#pragma once

#include <memory>
#include <typeindex>
#include <typeinfo>

namespace quillbend::infrastructure {

class IResolver {
 public:
  virtual ~IResolver() = default;

  // The root of type T. Throws std::logic_error for a type that is not a root.
  template <typename T>
  std::shared_ptr<T> Get() {
    return std::static_pointer_cast<T>(GetRoot(typeid(T)));
  }

 protected:
  // The root of `type`, pointing at a T for type == typeid(T).
  virtual std::shared_ptr<void> GetRoot(std::type_index type) = 0;
};

}  // namespace quillbend::infrastructure
