/*
 * Implements Win32Registry with the Win32 registry API. A RegistryKey holds only a predefined root
 * HKEY and a wide path below it, never an open handle: each operation opens the key anew into a
 * Win32Key, which closes it at scope end, so each call sees the key as it is right now, deletions
 * made elsewhere included. Writing operations first check the writable_ flag, then open with
 * KEY_READ | KEY_WRITE, and failures become RegistryError through Fail. OpenBaseKey hands out the
 * hive roots, or sandbox keys below HKEY_CURRENT_USER, and builds HKEY_CLASSES_ROOT by merging the
 * two.
 */
#include "infrastructure/registry/windows/win32_registry.h"

#include <windows.h>

#include <cstring>
#include <vector>

#include "domain/windows/wide.h"
#include "infrastructure/registry/registry_store.h"

namespace quillbend::infrastructure {
namespace {

using domain::Narrow;
using domain::Wide;

// The message carries the numeric LSTATUS for diagnosis.
[[noreturn]] void Fail(const std::string& what, LSTATUS status) {
  throw RegistryError(what + " failed with error " + std::to_string(status));
}

// Owns one handle and closes it once; out() lets Win32 calls fill it in, and copying is deleted so
// the handle cannot be closed twice.
class Win32Key {
 public:
  Win32Key() = default;
  ~Win32Key() {
    if (key_ != nullptr) RegCloseKey(key_);
  }
  Win32Key(const Win32Key&) = delete;
  Win32Key& operator=(const Win32Key&) = delete;
  HKEY* out() { return &key_; }
  HKEY get() const { return key_; }

 private:
  HKEY key_ = nullptr;
};

// Joins with one backslash and no leading or trailing one: base L"Software" and path "A" give
// L"Software\A"; an empty base, the hive itself, gives the path alone.
std::wstring Join(const std::wstring& base, std::string_view path) {
  std::wstring wide = Wide(path);
  if (base.empty()) return wide;
  if (wide.empty()) return base;
  return base + L"\\" + wide;
}

class RegistryKey : public IRegistryKey {
 public:
  RegistryKey(HKEY root, std::wstring path, std::string name, bool writable)
      : root_(root), path_(std::move(path)), name_(std::move(name)), writable_(writable) {}

  std::string Name() const override { return name_; }
  bool IsWritable() const override { return writable_; }

  // The open only checks that the key exists; the handle closes on return and the new key records
  // the path and the asked-for writable flag.
  std::unique_ptr<IRegistryKey> OpenSubKey(std::string_view path, bool writable) override {
    std::wstring full = Join(path_, path);
    Win32Key key;
    if (RegOpenKeyExW(root_, full.c_str(), 0, KEY_READ, key.out()) != ERROR_SUCCESS) {
      return nullptr;
    }
    return std::make_unique<RegistryKey>(root_, std::move(full), SubName(path), writable);
  }

  std::unique_ptr<IRegistryKey> CreateSubKey(std::string_view path) override {
    RequireWritable();
    // A deleted key is not brought back by creating below it.
    Win32Key self;
    if (!path_.empty() &&
        RegOpenKeyExW(root_, path_.c_str(), 0, KEY_READ, self.out()) != ERROR_SUCCESS) {
      throw RegistryError("The key " + name_ + " was deleted");
    }
    std::wstring full = Join(path_, path);
    Win32Key key;
    const LSTATUS status = RegCreateKeyExW(root_, full.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_READ | KEY_WRITE, nullptr, key.out(), nullptr);
    if (status != ERROR_SUCCESS) Fail("Creating " + SubName(path), status);
    // A key obtained by creating is always writable.
    return std::make_unique<RegistryKey>(root_, std::move(full), SubName(path), true);
  }

  std::vector<std::string> GetSubKeyNames() override {
    return EnumerateNames([](HKEY key, DWORD i, wchar_t* name, DWORD* length) {
      return RegEnumKeyExW(key, i, name, length, nullptr, nullptr, nullptr, nullptr);
    });
  }

