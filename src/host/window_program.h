// The window lives in a program of its own beside this one, so that the link and
// browser-extension modes never load the UI toolkit. A UI start runs it in place of this
// process, with the same arguments and environment.
#pragma once

#include <string>
#include <vector>

namespace quillbend::host {

// The window program beside the running executable.
std::string WindowProgramPath();

// Replaces this process by the window program started with `args` (args[0], the program's
// own name, is replaced by the window program's path). Returns only when that fails, after
// saying why on standard error; the process's exit status is then 1. A build without a window
// program (Windows) does the UI start's windowless work in this process instead (WindowlessUi)
// and ends the process.
int RunWindowProgram(const std::vector<std::string>& args);

}  // namespace quillbend::host
