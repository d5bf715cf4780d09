// The notices that registration as a browser shows, as the user reads them.
#pragma once

#include "fakes/fakes.h"

namespace quillbend::fakes {

inline const Notice kRegistered{
    "Registered",
    "Quillbend is now registered as a browser. Please set it as the default browser in Settings."};
// When the desktop offers no default-apps settings to open.
inline const Notice kRegisteredHowTo{
    "Registered",
    "Quillbend is now registered as a browser. To make it the default browser, choose Quillbend "
    "as the web browser in your desktop's default applications settings, or run: xdg-settings "
    "set default-web-browser quillbend.desktop"};
inline const Notice kRegisterFailed{"Register Failed",
                                    "Quillbend there was a problem registering as a browser."};
inline const Notice kUnregistered{"Unregistered",
                                  "Quillbend is no longer registered as a browser."};
inline const Notice kUnregisterFailed{"Unregister Failed",
                                      "Quillbend there was a problem unregistering as a browser."};
inline const Notice kUpdated{"Updated location.",
                             "Quillbend has been re-registered with a new path."};

}  // namespace quillbend::fakes
