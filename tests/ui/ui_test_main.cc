// Runs the window's tests inside an offscreen QGuiApplication, so Qt objects have an event loop
// on this (the GUI) thread. A QAbstractItemModelTester's complaint fails the running test.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLoggingCategory>
#include <cstring>

#include "fakes/qt_test_session.h"

namespace {

QtMessageHandler previous_handler = nullptr;

void FailOnModelTesterMessage(QtMsgType type, const QMessageLogContext& context,
                              const QString& message) {
  if (context.category != nullptr && std::strcmp(context.category, "qt.modeltest") == 0 &&
      type != QtDebugMsg && type != QtInfoMsg) {
    ADD_FAILURE() << "QAbstractItemModelTester: " << message.toStdString();
  }
  if (previous_handler != nullptr) previous_handler(type, context, message);
}

}  // namespace

int main(int argc, char** argv) {
  // Test discovery runs the binary without the tests' environment.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const quillbend::fakes::TestSession session;
  QGuiApplication app(argc, argv);
  previous_handler = qInstallMessageHandler(FailOnModelTesterMessage);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
