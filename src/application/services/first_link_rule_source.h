// The rule set of a program that routes links before any window has run on its data folder.
// When storage holds no browser or no rule at all, nothing has been synced yet (or another
// process's first sync has not come to the catch-all rule yet): the comparison part of the
// system sync (browsers, profiles, catch-all rule, sample filters) runs first and the set is
// read again, so that the first links of a new data folder reach a browser. Registration stays
// with the window. Once browsers and rules are stored a link pays nothing for this but a look
// at the set's counts.
//
// The sync runs at most once per source; a failed one is logged and the links are routed by
// what is stored. Several processes that sync at once store each browser, profile, catch-all
// rule and sample filter once between them (the sync's own guarantee). Callable from any thread.
#pragma once

#include <functional>
#include <memory>
#include <mutex>

#include "application/contracts/roles/roles.h"
#include "application/logging/logger.h"
#include "application/services/rule_set.h"

namespace quillbend::application {

class FirstLinkRuleSource : public IRuleSetSource {
 public:
  // `rules` gives the stored set; `sync` makes the system sync, called only when one must run.
  FirstLinkRuleSource(std::shared_ptr<IRuleSetSource> rules,
                      std::function<std::shared_ptr<ISyncsSystem>()> sync,
                      std::shared_ptr<ILogger> logger);

  std::shared_ptr<const RuleSet> Current() override;

 private:
  std::shared_ptr<IRuleSetSource> rules_;
  std::function<std::shared_ptr<ISyncsSystem>()> sync_;
  std::shared_ptr<ILogger> logger_;

  std::mutex mutex_;
  bool synced_ = false;  // guarded by mutex_
};

}  // namespace quillbend::application
