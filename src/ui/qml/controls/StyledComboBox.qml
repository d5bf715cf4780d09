import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillbend

// The combo box of the window, with the shared corner radius, as high as a text box (no room
// kept above and below the frame as Material keeps for its shadow).
ComboBox {
    id: control

    topInset: 0
    bottomInset: 0
    implicitHeight: Style.fieldHeight

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: Style.fieldHeight
        radius: Style.radius
        color: "transparent"
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? control.Material.accentColor
                                          : control.Material.hintTextColor
    }
}
