#include "application/services/first_link_rule_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "fakes/fakes.h"
#include "fakes/recording_logger.h"

namespace quillbend::application {
namespace {

using domain::Browser;
using domain::BrowserType;

// The repository's lists as a rule set, read afresh on every call.
class RepoRules : public IRuleSetSource {
 public:
  explicit RepoRules(std::shared_ptr<fakes::FakeRepo> repo) : repo_(std::move(repo)) {}
  std::shared_ptr<const RuleSet> Current() override {
    RuleSet::Lists lists{repo_->GetFilters(), repo_->GetRules(), repo_->GetBrowsers(),
                         repo_->GetProfiles()};
    return RuleSet::Decode(RuleSet::Encode(lists, RuleSet::Codes::kCheck, cache_));
  }

 private:
  std::shared_ptr<fakes::FakeRepo> repo_;
  RegexCache cache_;
};

// Counts the comparison syncs and runs `on_sync_` inside each.
class CountingSync : public ISyncsSystem {
 public:
  void Run() override { ADD_FAILURE() << "the whole sync is the window's"; }
  void RunAndWait() override { ADD_FAILURE() << "the whole sync is the window's"; }
  void SyncWithSystem() override {
    ++syncs_;
    if (on_sync_) on_sync_();
  }
  std::atomic<int> syncs_ = 0;
  std::function<void()> on_sync_;
};

// Given a store and a sync that stores what `on_sync_` says, we should see when a link's rule
// set waits for a sync.
class FirstLinkRuleSourceTest : public ::testing::Test {
 protected:
  FirstLinkRuleSource MakeSource() {
    return FirstLinkRuleSource(
        std::make_shared<RepoRules>(repo_), [this] { return sync_; }, logger_);
  }
  void StoreBrowser(const std::string& command) {
    repo_->Add(std::make_shared<Browser>("Stub", BrowserType::Chrome, command));
  }
  void StoreCatchAll() {
    repo_->AddUnlessPatternStored(domain::Rule::CatchAll(Browser("Stub", BrowserType::Chrome, "")));
  }
  std::vector<std::string> Errors() const {
    std::vector<std::string> out;
    for (const auto& e : logger_->Entries()) {
      if (e.level == LogLevel::Error) out.push_back(e.text);
    }
    return out;
  }

  std::shared_ptr<fakes::FakeRepo> repo_ = std::make_shared<fakes::FakeRepo>();
  std::shared_ptr<CountingSync> sync_ = std::make_shared<CountingSync>();
  std::shared_ptr<fakes::RecordingLogger> logger_ = std::make_shared<fakes::RecordingLogger>();
};

TEST_F(FirstLinkRuleSourceTest, SyncsOnceWhenNoBrowserOrNoRuleIsStored) {
  struct Case {
    const char* name;
    bool browser;
    bool rule;
    int syncs;
  };
  const Case cases[] = {
      {"browser and rule", true, true, 0},
      {"nothing", false, false, 1},
      {"a browser without rules", true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    repo_ = std::make_shared<fakes::FakeRepo>();
    sync_ = std::make_shared<CountingSync>();
    if (c.browser) StoreBrowser("/usr/bin/stub");
    if (c.rule) StoreCatchAll();
    sync_->on_sync_ = [this] {
      StoreBrowser("/usr/bin/stub");
      StoreCatchAll();
    };
    FirstLinkRuleSource source = MakeSource();

    for (int link = 0; link < 2; ++link) {
      const auto set = source.Current();
      EXPECT_EQ(set->BrowserCount(), 1u);
      EXPECT_EQ(set->RuleCount(), 1u);
    }
    EXPECT_EQ(sync_->syncs_, c.syncs);
  }
  EXPECT_EQ(Errors(), std::vector<std::string>{});
}

TEST_F(FirstLinkRuleSourceTest, ASyncThatFindsNothingOrFailsRunsOnceAndLinksGoOn) {
  struct Case {
    const char* name;
    std::function<void()> sync;
    std::size_t errors;
  };
  const Case cases[] = {
      {"finds nothing", [] {}, 0},
      {"fails", [] { throw std::runtime_error("registry unreadable"); }, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sync_ = std::make_shared<CountingSync>();
    sync_->on_sync_ = c.sync;
    logger_ = std::make_shared<fakes::RecordingLogger>();
    FirstLinkRuleSource source = MakeSource();

    EXPECT_EQ(source.Current()->BrowserCount(), 0u);
    EXPECT_EQ(source.Current()->BrowserCount(), 0u);
    EXPECT_EQ(sync_->syncs_, 1);
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), c.errors);
    for (const std::string& error : errors) {
      EXPECT_NE(error.find("registry unreadable"), std::string::npos) << error;
    }
  }
}

TEST_F(FirstLinkRuleSourceTest, LinksAtOnceWaitForOneSync) {
  std::atomic<bool> release = false;
  sync_->on_sync_ = [&] {
    while (!release) std::this_thread::yield();
    StoreBrowser("/usr/bin/stub");
    StoreCatchAll();
  };
  FirstLinkRuleSource source = MakeSource();
  std::vector<std::size_t> counts(8);
  std::vector<std::thread> links;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    links.emplace_back([&, i] { counts[i] = source.Current()->RuleCount(); });
  }
  while (sync_->syncs_ == 0) std::this_thread::yield();
  release = true;
  for (auto& t : links) t.join();

  EXPECT_EQ(sync_->syncs_, 1);
  EXPECT_EQ(counts, std::vector<std::size_t>(counts.size(), 1u));
}

}  // namespace
}  // namespace quillbend::application
