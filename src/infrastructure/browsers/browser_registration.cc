#include "infrastructure/browsers/browser_registration.h"

namespace quillbend::infrastructure {

namespace {

constexpr char kRegisterFailedTitle[] = "Register Failed";
constexpr char kRegisterFailedMessage[] = "Quillbend there was a problem registering as a browser.";

}  // namespace

bool BrowserRegistration::RegisterAsync() {
  switch (Register()) {
    case Registered::kSettingsOpened:
      notifier_->NotifyAsync(
          "Registered",
          "Quillbend is now registered as a browser. Please set it as the default browser in "
          "Settings.");
      return true;
    case Registered::kNoSettings:
      notifier_->NotifyAsync(
          "Registered",
          "Quillbend is now registered as a browser. To make it the default browser, choose "
          "Quillbend as the web browser in your desktop's default applications settings, or "
          "run: xdg-settings set default-web-browser quillbend.desktop");
      return true;
    case Registered::kFailed:
      break;
  }
  notifier_->NotifyAsync(kRegisterFailedTitle, kRegisterFailedMessage);
  return false;
}

bool BrowserRegistration::UnregisterAsync() {
  if (UnregisterCore()) {
    notifier_->NotifyAsync("Unregistered", "Quillbend is no longer registered as a browser.");
    return true;
  }
  notifier_->NotifyAsync("Unregister Failed",
                         "Quillbend there was a problem unregistering as a browser.");
  return false;
}

bool BrowserRegistration::RegisterOrUnregisterAsync() {
  switch (GetStatus()) {
    case RegistrationStatus::NotRegistered:
      RegisterAsync();
      break;
    case RegistrationStatus::Registered:
      UnregisterAsync();
      break;
    case RegistrationStatus::OtherPath:
      // Whatever the removal reports, the new registration decides whether the move worked.
      ForgetOldPath();
      if (Register() != Registered::kFailed) {
        notifier_->NotifyAsync("Updated location.",
                               "Quillbend has been re-registered with a new path.");
      } else {
        notifier_->NotifyAsync(kRegisterFailedTitle, kRegisterFailedMessage);
      }
      break;
  }
  return true;
}

}  // namespace quillbend::infrastructure
