// The registry seam: a tree of keys under the hives HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE,
// and HKEY_CLASSES_ROOT as the merged view of their two "SOFTWARE\Classes" keys (the user's
// entries win). Key paths use '\' between names. Key and value names compare ignoring case (simple
// case mapping) and keep the case they were created with; a key lists its values in the order they
// were first set. The empty value name is the key's default value.
//
// A key object is a handle on a path: every call looks the path up afresh, so a handle on a key
// that has since been deleted reads as empty and fails to write. Handles may be used from any
// thread. Backends: MemoryRegistry (tests), FileRegistry (a file in the data folder),
// CompositeRegistry (a writable store with a read-only view merged into HKEY_LOCAL_MACHINE).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "application/logging/logger.h"

namespace quillbend::infrastructure {

enum class RegistryHive { CurrentUser, LocalMachine, ClassesRoot };

// "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE" or "HKEY_CLASSES_ROOT".
std::string_view HiveName(RegistryHive hive);

enum class RegistryValueKind { String, ExpandString, DWord };

struct RegistryValue {
  RegistryValueKind kind = RegistryValueKind::String;
  std::string text;          // String and ExpandString
  std::uint32_t number = 0;  // DWord

  static RegistryValue String(std::string text);
  static RegistryValue ExpandString(std::string text);
  static RegistryValue DWord(std::uint32_t number);

  bool IsText() const {
    return kind == RegistryValueKind::String || kind == RegistryValueKind::ExpandString;
  }
  // The text, or a DWORD's decimal digits.
  std::string ToText() const;
  bool operator==(const RegistryValue&) const = default;
};

// Raised by the registry itself: writing through a read-only key, writing to a deleted key,
// deleting what does not exist (when asked to), a store that cannot be read or written.
class RegistryError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class IRegistryKey {
 public:
  IRegistryKey() = default;
  IRegistryKey(const IRegistryKey&) = delete;
  IRegistryKey& operator=(const IRegistryKey&) = delete;
  virtual ~IRegistryKey() = default;

  // The full name: the hive's name, then the path as it was given when opening
  // ("HKEY_CURRENT_USER\SOFTWARE\RegisteredApplications").
  virtual std::string Name() const = 0;
  virtual bool IsWritable() const = 0;

  // The sub-key at `path` (one or more names), or null when it does not exist.
  virtual std::unique_ptr<IRegistryKey> OpenSubKey(std::string_view path,
                                                   bool writable = false) = 0;
  // Opens `path`, creating every missing key on the way; the result is writable. Throws when
  // this key is read-only or the store cannot be written.
  virtual std::unique_ptr<IRegistryKey> CreateSubKey(std::string_view path) = 0;
  virtual std::vector<std::string> GetSubKeyNames() = 0;

  // Value names in their order; the default value, when set, appears as "".
  virtual std::vector<std::string> GetValueNames() = 0;
  // The value, or nothing when it is not set. ExpandString values come back with their
  // %NAME% references replaced from the environment (unknown ones stay as written).
  virtual std::optional<RegistryValue> GetValue(std::string_view name) = 0;
  // Sets or replaces a value; a replaced value keeps its place and its name's case.
  virtual void SetValue(std::string_view name, const RegistryValue& value) = 0;
  virtual void DeleteValue(std::string_view name, bool throw_on_missing = true) = 0;
  // Deletes the sub-key at `path` with everything below it.
  virtual void DeleteSubKeyTree(std::string_view path, bool throw_on_missing = true) = 0;
};

class IRegistry {
 public:
  IRegistry() = default;
  IRegistry(const IRegistry&) = delete;
  IRegistry& operator=(const IRegistry&) = delete;
  virtual ~IRegistry() = default;

  // The hive's root key, writable where the backend allows writing.
  virtual std::unique_ptr<IRegistryKey> OpenBaseKey(RegistryHive hive) = 0;
};

// The registry the program uses on this platform (defined in the platform's folder). `logger`
// (may be null) hears of trouble the registry mends by itself, such as a damaged store file.
std::unique_ptr<IRegistry> CreatePlatformRegistry(
    std::shared_ptr<application::ILogger> logger = nullptr);

}  // namespace quillbend::infrastructure
