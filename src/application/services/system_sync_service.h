// Keeps the stored browsers and profiles in step with those installed on the machine, makes
// sure a catch-all rule exists, seeds two sample filters into an empty filter table and, on the
// very first run only, asks to become the default browser. Every start (Run) also points a
// registration whose program is gone, as after a move, at this program.
//
// Only one sync runs at a time in a process: a sync that starts while another is running waits
// for it and then does its own pass. When one browser's profiles cannot be read, that
// browser's stored profiles are left as they are (none added, removed or updated) and the sync
// goes on; a profile name listed twice counts once; a native-messaging manifest that cannot be
// written is left to the next sync, which installs every manifest of a stored browser that is
// missing or names a program that is gone;
// any other failure ends the sync at that point. Logs nothing.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "application/contracts/i_native_message_service.h"
#include "application/contracts/i_repo.h"
#include "application/contracts/roles/roles.h"
#include "application/services/config/settings.h"

namespace quillbend::application {

class SystemSyncService : public ISyncsSystem {
 public:
  // Runs a work item somewhere else; ThreadPool::Post unless a test wants it inline.
  using Executor = std::function<void(std::function<void()>)>;

  SystemSyncService(std::shared_ptr<ISetsDefaultBrowser> default_browser,
                    std::shared_ptr<IFindsBrowsers> finder,
                    std::shared_ptr<INativeMessageService> native_messaging,
                    std::shared_ptr<LastAskedToBeDefaultBrowser> last_asked,
                    std::shared_ptr<IRepo> repo, Executor executor = nullptr);

  // Queues the first-run question and then the comparison on the executor; returns at once.
  // The queued work's failure is observed by nobody.
  void Run() override;
  // Run's work on the calling thread: the first-run question, then the comparison; returns
  // when done, throws the first failure.
  void RunAndWait() override;
  // Browsers, profiles, catch-all rule and sample filters; returns when done, throws the first
  // failure.
  void SyncWithSystem() override;

  // The two filters seeded into an empty filter table.
  static std::vector<domain::FilterPtr> SampleFilters();

  // A found browser and its profiles, rebuilt with the browser's id.
  struct BrowserProfiles {
    domain::BrowserPtr Browser;
    std::vector<domain::ProfilePtr> Profiles;
    bool operator==(const BrowserProfiles&) const = default;
  };

 private:
  using FoundBrowsers = std::vector<std::pair<std::string, domain::BrowserPtr>>;
  using StoredBrowsers = std::vector<domain::BrowserPtr>;
  using StoredProfiles = std::vector<domain::ProfilePtr>;
  using FoundProfiles = std::vector<BrowserProfiles>;
  using RulesById = std::map<std::string, std::vector<domain::RulePtr>>;

  // The shared parts of the service, kept alive by queued work.
  struct Parts {
    std::shared_ptr<ISetsDefaultBrowser> default_browser;
    std::shared_ptr<IFindsBrowsers> finder;
    std::shared_ptr<INativeMessageService> native_messaging;
    std::shared_ptr<LastAskedToBeDefaultBrowser> last_asked;
    std::shared_ptr<IRepo> repo;
  };

  static void RunAll(Parts& p);
  static void SetDefaultBrowserAsync(Parts& p);
  static bool AlreadySetDefaultBrowser(Parts& p);
  static void SyncWithSystemLocked(Parts& p);
  static void SyncBrowsers(Parts& p, const FoundBrowsers& found);
  static void SyncRemovedBrowsers(Parts& p, const FoundBrowsers& found,
                                  const StoredBrowsers& stored);
  static void SyncAddedBrowsers(Parts& p, const FoundBrowsers& found, const StoredBrowsers& stored);
  static void InstallManifest(Parts& p, domain::BrowserType type);
  static void SyncProfiles(Parts& p, const FoundBrowsers& found);
  static void SyncRemovedProfiles(Parts& p, const FoundProfiles& found,
                                  const StoredProfiles& stored);
  static void SyncAddedProfiles(Parts& p, const FoundProfiles& found, const StoredProfiles& stored);
  static void SyncUpdatedProfiles(Parts& p, const FoundProfiles& found,
                                  const StoredProfiles& stored);
  static void EnsureCatchAllRule(Parts& p, const std::vector<domain::BrowserPtr>& browsers);
  static void AddSampleFilters(Parts& p);
  static RulesById GetRulesByBrowserId(Parts& p);
  static RulesById GetRulesByProfileId(Parts& p);

  std::shared_ptr<Parts> parts_;
  Executor executor_;
};

}  // namespace quillbend::application