  std::vector<std::string> GetValueNames() override {
    return EnumerateNames([](HKEY key, DWORD i, wchar_t* name, DWORD* length) {
      return RegEnumValueW(key, i, name, length, nullptr, nullptr, nullptr, nullptr);
    });
  }

  std::optional<RegistryValue> GetValue(std::string_view name) override {
    Win32Key key;
    if (!Open(KEY_READ, key)) return std::nullopt;
    const std::wstring wide = Wide(name);
    DWORD type = 0;
    // First query with no buffer to learn the type and the size in bytes.
    DWORD size = 0;
    if (RegQueryValueExW(key.get(), wide.c_str(), nullptr, &type, nullptr, &size) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    // The zero-filled room for two extra wide characters leaves zeros after text stored without a
    // terminator.
    std::vector<BYTE> data(size + 2 * sizeof(wchar_t));
    // `size` goes in as the buffer's capacity and comes back as the bytes written.
    size = static_cast<DWORD>(data.size());
    if (RegQueryValueExW(key.get(), wide.c_str(), nullptr, &type, data.data(), &size) !=
        ERROR_SUCCESS) {
      return std::nullopt;
    }
    // REG_DWORD data shorter than four bytes, and every type other than DWORD and the two string
    // kinds, give nothing.
    if (type == REG_DWORD && size >= sizeof(DWORD)) {
      DWORD number = 0;
      std::memcpy(&number, data.data(), sizeof number);
      return RegistryValue::DWord(number);
    }
    if (type != REG_SZ && type != REG_EXPAND_SZ) return std::nullopt;
    // The byte count is cut to whole wide characters, then stored trailing nulls are dropped.
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), size / sizeof(wchar_t));
    while (!text.empty() && text.back() == L'\0') text.pop_back();
    if (type == REG_SZ) return RegistryValue::String(Narrow(text));
    // REG_EXPAND_SZ text is expanded on reading; the value keeps the ExpandString kind but holds
    // the expanded text.
    return RegistryValue::ExpandString(Narrow(Expand(text)));
  }

