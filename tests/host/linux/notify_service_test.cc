#include "host/notify_service.h"

#include <filesystem>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <ostream>

#include "fakes/fakes.h"
#include "fakes/temp_dir.h"
#include "host/linux/notification_listener.h"
#include "host/linux/session_daemons.h"

namespace quillbend::host {
namespace {

using quillbend::fakes::NotificationListener;
using quillbend::fakes::OnPath;
using quillbend::fakes::ShownNotice;
using quillbend::fakes::SpawnedDaemon;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

// Given a private session bus started by the test, we should deliver notices to whatever
// notification server owns the well-known name on it.
class NotifyServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    bus_ = std::make_unique<SpawnedDaemon>(fakes::SessionBusCommand(dir_.path() / "bus"));
    ASSERT_TRUE(bus_->Started()) << "dbus-daemon did not announce its address";
  }
  void TearDown() override { bus_.reset(); }

  NotifyService Service() {
    return NotifyService(NotifyService::Options{.BusAddress = bus_->Line(),
                                                .HandOverDelay = std::chrono::milliseconds(0),
                                                .Logger = logger_});
  }

  quillbend::fakes::TempDir dir_;
  std::unique_ptr<SpawnedDaemon> bus_;
  fakes::FakeLoggerFactory logs_;
  std::shared_ptr<application::ILogger> logger_ = logs_.CreateLogger("NotifyService");
};

struct NoticeCase {
  const char* name;
  std::vector<std::string> capabilities;
  std::string title;
  std::string message;
  std::string summary;
  std::string body;
  friend void PrintTo(const NoticeCase& c, std::ostream* os) { *os << c.name; }
};

class NotifyServiceCaseTest : public NotifyServiceTest,
                              public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(NotifyServiceCaseTest, SendsTitleAsSummaryAndMessageAsBody) {
  const NoticeCase& c = GetParam();
  NotificationListener listener(bus_->Line(), c.capabilities);
  ASSERT_TRUE(listener.Ok());
  Service().NotifyAsync(c.title, c.message);
  const std::vector<ShownNotice> notices = listener.Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].app, "Quillbend");
  EXPECT_EQ(notices[0].replaces, 0u);
  EXPECT_EQ(notices[0].actions, 0u);
  EXPECT_EQ(notices[0].timeout, -1);
  EXPECT_EQ(notices[0].summary, c.summary);
  EXPECT_EQ(notices[0].body, c.body);
  EXPECT_TRUE(logs_.Lines().empty());
}

INSTANTIATE_TEST_SUITE_P(Cases, NotifyServiceCaseTest,
                         ::testing::Values(NoticeCase{"PlainServer",
                                                      {"body"},
                                                      "Launched Firefox",
                                                      "URL: https://x.test/?a=1&b=<2>\nFrom: Mail",
                                                      "Launched Firefox",
                                                      "URL: https://x.test/?a=1&b=<2>\nFrom: Mail"},
                                           NoticeCase{"MarkupServer",
                                                      {"body", "body-markup"},
                                                      "A & B",
                                                      "https://x.test/?a=1&b=<2>",
                                                      "A & B",
                                                      "https://x.test/?a=1&amp;b=&lt;2&gt;"},
                                           NoticeCase{
                                               "InvalidUtf8",
                                               {},
                                               "Caf\xe9",
                                               "https://x.test/\xff\xfe\xc3\xa9",
                                               "Caf\xef\xbf\xbd",
                                               "https://x.test/\xef\xbf\xbd\xef\xbf\xbd\xc3\xa9"},
                                           NoticeCase{"Empty", {}, "", "", "", ""}),
                         [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(NotifyServiceTest, TwoNoticesArriveInOrder) {
  NotificationListener listener(bus_->Line(), {});
  ASSERT_TRUE(listener.Ok());
  NotifyService service = Service();
  service.NotifyAsync("one", "first");
  service.NotifyAsync("two", "second");
  const std::vector<ShownNotice> notices = listener.Notices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].summary, "one");
  EXPECT_EQ(notices[1].summary, "two");
}

TEST_F(NotifyServiceTest, WithoutAnAddressUsesTheSessionBusOfTheEnvironment) {
  NotificationListener listener(bus_->Line(), {});
  ASSERT_TRUE(listener.Ok());
  const char* old = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  const std::string saved = old ? old : "";
  setenv("DBUS_SESSION_BUS_ADDRESS", bus_->Line().c_str(), 1);
  NotifyService(NotifyService::Options{.HandOverDelay = std::chrono::milliseconds(0)})
      .NotifyAsync("session", "bus");
  if (old) {
    setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
  } else {
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  ASSERT_EQ(listener.Notices().size(), 1u);
  EXPECT_EQ(listener.Notices()[0].summary, "session");
}

TEST_F(NotifyServiceTest, ABusWithoutNotificationServerIsNotAnError) {
  EXPECT_NO_THROW(Service().NotifyAsync("t", "m"));
  EXPECT_THAT(logs_.Lines(), ElementsAre(HasSubstr("Notice not shown: ")));
}

TEST_F(NotifyServiceTest, NoBusIsNotAnError) {
  NotifyService service(NotifyService::Options{
      .BusAddress = "unix:path=" + (dir_.path() / "no-such-bus").string(), .Logger = logger_});
  EXPECT_NO_THROW(service.NotifyAsync("t", "m"));
  EXPECT_THAT(logs_.Lines(), ElementsAre(HasSubstr("Notice not shown: ")));
}

}  // namespace
}  // namespace quillbend::host
