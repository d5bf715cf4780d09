import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillbend

// The combo box of the window, with the shared corner radius.
ComboBox {
    id: control

    background: Rectangle {
        implicitWidth: 120
        implicitHeight: 40
        radius: Style.radius
        color: "transparent"
        border.width: control.activeFocus ? 2 : 1
        border.color: control.activeFocus ? control.Material.accentColor
                                          : control.Material.hintTextColor
    }
}
