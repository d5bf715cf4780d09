// Runs the views' Qt Quick tests (tst_*.qml) with the Material style, the Quillbend module
// linked in, and `Fixtures`, which hands out view-model stand-ins and real wrappers.
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickStyle>
#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest>

#include "fakes/qt_test_session.h"
#include "ui_qml/fixtures.h"

Q_IMPORT_QML_PLUGIN(QuillbendPlugin)

namespace {

// Made before the application.
class Setup : public QObject {
  Q_OBJECT

  const quillbend::fakes::TestSession session_;

 public slots:
  void applicationAvailable() { QQuickStyle::setStyle("Material"); }
  void qmlEngineAvailable(QQmlEngine* engine) {
    engine->rootContext()->setContextProperty("Fixtures", new quillbend::fakes::Fixtures(engine));
  }
};

}  // namespace

QUICK_TEST_MAIN_WITH_SETUP(views, Setup)

#include "ui_qml_test_main.moc"