  void SetValue(std::string_view name, const RegistryValue& value) override {
    Win32Key key;
    OpenForWriting(key);
    const std::wstring wide = Wide(name);
    LSTATUS status;
    // DWord values are stored as four bytes; String as REG_SZ and every other kind as
    // REG_EXPAND_SZ.
    if (value.kind == RegistryValueKind::DWord) {
      const DWORD number = value.number;
      status = RegSetValueExW(key.get(), wide.c_str(), 0, REG_DWORD,
                              reinterpret_cast<const BYTE*>(&number), sizeof number);
    } else {
      const std::wstring text = Wide(value.text);
      // The size counts the terminating null: "ab" is stored as 6 bytes.
      status = RegSetValueExW(key.get(), wide.c_str(), 0,
                              value.kind == RegistryValueKind::String ? REG_SZ : REG_EXPAND_SZ,
                              reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
    }
    if (status != ERROR_SUCCESS) Fail("Setting " + std::string(name) + " in " + name_, status);
  }

  void DeleteValue(std::string_view name, bool throw_on_missing) override {
    Win32Key key;
    OpenForWriting(key);
    const LSTATUS status = RegDeleteValueW(key.get(), Wide(name).c_str());
    // A missing value passes silently only when the caller allows it; any other failure throws.
    if (status == ERROR_FILE_NOT_FOUND && !throw_on_missing) return;
    if (status != ERROR_SUCCESS) Fail("Deleting " + std::string(name) + " in " + name_, status);
  }

  void DeleteSubKeyTree(std::string_view path, bool throw_on_missing) override {
    Win32Key key;
    OpenForWriting(key);
    const std::wstring sub = Wide(path);
    Win32Key target;
    // Opening first tells a missing key apart from other failures; RegDeleteTreeW then removes the
    // key and everything below it.
    if (RegOpenKeyExW(key.get(), sub.c_str(), 0, KEY_READ, target.out()) != ERROR_SUCCESS) {
      if (!throw_on_missing) return;
      throw RegistryError("No key " + SubName(path) + " to delete");
    }
    const LSTATUS status = RegDeleteTreeW(key.get(), sub.c_str());
    if (status != ERROR_SUCCESS) Fail("Deleting " + SubName(path), status);
  }

 private:
  // The names that `enumerate` (RegEnumKeyExW or RegEnumValueW) lists, in the system's order.
  template <typename Enumerate>
  std::vector<std::string> EnumerateNames(Enumerate enumerate) const {
    std::vector<std::string> names;
    Win32Key key;
    // A key that cannot be opened lists no names.
    if (!Open(KEY_READ, key)) return names;
    // Starts with room for 256 wide characters; on ERROR_MORE_DATA the buffer doubles and the same
    // index is retried, since `i` is not advanced.
    std::vector<wchar_t> buffer(256);
    for (DWORD i = 0;;) {
      // `length` goes in as capacity and comes back as the name's length without its null.
      DWORD length = static_cast<DWORD>(buffer.size());
      const LSTATUS status = enumerate(key.get(), i, buffer.data(), &length);
      if (status == ERROR_MORE_DATA) {
        buffer.resize(buffer.size() * 2);
        continue;
      }
      // ERROR_NO_MORE_ITEMS, like any other failure, ends the list.
      if (status != ERROR_SUCCESS) break;
      names.push_back(Narrow(std::wstring_view(buffer.data(), length)));
      ++i;
    }
    return names;
  }

  static std::wstring Expand(const std::wstring& text) {
    // The first call returns the needed count including the terminator; 0 means failure, and the
    // text is returned unexpanded.
    DWORD size = ExpandEnvironmentStringsW(text.c_str(), nullptr, 0);
    if (size == 0) return text;
    std::wstring out(size, L'\0');
    size = ExpandEnvironmentStringsW(text.c_str(), out.data(), size);
    if (size == 0) return text;
    // Drops the terminator that the count includes.
    out.resize(size - 1);
    return out;
  }

  // Name of a key below this one: name_ "X" and path "A\B" give "X\A\B".
  std::string SubName(std::string_view path) const { return name_ + "\\" + std::string(path); }

  bool Open(REGSAM access, Win32Key& key) const {
    return RegOpenKeyExW(root_, path_.c_str(), 0, access, key.out()) == ERROR_SUCCESS;
  }

  // Checks only the flag given at opening, not the access the system would grant.
  void RequireWritable() const {
    if (!writable_) throw RegistryError("The key " + name_ + " is not writable");
  }

  void OpenForWriting(Win32Key& key) const {
    RequireWritable();
    const LSTATUS status = RegOpenKeyExW(root_, path_.c_str(), 0, KEY_READ | KEY_WRITE, key.out());
    if (status != ERROR_SUCCESS) Fail("Opening " + name_ + " for writing", status);
  }

  HKEY root_;
  std::wstring path_;  // below root_; empty for the hive itself
  std::string name_;
  bool writable_;
};

}  // namespace

std::unique_ptr<IRegistryKey> Win32Registry::OpenBaseKey(RegistryHive hive) {
  if (hive == RegistryHive::ClassesRoot) {
    // Built from the other two hives, so with a sandbox it merges the sandbox hives too.
    return MakeClassesRoot(OpenBaseKey(RegistryHive::CurrentUser),
                           OpenBaseKey(RegistryHive::LocalMachine));
  }
  const std::string name(HiveName(hive));
  if (!sandbox_.empty()) {
    std::wstring path = Wide(sandbox_ + "\\" + name);
    Win32Key created;
    // Creates the sandbox key up front so later opens of its path succeed; the handle is closed at
    // once and the key is handed out writable.
    RegCreateKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ,
                    nullptr, created.out(), nullptr);
    return std::make_unique<RegistryKey>(HKEY_CURRENT_USER, std::move(path), name, true);
  }
  // Every hive other than CurrentUser reaches here as HKEY_LOCAL_MACHINE; the empty path means the
  // hive itself.
  HKEY root = hive == RegistryHive::CurrentUser ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE;
  return std::make_unique<RegistryKey>(root, L"", name, true);
}

}  // namespace quillbend::infrastructure
