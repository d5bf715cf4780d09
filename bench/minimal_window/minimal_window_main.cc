// The yardstick of the window's start: a minimal Qt Quick Controls window of the same size and
// style (800×450, Material, dark) with a text field, a button and four tabs, and nothing else.
#include <QGuiApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>

int main(int argc, char** argv) {
  QQuickStyle::setStyle("Material");
  QGuiApplication app(argc, argv);
  QQmlApplicationEngine engine;
  engine.loadData(R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts

ApplicationWindow {
    width: 800
    height: 450
    visible: true
    title: "Minimal Qt Quick Controls window"
    Material.theme: Material.Dark

    ColumnLayout {
        anchors.fill: parent
        RowLayout {
            Layout.fillWidth: true
            TextField { Layout.fillWidth: true; placeholderText: "Enter a URL" }
            Button { text: "Open" }
        }
        TabBar {
            Layout.fillWidth: true
            TabButton { text: "Rules" }
            TabButton { text: "Apps" }
            TabButton { text: "Filters" }
            TabButton { text: "Settings" }
        }
        Item { Layout.fillHeight: true }
    }
}
)");
  if (engine.rootObjects().isEmpty()) return 1;
  return QGuiApplication::exec();
}
