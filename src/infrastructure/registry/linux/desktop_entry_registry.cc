#include "infrastructure/registry/linux/desktop_entry_registry.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>

#include "infrastructure/browsers/linux/desktop_entry_writer.h"
#include "infrastructure/registry/registry_store.h"

namespace quillbend::infrastructure {

namespace {

namespace fs = std::filesystem;

std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) {
    s.remove_suffix(1);
  }
  return s;
}

// The key file's escapes of string values: \s \n \t \r \\ (and \; where lists keep it).
std::string Unescape(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    if (c != '\\' || i + 1 == value.size()) {
      out += c;
      continue;
    }
    char next = value[++i];
    switch (next) {
      case 's':
        out += ' ';
        break;
      case 'n':
        out += '\n';
        break;
      case 't':
        out += '\t';
        break;
      case 'r':
        out += '\r';
        break;
      case '\\':
        out += '\\';
        break;
      case ';':
        out += ';';
        break;
      default:
        out += '\\';
        out += next;
        break;
    }
  }
  return out;
}

std::vector<std::string> SplitList(std::string_view value) {
  std::vector<std::string> items;
  std::string current;
  for (size_t i = 0; i < value.size(); ++i) {
    if (value[i] == '\\' && i + 1 < value.size()) {
      current += value[i];
      current += value[++i];
    } else if (value[i] == ';') {
      if (!current.empty()) items.push_back(Unescape(current));
      current.clear();
    } else {
      current += value[i];
    }
  }
  if (!current.empty()) items.push_back(Unescape(current));
  return items;
}

bool Handles(const DesktopEntry& entry, std::string_view scheme) {
  const std::string mime = "x-scheme-handler/" + std::string(scheme);
  return std::any_of(entry.mime_types.begin(), entry.mime_types.end(),
                     [&](const std::string& m) { return RegistryNamesEqual(m, mime); });
}

// Flatpak's application ids are reverse domain names: letters, digits, '_', '-' and '.'.
bool IsFlatpakAppId(std::string_view id) {
  if (id.empty() || id.front() == '.') return false;
  return std::all_of(id.begin(), id.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-' || c == '.';
  });
}

void AddEntry(RegistryNode& machine, const DesktopEntry& entry, const fs::path& dir,
              const std::vector<fs::path>& dirs) {
  if (!Handles(entry, "https") || entry.type != "Application" || entry.name.empty()) return;
  // The program's own entry, whichever copy of the program it starts, is never a browser.
  if (entry.id == DesktopEntryWriter::kDesktopId) return;
  if (entry.id.find('\\') != std::string::npos) return;
  auto program = ExecProgram(entry.exec);
  if (program && !entry.flatpak.empty() && fs::path(*program).filename() == "flatpak") {
    program = FlatpakLauncher(entry, dir, dirs);
  }
  if (!program || program->find('"') != std::string::npos) return;

  // Keyed by desktop id: entries of one Name (a Flatpak beside a distribution build) are
  // each an application of their own.
  RegistryNode& apps = machine.Create({"SOFTWARE", "RegisteredApplications"});
  const std::vector<std::string> capabilities = {"SOFTWARE", "Clients", "StartMenuInternet",
                                                 entry.id, "Capabilities"};
  apps.SetValue(entry.id, RegistryValue::String(JoinKeyPath(capabilities)));

  RegistryNode& caps = machine.Create(capabilities);
  caps.SetValue("ApplicationName", RegistryValue::String(entry.name));
  RegistryNode& urls = caps.GetOrAddChild("URLAssociations");
  for (const char* scheme : {"http", "https"}) {
    if (Handles(entry, scheme)) urls.SetValue(scheme, RegistryValue::String(entry.id));
  }
  machine.Create({"SOFTWARE", "Classes", entry.id, "shell", "open", "command"})
      .SetValue("", RegistryValue::String("\"" + *program + "\""));
}

}  // namespace

std::optional<DesktopEntry> ParseDesktopEntry(std::string_view text) {
  std::map<std::string, std::string, std::less<>> keys;
  bool in_group = false;
  bool seen_group = false;
  std::istringstream lines{std::string(text)};
  std::string raw;
  while (std::getline(lines, raw)) {
    std::string_view line = Trim(raw);
    if (line.empty() || line.front() == '#') continue;
    if (line.front() == '[') {
      in_group = line == "[Desktop Entry]";
      seen_group = seen_group || in_group;
      continue;
    }
    if (!in_group) continue;
    size_t eq = line.find('=');
    if (eq == std::string_view::npos) continue;
    std::string key(Trim(line.substr(0, eq)));
    keys.emplace(std::move(key), std::string(Trim(line.substr(eq + 1))));
  }
  if (!seen_group) return std::nullopt;

  auto get = [&](std::string_view key) {
    auto it = keys.find(key);
    return it == keys.end() ? std::string() : it->second;
  };
  DesktopEntry entry;
  entry.type = Unescape(get("Type"));
  entry.name = Unescape(get("Name"));
  entry.exec = Unescape(get("Exec"));
  entry.try_exec = Unescape(get("TryExec"));
  entry.mime_types = SplitList(get("MimeType"));
  entry.hidden = get("Hidden") == "true";
  entry.flatpak = Unescape(get("X-Flatpak"));
  return entry;
}

