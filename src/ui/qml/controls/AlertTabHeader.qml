import QtQuick
import QtQuick.Controls
// QtQuick has a Palette of its own: the window's colours are Theme.Palette.
import Quillbend as Theme

// A tab header: its content, with an orange dot at the bottom right while isAlertOn.
Item {
    id: header

    // What the header shows (HeaderContent); whether the dot is shown (IsAlertOn).
    property Component headerContent: Component {
        Label { text: "HeaderName" }
    }
    property bool isAlertOn: true

    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight

    Loader {
        id: content
        objectName: "headerContent"
        anchors.verticalCenter: parent.verticalCenter
        anchors.horizontalCenter: parent.horizontalCenter
        sourceComponent: header.headerContent
    }
    Text {
        objectName: "alertDot"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 0
        text: "\u25CF"
        font.pixelSize: 10
        color: Theme.Palette.OrangeCrayon
        visible: header.isAlertOn
    }
}
