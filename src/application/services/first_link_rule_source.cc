#include "application/services/first_link_rule_source.h"

#include <exception>
#include <utility>

#include "application/effect.h"

namespace quillbend::application {

FirstLinkRuleSource::FirstLinkRuleSource(std::shared_ptr<IRuleSetSource> rules,
                                         std::function<std::shared_ptr<ISyncsSystem>()> sync,
                                         std::shared_ptr<ILogger> logger)
    : rules_(std::move(rules)), sync_(std::move(sync)), logger_(std::move(logger)) {}

std::shared_ptr<const RuleSet> FirstLinkRuleSource::Current() {
  std::shared_ptr<const RuleSet> set = rules_->Current();
  // Browsers without any rule: another process's first sync has stored the browsers and not
  // yet the catch-all rule (or the user removed every rule, which the sync gives back).
  if (set->BrowserCount() > 0 && set->RuleCount() > 0) return set;
  std::lock_guard lock(mutex_);
  if (synced_) return rules_->Current();
  synced_ = true;
  logger_->LogInformation("No browser or rule is stored yet: syncing with the system first");
  try {
    sync_()->SyncWithSystem();
  } catch (...) {
    std::exception_ptr error = std::current_exception();
    logger_->LogError(error, "The sync before the first link failed: {exception}",
                      DescribeException(error));
  }
  // The sync's writes changed the database, so the set is read from it again.
  return rules_->Current();
}

}  // namespace quillbend::application
