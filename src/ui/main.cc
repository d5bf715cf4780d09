// The window program. `quillbend` runs it in its own place for a UI start, with the same
// arguments and environment; it runs the whole UI start and the window.
#include <QtQml/qqmlextensionplugin.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "host/program.h"
#include "host/stdio_streams.h"
#include "host/windows_composition.h"
#include "ui/composition/window_roots.h"
#include "ui/qt_ui_runtime.h"

Q_IMPORT_QML_PLUGIN(QuillbendPlugin)

int main(int argc, char** argv) {
  quillbend::host::PrepareStandardStreams();
  std::vector<std::string> args(argv + 1, argv + argc);
  auto resolver = std::make_shared<quillbend::host::WindowsResolver>(
      std::make_shared<quillbend::host::WindowsComposition>(quillbend::ui::WithWindowRoots()));
  auto ui = std::make_shared<quillbend::ui::QtUiRuntime>(argc, argv);
  int status = quillbend::host::Program::Main(args, resolver, ui);
  // As in `quillbend`: pool work ends with the process, no static object is destroyed under
  // it, and the window's objects are not taken apart one by one.
  std::fflush(nullptr);
  std::quick_exit(status);
}
