#include "host/quillbend_app.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "application/contracts/i_native_message_service.h"
#include "application/contracts/i_repo.h"
#include "application/effect.h"
#include "application/services/config/settings.h"
#include "application/services/native_message_service.h"
#include "application/services/threads.h"
#include "build_config.h"
#include "host/typed_logger.h"
#include "infrastructure/system/proc.h"

namespace quillbend::host {

namespace {
constexpr std::string_view kChromeOrigin = "chrome-extension://";
}  // namespace

QuillbendApp::QuillbendApp(std::shared_ptr<infrastructure::IResolver> platform_resolver,
                           application::PlatformKind platform, std::shared_ptr<IUiRuntime> ui)
    : platform_resolver_(std::move(platform_resolver)),
      platform_(platform),
      ui_(std::move(ui)),
      logger_(std::make_shared<NullLogger>()) {}

bool QuillbendApp::IsUiLaunch(const std::vector<std::string>& args,
                              application::PlatformKind platform) {
  bool has_ui_switch = std::find(args.begin(), args.end(), "--ui") != args.end();
  if (platform == application::PlatformKind::Mac) return has_ui_switch;
  return args.empty() || has_ui_switch;
}

QuillbendApp::NativeLaunch QuillbendApp::ClassifyNativeLaunch(const std::vector<std::string>& args,
                                                              bool* chromium_id_mismatch) {
  *chromium_id_mismatch = false;
  bool firefox = args.size() == 2 &&
                 args[0].find(application::NativeMessageService::kHostName) != std::string::npos &&
                 args[1].find(build::kFirefoxAddonId) != std::string::npos;
  bool chromium = !args.empty() && args[0].starts_with(kChromeOrigin);
  if (chromium) {
    // The origin is "chrome-extension://<id>/": compare the id itself, so that another
    // extension cannot pass by carrying ours somewhere in its origin.
    std::string_view rest = std::string_view(args[0]).substr(kChromeOrigin.size());
    std::string_view id = rest.substr(0, rest.find('/'));
    *chromium_id_mismatch = id != build::kChromeExtensionId;
  }
  if (firefox || (chromium && !*chromium_id_mismatch)) return NativeLaunch::kServe;
  if (chromium) return NativeLaunch::kRefuse;
  return NativeLaunch::kNone;
}

QuillbendApp& QuillbendApp::InitAsync(const std::vector<std::string>& args,
                                      const std::function<void()>& before_ui) {
  std::string call = "QuillbendApp.InitAsync(";
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) call += ", ";
    call += args[i];
  }
  call += ")";

  active_resolver_ = platform_resolver_;
  logger_ = active_resolver_->Get<TypedLogger<QuillbendApp>>();
  // The arguments are data, not a template: a URL may hold braces.
  logger_->LogDebug("{call}", call);
  launcher_ = active_resolver_->Get<application::ILaunchesUrls>();

  show_ui_ = IsUiLaunch(args, platform_);
  if (show_ui_) {
    if (before_ui) before_ui();
    if (ui_)
      ui_->SetUp(
          active_resolver_, [this] { HandleStarted(); }, logger_, args);
    return *this;
  }
  if (IsNativeMessagingLaunch(args)) return *this;

  std::vector<std::string> urls;
  std::copy_if(args.begin(), args.end(), std::back_inserter(urls),
               [](const std::string& arg) { return !arg.starts_with('-'); });
  if (!urls.empty()) {
    // This run only starts browsers and then waits for their watches: it watches them itself
    // then, instead of giving each a thread.
    infrastructure::Proc::SetWatchOnWait(true);
    struct WatchOnWaitOff {
      ~WatchOnWaitOff() { infrastructure::Proc::SetWatchOnWait(false); }
    } off;
    launcher_->LaunchAsync(urls);
    launcher_->WaitForLaunches();
  }
  return *this;
}

bool QuillbendApp::IsNativeMessagingLaunch(const std::vector<std::string>& args) {
  bool mismatch = false;
  NativeLaunch launch = ClassifyNativeLaunch(args, &mismatch);
  if (mismatch) logger_->LogWarning("Warning: Chrome Extension ID does not match");
  switch (launch) {
    case NativeLaunch::kNone:
      return false;
    case NativeLaunch::kRefuse:
      return true;
    case NativeLaunch::kServe:
      active_resolver_->Get<application::INativeMessageService>()->RunAsync();
      launcher_->WaitForLaunches();
      logger_->LogDebug("The browser is finished talking to us.");
      return true;
  }
  return false;
}

int QuillbendApp::RunUi() {
  // `quillbend` hands every UI start to the window program, which has the toolkit.
  if (!ui_) throw std::logic_error("This program has no window");
  auto done = std::make_shared<std::promise<void>>();
  update_start_ = done->get_future().share();
  application::ThreadPool::Post([this, done] {
    StartUpdates();
    done->set_value();
  });
  return ui_->Run();
}

void QuillbendApp::StartUpdates() {
  try {
    active_resolver_->Get<application::IRepo>()->Initialized().get();
    // Read once per start: a change in the window takes effect at the next start.
    if (active_resolver_->Get<application::AutoUpdateConfig>()->GetAsync()) {
      ui_->WatchForUpdates(*active_resolver_);
    }
  } catch (...) {
    std::exception_ptr error = std::current_exception();
    logger_->LogError(error, "The update watch did not start: {exception}",
                      application::DescribeException(error));
  }
}

void QuillbendApp::HandleStarted() {
  logger_->LogDebug("HandleStarted()");
  if (ui_) ui_->SubscribeActivation([this] { HandleActivatedAsync(); });
}

void QuillbendApp::HandleActivatedAsync() { logger_->LogDebug("HandleActivatedAsync()"); }

}  // namespace quillbend::host
