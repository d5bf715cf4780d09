// GLib's own answer to which application opens a type, from libgio loaded at first need (a run
// that never asks never loads it).
//
// GLib reads the XDG variables once per process, when first asked, and keeps what it read of the
// association files and desktop entries until its watch on their folders reports a change, which
// it hears a moment after the change. So an answer is trusted only for the folders GLib reads,
// and only once the folders have been still long enough for GLib to have caught up.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "infrastructure/browsers/linux/mime_defaults.h"

namespace quillbend::infrastructure {

// Whether libgio is installed and answers for the folders and desktops of `dirs`: false when the
// environment has changed since GLib read it (as tests change it) or the program writes to other
// folders than GLib reads.
bool GlibReads(const AssociationDirs& dirs);

// Whether the folders of `dirs` have been still long enough (a fraction of a second) for GLib
// to have heard of their last change.
bool GlibCaughtUp(const AssociationDirs& dirs);

// The desktop id of GLib's default application of `mime_type`, or nothing when it has none or
// libgio is not installed; for the folders GLib reads (see GlibReads). Asked before
// GlibCaughtUp, GLib may answer from the files as they were before their last change.
std::optional<std::string> GlibDefaultApplication(std::string_view mime_type);

}  // namespace quillbend::infrastructure
