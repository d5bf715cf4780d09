#include "host/notify_service.h"

#include <systemd/sd-bus.h>

#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "host/linux/session_daemons.h"

namespace quillbend::host {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using quillbend::testing::OnPath;
using quillbend::testing::SpawnedDaemon;

struct Notice {
  std::string app;
  std::uint32_t replaces = 0;
  std::string icon;
  std::string summary;
  std::string body;
  std::size_t actions = 0;
  std::int32_t timeout = 0;
};

// A notification server on the test bus that records every Notify call.
class NotificationListener {
 public:
  NotificationListener(const std::string& address, std::vector<std::string> capabilities)
      : capabilities_(std::move(capabilities)) {
    sd_bus_new(&bus_);
    sd_bus_set_address(bus_, address.c_str());
    sd_bus_set_bus_client(bus_, 1);
    ok_ = sd_bus_start(bus_) >= 0 &&
          sd_bus_request_name(bus_, "org.freedesktop.Notifications", 0) >= 0 &&
          sd_bus_add_object_vtable(bus_, nullptr, "/org/freedesktop/Notifications",
                                   "org.freedesktop.Notifications", kVtable, this) >= 0;
    thread_ = std::thread([this] {
      while (!stop_) {
        if (sd_bus_process(bus_, nullptr) > 0) continue;
        sd_bus_wait(bus_, 20'000);
      }
    });
  }
  ~NotificationListener() {
    stop_ = true;
    thread_.join();
    sd_bus_flush_close_unref(bus_);
  }

  bool Ok() const { return ok_; }
  std::vector<Notice> Notices() {
    std::lock_guard lock(mutex_);
    return notices_;
  }

 private:
  static int OnNotify(sd_bus_message* m, void* self_ptr, sd_bus_error*) {
    auto* self = static_cast<NotificationListener*>(self_ptr);
    Notice notice;
    const char *app, *icon, *summary, *body;
    sd_bus_message_read(m, "susss", &app, &notice.replaces, &icon, &summary, &body);
    notice.app = app, notice.icon = icon, notice.summary = summary, notice.body = body;
    char** actions = nullptr;
    sd_bus_message_read_strv(m, &actions);
    for (char** a = actions; a && *a; ++a, ++notice.actions) free(*a);
    free(actions);
    sd_bus_message_skip(m, "a{sv}");
    sd_bus_message_read(m, "i", &notice.timeout);
    std::lock_guard lock(self->mutex_);
    self->notices_.push_back(notice);
    return sd_bus_reply_method_return(m, "u", static_cast<std::uint32_t>(self->notices_.size()));
  }
  static int OnCapabilities(sd_bus_message* m, void* self_ptr, sd_bus_error*) {
    auto* self = static_cast<NotificationListener*>(self_ptr);
    std::vector<char*> list;
    for (std::string& c : self->capabilities_) list.push_back(c.data());
    list.push_back(nullptr);
    sd_bus_message* reply = nullptr;
    sd_bus_message_new_method_return(m, &reply);
    sd_bus_message_append_strv(reply, list.data());
    const int r = sd_bus_send(nullptr, reply, nullptr);
    sd_bus_message_unref(reply);
    return r;
  }

  static constexpr sd_bus_vtable kVtable[] = {
      SD_BUS_VTABLE_START(0),
      SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", &OnNotify, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_METHOD("GetCapabilities", "", "as", &OnCapabilities, SD_BUS_VTABLE_UNPRIVILEGED),
      SD_BUS_VTABLE_END};

  std::vector<std::string> capabilities_;
  sd_bus* bus_ = nullptr;
  bool ok_ = false;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<Notice> notices_;
};

class RecordingLogger : public application::ILogger {
 public:
  bool IsEnabled(application::LogLevel) const override { return true; }
  void Write(application::LogLevel level, std::string_view message_template,
             const std::vector<std::string>& args) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(std::to_string(static_cast<int>(level)) + " " +
                     application::RenderTemplate(message_template, args));
  }
  std::vector<std::string> Lines() {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Given a private session bus started by the test, we should deliver notices to whatever
// notification server owns the well-known name on it.
class NotifyServiceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!OnPath("dbus-daemon")) GTEST_SKIP() << "dbus-daemon is not installed";
    std::string pattern =
        (std::filesystem::temp_directory_path() / "quillbend-bus-XXXXXX").string();
    dir_ = mkdtemp(pattern.data());
    bus_ = std::make_unique<SpawnedDaemon>(std::vector<std::string>{
        "dbus-daemon", "--session", "--nofork", "--print-address=3",
        "--address=unix:path=" + (dir_ / "bus").string()});
    ASSERT_TRUE(bus_->Started()) << "dbus-daemon did not announce its address";
  }
  void TearDown() override {
    bus_.reset();
    std::error_code ignored;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ignored);
  }

  NotifyService Service() {
    return NotifyService(NotifyService::Options{.BusAddress = bus_->Line(),
                                                .HandOverDelay = std::chrono::milliseconds(0),
                                                .Logger = logger_});
  }

  std::filesystem::path dir_;
  std::unique_ptr<SpawnedDaemon> bus_;
  std::shared_ptr<RecordingLogger> logger_ = std::make_shared<RecordingLogger>();
};

