#include "application/services/system_sync_service.h"

#include <mutex>
#include <unordered_map>
#include <unordered_set>

#include "application/env.h"
#include "application/services/threads.h"

namespace quillbend::application {
namespace {

using domain::BrowserPtr;
using domain::BrowserType;
using domain::ProfilePtr;
using domain::RulePtr;

// The start-up sync and a rescan must not both add a catch-all rule or the sample filters.
std::mutex& SyncMutex() {
  static std::mutex mutex;
  return mutex;
}

// Kept apart from SyncMutex: the first-run question may wait for the main thread, which may
// itself be waiting for SyncMutex in a rescan.
std::mutex& FirstRunMutex() {
  static std::mutex mutex;
  return mutex;
}

// On macOS the default-browser questions go to the main thread.
bool OnMainThreadOnMac(const std::function<bool()>& call) {
  if (Env::Platform() == PlatformKind::Mac) return Threads::Main::Invoke<bool>(call);
  return call();
}

}  // namespace

SystemSyncService::SystemSyncService(std::shared_ptr<ISetsDefaultBrowser> default_browser,
                                     std::shared_ptr<IFindsBrowsers> finder,
                                     std::shared_ptr<INativeMessageService> native_messaging,
                                     std::shared_ptr<LastAskedToBeDefaultBrowser> last_asked,
                                     std::shared_ptr<IRepo> repo, Executor executor)
    : parts_(std::make_shared<Parts>(Parts{std::move(default_browser), std::move(finder),
                                           std::move(native_messaging), std::move(last_asked),
                                           std::move(repo)})),
      executor_(executor ? std::move(executor) : Executor(&ThreadPool::Post)) {}

void SystemSyncService::Run() {
  executor_([parts = parts_] {
    try {
      RunAll(*parts);
    } catch (...) {
      // Nobody waits for this work; a failed sync is tried again at the next start.
    }
  });
}

void SystemSyncService::RunAndWait() { RunAll(*parts_); }

void SystemSyncService::RunAll(Parts& p) {
  {
    std::lock_guard lock(FirstRunMutex());
    SetDefaultBrowserAsync(p);
  }
  std::lock_guard lock(SyncMutex());
  SyncWithSystemLocked(p);
}

void SystemSyncService::SyncWithSystem() {
  std::lock_guard lock(SyncMutex());
  SyncWithSystemLocked(*parts_);
}

std::vector<domain::FilterPtr> SystemSyncService::SampleFilters() {
  const std::string tail = ".*url=([^&]+).*";
  return {
      std::make_shared<domain::Filter>(0, 0, true, "Microsoft Teams",
                                       ".*statics\\.teams\\.cdn\\.office\\.net" + tail,
                                       domain::PatternType::Regex(), "unescape($1)"),
      std::make_shared<domain::Filter>(0, 1, true, "Outlook",
                                       ".*safelinks.protection.outlook.com" + tail,
                                       domain::PatternType::Regex(), "unescape($1)"),
  };
}

void SystemSyncService::SetDefaultBrowserAsync(Parts& p) {
  if (AlreadySetDefaultBrowser(p)) return;
  if (OnMainThreadOnMac([&p] { return p.default_browser->IsDefaultAsync(); })) return;
  OnMainThreadOnMac([&p] { return p.default_browser->MakeDefaultAsync(); });
}

bool SystemSyncService::AlreadySetDefaultBrowser(Parts& p) {
  // Stored before anything is asked, so that no later start asks again; of several first
  // starts at once (each its own process) only the one that stores it asks.
  return !p.last_asked->TrySetFirst(p.last_asked->Time().UtcNow());
}

void SystemSyncService::SyncWithSystemLocked(Parts& p) {
  const FoundBrowsers found = p.finder->FindBrowsers();
  SyncBrowsers(p, found);
  SyncProfiles(p, found);
  std::vector<BrowserPtr> browsers;
  browsers.reserve(found.size());
  for (const auto& entry : found) browsers.push_back(entry.second);
  EnsureCatchAllRule(p, browsers);
  AddSampleFilters(p);
}

void SystemSyncService::SyncBrowsers(Parts& p, const FoundBrowsers& found) {
  const StoredBrowsers stored = p.repo->GetBrowsers();
  SyncRemovedBrowsers(p, found, stored);
  SyncAddedBrowsers(p, found, stored);
}

void SystemSyncService::SyncRemovedBrowsers(Parts& p, const FoundBrowsers& found,
                                            const StoredBrowsers& stored) {
  std::unordered_set<std::string> found_ids;
  for (const auto& [id, browser] : found) found_ids.insert(id);

  std::vector<BrowserPtr> removed;
  std::unordered_set<std::string> removed_ids;
  for (const BrowserPtr& browser : stored) {
    // Browsers the user added are never removed.
    if (browser->Type() == BrowserType::Custom) continue;
    const std::string id = browser->Id();
    if (found_ids.contains(id) || removed_ids.contains(id)) continue;
    removed.push_back(browser);
    removed_ids.insert(id);
  }
  if (removed.empty()) return;

  const RulesById rules = GetRulesByBrowserId(p);
  std::optional<std::string> fallback;
  for (const BrowserPtr& browser : stored) {
    if (!removed_ids.contains(browser->Id())) {
      fallback = browser->Id();
      break;
    }
  }
  for (const BrowserPtr& browser : removed) {
    const auto it = rules.find(browser->Id());
    if (it != rules.end()) {
      for (const RulePtr& rule : it->second) {
        rule->SetBrowserId(fallback);
        // A profile of the removed browser means nothing to the heir.
        if (rule->ProfileId()) rule->SetProfileId(std::string());
        p.repo->Update(rule);
      }
    }
    p.repo->Remove(browser);
  }
}

void SystemSyncService::SyncAddedBrowsers(Parts& p, const FoundBrowsers& found,
                                          const StoredBrowsers& stored) {
  std::unordered_set<std::string> stored_ids;
  for (const BrowserPtr& browser : stored) stored_ids.insert(browser->Id());
  std::vector<BrowserPtr> added;
  for (const auto& [id, browser] : found) {
    if (!stored_ids.contains(id)) added.push_back(browser);
  }
  p.repo->Add(added);
  for (const BrowserPtr& browser : added) InstallManifest(p, browser->Type());
  // A manifest that could not be written before, or was deleted since, is put back.
  for (const auto& [id, browser] : found) {
    if (stored_ids.contains(id) && !p.native_messaging->IsInstalled(browser->Type())) {
      InstallManifest(p, browser->Type());
    }
  }
}

void SystemSyncService::InstallManifest(Parts& p, domain::BrowserType type) {
  try {
    p.native_messaging->InstallAsync(type);
  } catch (...) {
    // Logged by the installer. Without the manifest only the extension cannot reach us; the
    // rest of the sync (the catch-all rule above all) still matters, and the next sync tries
    // again.
  }
}

void SystemSyncService::SyncProfiles(Parts& p, const FoundBrowsers& found) {
  FoundProfiles found_profiles;
  found_profiles.reserve(found.size());
  std::unordered_set<std::string> unread_browser_ids;
  for (const auto& entry : found) {
    const BrowserPtr& browser = entry.second;
    std::vector<ProfilePtr> listed;
    try {
      listed = p.finder->GetProfilesOf(*browser);
    } catch (...) {
      // A broken or unreachable profile file says nothing about which profiles the browser
      // has: its stored profiles, and the rules that use them, stay as they are, and the other
      // browsers, the catch-all rule and the sample filters are synced as usual.
      unread_browser_ids.insert(browser->Id());
      continue;
    }
    BrowserProfiles pair{browser, {}};
    const std::string browser_id = browser->Id();
    std::unordered_set<std::string> names;
    for (const ProfilePtr& profile : listed) {
      // A hand-edited file may name one profile twice; the first one counts.
      if (!names.insert(profile->Name()).second) continue;
      pair.Profiles.push_back(
          std::make_shared<domain::Profile>(profile->Name(), profile->CosmeticName(), browser_id));
    }
    found_profiles.push_back(std::move(pair));
  }

  StoredProfiles stored;
  for (ProfilePtr& profile : p.repo->GetProfiles()) {
    if (!unread_browser_ids.contains(profile->BrowserId())) stored.push_back(std::move(profile));
  }
  SyncRemovedProfiles(p, found_profiles, stored);
  SyncAddedProfiles(p, found_profiles, stored);
  SyncUpdatedProfiles(p, found_profiles, stored);
}

void SystemSyncService::SyncRemovedProfiles(Parts& p, const FoundProfiles& found,
                                            const StoredProfiles& stored) {
  std::unordered_set<std::string> found_ids;
  for (const auto& entry : found) {
    for (const ProfilePtr& profile : entry.Profiles) found_ids.insert(profile->Id());
  }
  std::vector<ProfilePtr> removed;
  for (const ProfilePtr& profile : stored) {
    if (!found_ids.contains(profile->Id())) removed.push_back(profile);
  }
  if (removed.empty()) return;

  const RulesById rules = GetRulesByProfileId(p);
  for (const ProfilePtr& profile : removed) {
    const auto it = rules.find(profile->Id());
    if (it != rules.end()) {
      for (const RulePtr& rule : it->second) {
        rule->SetProfileId(std::string());
        p.repo->Update(rule);
      }
    }
    p.repo->Remove(profile);
  }
}

void SystemSyncService::SyncAddedProfiles(Parts& p, const FoundProfiles& found,
                                          const StoredProfiles& stored) {
  std::unordered_set<std::string> stored_ids;
  for (const ProfilePtr& profile : stored) stored_ids.insert(profile->Id());
  std::vector<ProfilePtr> added;
  for (const auto& entry : found) {
    for (const ProfilePtr& profile : entry.Profiles) {
      if (!stored_ids.contains(profile->Id())) added.push_back(profile);
    }
  }
  p.repo->Add(added);
}

void SystemSyncService::SyncUpdatedProfiles(Parts& p, const FoundProfiles& found,
                                            const StoredProfiles& stored) {
  std::unordered_map<std::string, ProfilePtr> stored_by_id;
  for (const ProfilePtr& profile : stored) stored_by_id.emplace(profile->Id(), profile);
  std::vector<ProfilePtr> updated;
  for (const auto& entry : found) {
    for (const ProfilePtr& profile : entry.Profiles) {
      const auto it = stored_by_id.find(profile->Id());
      if (it == stored_by_id.end()) continue;
      if (it->second->CosmeticName() != profile->CosmeticName() ||
          it->second->Name() != profile->Name()) {
        updated.push_back(profile);
      }
    }
  }
  p.repo->Update(updated);
}

void SystemSyncService::EnsureCatchAllRule(Parts& p, const std::vector<BrowserPtr>& browsers) {
  if (browsers.empty()) return;
  // Any rule of the pattern ".*" will do; the store looks and adds in one step, so that
  // simultaneous syncs in several processes add one rule between them.
  p.repo->AddUnlessPatternStored(domain::Rule::CatchAll(*browsers.front()));
}

void SystemSyncService::AddSampleFilters(Parts& p) { p.repo->AddIfNoFilters(SampleFilters()); }

SystemSyncService::RulesById SystemSyncService::GetRulesByBrowserId(Parts& p) {
  RulesById by_id;
  for (const RulePtr& rule : p.repo->GetRules())
    by_id[rule->BrowserId().value_or("")].push_back(rule);
  return by_id;
}

SystemSyncService::RulesById SystemSyncService::GetRulesByProfileId(Parts& p) {
  RulesById by_id;
  for (const RulePtr& rule : p.repo->GetRules())
    by_id[rule->ProfileId().value_or("")].push_back(rule);
  return by_id;
}

}  // namespace quillbend::application
