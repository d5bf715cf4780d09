// The registry operations the native-messaging manifests need on Windows.
#pragma once

#include <string>

namespace quillbend::application {

class ICurrentUserKeys {
 public:
  virtual ~ICurrentUserKeys() = default;
  // Creates (or opens) `key_path` under HKEY_CURRENT_USER and sets its default value to the
  // string `value`. Throws when the key cannot be created or written.
  virtual void SetDefaultValue(const std::string& key_path, const std::string& value) = 0;
  // Deletes `key_path` under HKEY_CURRENT_USER with its sub-keys; false when it was not there.
  // Throws when it cannot be deleted.
  virtual bool DeleteKey(const std::string& key_path) = 0;
};

}  // namespace quillbend::application
