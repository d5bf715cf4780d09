// A typed, observable settings value: one row of the settings table seen as a T. Observers
// attach to its PropertyChanged notification ("Value"), which is raised on the main thread.
#pragma once

#include "domain/has_properties.h"

namespace quillbend::application {

// What SetAsync did to the stored row.
enum class ConfigSetResult : int {
  Added = 0,      // no row existed; one was written
  Updated = 1,    // a different row existed and was replaced
  Unchanged = 2,  // the stored row already held the value; nothing was written
};

template <typename T>
class IConfig : public domain::HasProperties {
 public:
  // The cached value; never touches the database.
  virtual T Value() const = 0;
  // Reads the stored row (keeping the cached value when there is none), caches and returns it.
  // Throws the store's errors and domain::ConfigConversionError for a row that does not parse.
  virtual T GetAsync() = 0;
  // Caches `value` and stores it. When storing fails the previous value is restored and the
  // error is thrown.
  virtual ConfigSetResult SetAsync(T value) = 0;
};

}  // namespace quillbend::application
