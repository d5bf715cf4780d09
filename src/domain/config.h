// One stored setting: a row of the "Config" table.
#pragma once

#include <string>

namespace quillbend::domain {

struct Config {
  std::string Id;
  std::string Value;
  std::string Type;  // "bool", "int", "long", "float", "double", "decimal", "datetime", "string"

  bool operator==(const Config&) const = default;
  // "Config { Id = x, Value = y, Type = z }"
  std::string ToString() const {
    return "Config { Id = " + Id + ", Value = " + Value + ", Type = " + Type + " }";
  }
};

}  // namespace quillbend::domain
