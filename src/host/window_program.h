// The window lives in a program of its own beside this one, so that the link and
// browser-extension modes never load the UI toolkit. A UI start runs it in place of this
// process, with the same arguments and environment.
#pragma once

#include <string>
#include <vector>

namespace quillbend::host {

// Whether this platform's build has a window program. Without one, a UI start does the window's
// start-up work that needs no window (see QuillbendApp::RunUi) in this process.
bool HasWindowProgram();

// The window program beside the running executable.
std::string WindowProgramPath();

// Replaces this process by the window program started with `args` (args[0], the program's
// own name, is replaced by the window program's path). Returns only when that fails, after
// saying why on standard error; the process's exit status is then 1.
int RunWindowProgram(const std::vector<std::string>& args);

}  // namespace quillbend::host
