import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillbend

// A button that shows only an icon; its tooltip is its only text. `foreground` colours the
// icon (the theme's text colour when unset).
Button {
    id: control

    property string kind
    property color foreground: Material.foreground
    property string toolTipText
    property int iconSize: Style.iconSize

    implicitHeight: Style.buttonHeight
    implicitWidth: Style.buttonHeight
    flat: true
    padding: 0

    contentItem: IconGlyph {
        kind: control.kind
        size: control.iconSize
        color: control.foreground
        opacity: control.enabled ? 1.0 : 0.4
    }
    background: Rectangle {
        radius: Style.radius
        color: control.down ? Qt.rgba(0.5, 0.5, 0.5, 0.3)
                            : control.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.15) : "transparent"
    }

    ToolTip.text: toolTipText
    ToolTip.visible: hovered && toolTipText !== ""
    ToolTip.delay: 500
}