std::optional<std::string> FlatpakLauncher(const DesktopEntry& entry, const fs::path& dir,
                                           const std::vector<fs::path>& dirs) {
  if (!IsFlatpakAppId(entry.flatpak)) return std::nullopt;
  auto program = ExecProgram(entry.exec);
  if (!program || fs::path(*program).filename() != "flatpak") return std::nullopt;
  std::vector<fs::path> candidates = {dir};
  candidates.insert(candidates.end(), dirs.begin(), dirs.end());
  for (const fs::path& candidate : candidates) {
    fs::path applications = candidate.lexically_normal();
    if (!applications.has_filename()) applications = applications.parent_path();
    const fs::path share = applications.parent_path();
    const fs::path exports = share.parent_path();
    if (applications.filename() != "applications" || share.filename() != "share" ||
        exports.filename() != "exports") {
      continue;
    }
    const fs::path launcher = exports / "bin" / entry.flatpak;
    std::error_code ec;
    if (fs::is_regular_file(launcher, ec) && ::access(launcher.c_str(), X_OK) == 0) {
      return launcher.string();
    }
  }
  return std::nullopt;
}

std::optional<std::vector<std::string>> SplitExec(std::string_view exec) {
  std::vector<std::string> args;
  std::string current;
  bool in_arg = false;
  bool quoted = false;
  bool had_field_code = false;
  auto finish = [&] {
    // An argument that was only field codes disappears with them.
    if (in_arg && !(had_field_code && current.empty())) args.push_back(current);
    current.clear();
    in_arg = false;
    had_field_code = false;
  };
  for (size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (quoted) {
      if (c == '"') {
        quoted = false;
      } else if (c == '\\' && i + 1 < exec.size()) {
        current += exec[++i];
      } else {
        current += c;
      }
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\n') {
      finish();
    } else if (c == '"') {
      in_arg = true;
      quoted = true;
    } else if (c == '%' && i + 1 < exec.size()) {
      in_arg = true;
      if (exec[++i] == '%') {
        current += '%';
      } else {
        had_field_code = true;
      }
    } else {
      in_arg = true;
      current += c;
    }
  }
  if (quoted) return std::nullopt;
  finish();
  return args;
}

std::optional<std::string> ExecProgram(std::string_view exec) {
  auto args = SplitExec(exec);
  if (!args) return std::nullopt;
  auto it = args->begin();
  // "env NAME=value ... program": packaged browsers (snaps) start this way.
  if (it != args->end() && (*it == "env" || *it == "/usr/bin/env")) {
    ++it;
    while (it != args->end() && it->find('=') != std::string::npos && it->front() != '=') ++it;
  }
  if (it == args->end() || it->empty()) return std::nullopt;
  return *it;
}

std::vector<fs::path> XdgApplicationDirs() {
  std::vector<fs::path> dirs;
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  fs::path base;
  if (data_home != nullptr && *data_home != '\0') {
    base = data_home;
  } else if (home != nullptr && *home != '\0') {
    base = fs::path(home) / ".local" / "share";
  }
  if (base.is_absolute()) dirs.push_back(base / "applications");
  for (fs::path& dir : XdgSystemApplicationDirs()) dirs.push_back(std::move(dir));
  return dirs;
}

std::optional<std::string> ReadTextFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return text.str();
}

std::vector<fs::path> XdgSystemApplicationDirs() {
  std::vector<fs::path> dirs;
  const char* data_dirs = std::getenv("XDG_DATA_DIRS");
  std::string_view list = (data_dirs != nullptr && *data_dirs != '\0')
                              ? std::string_view(data_dirs)
                              : std::string_view("/usr/local/share/:/usr/share/");
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = std::min(list.find(':', start), list.size());
    const fs::path base(std::string(list.substr(start, end - start)));
    if (base.is_absolute()) dirs.push_back(base / "applications");
    start = end + 1;
  }
  return dirs;
}

std::vector<std::pair<std::string, fs::path>> DesktopFiles(const fs::path& dir) {
  std::vector<std::pair<std::string, fs::path>> files;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& path = it->path();
    if (path.extension() != ".desktop" || !it->is_regular_file(ec)) continue;
    std::string id = path.lexically_relative(dir).generic_string();
    std::replace(id.begin(), id.end(), '/', '-');
    files.emplace_back(std::move(id), path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

RegistryNode BuildDesktopEntryTree(const std::vector<fs::path>& dirs) {
  RegistryNode root = NewRegistryRoot();
  RegistryNode& machine = *root.FindChild(HiveName(RegistryHive::LocalMachine));
  std::vector<std::string> seen_ids;
  auto seen = [&](const std::string& id) {
    return std::find(seen_ids.begin(), seen_ids.end(), id) != seen_ids.end();
  };
  for (const auto& dir : dirs) {
    for (const auto& [id, path] : DesktopFiles(dir)) {
      if (seen(id)) continue;
      auto text = ReadTextFile(path);
      if (!text) continue;
      seen_ids.push_back(id);
      auto entry = ParseDesktopEntry(*text);
      if (!entry || entry->hidden) continue;
      entry->id = id;
      AddEntry(machine, *entry, dir, dirs);
    }
  }
  return root;
}

std::unique_ptr<IRegistryKey> DesktopEntryRegistry::OpenBaseKey(RegistryHive hive) {
  MemoryRegistry view(BuildDesktopEntryTree(dirs_), /*read_only=*/true);
  return view.OpenBaseKey(hive);
}

}  // namespace quillbend::infrastructure