struct NoticeCase {
  const char* name;
  std::vector<std::string> capabilities;
  std::string title;
  std::string message;
  std::string summary;
  std::string body;
};

class NotifyServiceCaseTest : public NotifyServiceTest,
                              public ::testing::WithParamInterface<NoticeCase> {};

TEST_P(NotifyServiceCaseTest, SendsTitleAsSummaryAndMessageAsBody) {
  const NoticeCase& c = GetParam();
  NotificationListener listener(bus_->Line(), c.capabilities);
  ASSERT_TRUE(listener.Ok());
  Service().NotifyAsync(c.title, c.message);
  const std::vector<Notice> notices = listener.Notices();
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0].app, "Quillbend");
  EXPECT_EQ(notices[0].replaces, 0u);
  EXPECT_EQ(notices[0].actions, 0u);
  EXPECT_EQ(notices[0].timeout, -1);
  EXPECT_EQ(notices[0].summary, c.summary);
  EXPECT_EQ(notices[0].body, c.body);
  EXPECT_TRUE(logger_->Lines().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NotifyServiceCaseTest,
    ::testing::Values(
        NoticeCase{"PlainServer", {"body"}, "Launched Firefox",
                   "URL: https://x.test/?a=1&b=<2>\nFrom: Mail",
                   "Launched Firefox", "URL: https://x.test/?a=1&b=<2>\nFrom: Mail"},
        NoticeCase{"MarkupServer", {"body", "body-markup"}, "A & B",
                   "https://x.test/?a=1&b=<2>", "A & B",
                   "https://x.test/?a=1&amp;b=&lt;2&gt;"},
        NoticeCase{"InvalidUtf8", {}, "Caf\xe9", "https://x.test/\xff\xfe\xc3\xa9",
                   "Caf\xef\xbf\xbd", "https://x.test/\xef\xbf\xbd\xef\xbf\xbd\xc3\xa9"},
        NoticeCase{"Empty", {}, "", "", "", ""}),
    [](const auto& test_case) { return std::string(test_case.param.name); });

TEST_F(NotifyServiceTest, TwoNoticesArriveInOrder) {
  NotificationListener listener(bus_->Line(), {});
  ASSERT_TRUE(listener.Ok());
  NotifyService service = Service();
  service.NotifyAsync("one", "first");
  service.NotifyAsync("two", "second");
  const std::vector<Notice> notices = listener.Notices();
  ASSERT_EQ(notices.size(), 2u);
  EXPECT_EQ(notices[0].summary, "one");
  EXPECT_EQ(notices[1].summary, "two");
}

TEST_F(NotifyServiceTest, ABusWithoutNotificationServerIsNotAnError) {
  EXPECT_NO_THROW(Service().NotifyAsync("t", "m"));
  EXPECT_THAT(logger_->Lines(), ElementsAre(HasSubstr("Notice not shown: ")));
}

TEST_F(NotifyServiceTest, NoBusIsNotAnError) {
  NotifyService service(NotifyService::Options{
      .BusAddress = "unix:path=" + (dir_ / "no-such-bus").string(), .Logger = logger_});
  EXPECT_NO_THROW(service.NotifyAsync("t", "m"));
  EXPECT_THAT(logger_->Lines(), ElementsAre(HasSubstr("Notice not shown: ")));
}

}  // namespace
}  // namespace quillbend::host
