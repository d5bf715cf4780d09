#include "host/package/staged_files.h"

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string_view>
#include <system_error>

#include "host/package/package_platform.h"
#include "host/package/release_feed.h"

namespace quillbend::host::package {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kApplyJournalName = "quillbend.apply";
constexpr std::string_view kStagedInfix = ".new-";

fs::path StagedPath(const fs::path& target) {
  fs::path staged = target;
  staged += std::string(kStagedInfix) + UniqueSuffix();
  return staged;
}

// Whether `name` is "<of>.new-<digits>-<digits>", a name StagedPath gives.
bool IsStagedName(std::string_view name, std::string_view of) {
  if (!name.starts_with(of) || !name.substr(of.size()).starts_with(kStagedInfix)) return false;
  std::string_view suffix = name.substr(of.size() + kStagedInfix.size());
  std::size_t dash = suffix.find('-');
  auto digits = [](std::string_view text) {
    return !text.empty() &&
           std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
  };
  return dash != std::string_view::npos && digits(suffix.substr(0, dash)) &&
         digits(suffix.substr(dash + 1));
}

// The moves in their order, as a JSON list of [staged name, target name] pairs of files in the
// program's folder.
void WriteJournal(const fs::path& journal,
                  const std::vector<std::pair<fs::path, fs::path>>& moves) {
  nlohmann::json list = nlohmann::json::array();
  for (const auto& [staged, target] : moves) {
    list.push_back({staged.filename().string(), target.filename().string()});
  }
  fs::path staged = StagedPath(journal);
  try {
    {
      std::ofstream out(staged, std::ios::binary | std::ios::trunc);
      out << list.dump();
      if (!out.flush()) throw std::runtime_error("cannot write " + staged.string());
    }
    CommitFile(staged, journal);
  } catch (...) {
    std::error_code ignored;
    fs::remove(staged, ignored);
    throw;
  }
}

// Moves what the journal lists and is still staged over its target, then removes the journal.
// False when a move failed: the journal stays for the next time. Sets *moved when a file was
// moved.
bool FinishJournal(const fs::path& journal, bool* moved) {
  std::ifstream in(journal, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  in.close();
  nlohmann::json moves = nlohmann::json::parse(text.str(), nullptr, /*allow_exceptions=*/false);
  std::error_code error;
  if (moves.is_array()) {
    for (const nlohmann::json& move : moves) {
      if (!move.is_array() || move.size() != 2 || !move[0].is_string() || !move[1].is_string())
        continue;
      std::string staged = move[0].get<std::string>();
      std::string target = move[1].get<std::string>();
      // Only files of the program's own folder.
      if (!IsPlainFileName(staged) || !IsPlainFileName(target)) continue;
      fs::path folder = journal.parent_path();
      if (!fs::exists(folder / staged, error)) continue;
      try {
        CommitFile(folder / staged, folder / target);
        *moved = true;
      } catch (const fs::filesystem_error&) {
        return false;
      }
    }
  }
  fs::remove(journal, error);
  return true;
}

}  // namespace

fs::path ApplyJournalPath(const fs::path& executable) {
  return executable.parent_path() / kApplyJournalName;
}

fs::path ApplyLockPath(const fs::path& executable) {
  fs::path lock = ApplyJournalPath(executable);
  lock += ".lock";
  return lock;
}

bool FinishInterruptedWork(const InstallLocator& copy, bool* moved) {
  std::error_code error;
  fs::path journal = ApplyJournalPath(copy.Executable());
  if (fs::exists(journal, error) && !FinishJournal(journal, moved)) return false;
  // Whatever is staged now was left by a process that ended before its journal was written.
  const std::string names[] = {copy.Executable().filename().string(),
                               copy.WindowProgram().filename().string(),
                               copy.Marker().filename().string(), journal.filename().string()};
  std::error_code removed;
  for (fs::directory_iterator entry(journal.parent_path(), error);
       !error && entry != fs::directory_iterator(); entry.increment(error)) {
    std::string name = entry->path().filename().string();
    for (const std::string& of : names) {
      if (IsStagedName(name, of)) fs::remove(entry->path(), removed);
    }
  }
  return true;
}

StagedFiles::~StagedFiles() {
  if (committed_) return;
  std::error_code ignored;
  for (const auto& [staged, target] : moves_) fs::remove(staged, ignored);
}

fs::path StagedFiles::Stage(const fs::path& target) {
  // Listed before it is written, so that a partial file is removed too.
  moves_.emplace_back(StagedPath(target), target);
  return moves_.back().first;
}

fs::path StagedFiles::Copy(const fs::path& source, const fs::path& target) {
  fs::path staged = Stage(target);
  fs::copy_file(source, staged, fs::copy_options::overwrite_existing);
  return staged;
}

fs::path StagedFiles::Write(const std::string& content, const fs::path& target) {
  fs::path staged = Stage(target);
  std::ofstream out(staged, std::ios::binary | std::ios::trunc);
  out << content;
  if (!out.flush()) throw std::runtime_error("cannot write " + staged.string());
  return staged;
}

void StagedFiles::Commit() {
  WriteJournal(journal_, moves_);
  // From here the journal has them.
  committed_ = true;
  bool moved = false;
  if (!FinishJournal(journal_, &moved)) {
    throw std::runtime_error("cannot move the new files into place; the next start will");
  }
}

}  // namespace quillbend::host::package
