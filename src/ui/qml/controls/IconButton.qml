import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillbend

// A button that shows only an icon; its tooltip is its only text. `foreground` colours the
// icon (the theme's text colour when unset); a disabled button draws its icon in the theme's
// disabled colour, as every disabled button does, whatever its colour when enabled. While the
// keyboard is on the button (reached with Tab), a ring in the accent colour marks it.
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
    // Material takes 4 off each side of the padding; the icon is centred on the whole button.
    horizontalPadding: 0

    contentItem: IconGlyph {
        kind: control.kind
        size: control.iconSize
        color: control.enabled ? control.foreground : control.Material.hintTextColor
    }
    background: Rectangle {
        radius: Style.radius
        color: control.down ? Qt.rgba(0.5, 0.5, 0.5, 0.3)
                            : control.hovered ? Qt.rgba(0.5, 0.5, 0.5, 0.15) : "transparent"
    }

    // Over the background and the icon, so that a place that draws its own background keeps it.
    Rectangle {
        objectName: "focusMark"
        anchors.fill: parent
        visible: control.visualFocus
        radius: Style.radius
        color: "transparent"
        border.width: 2
        border.color: control.Material.accentColor
    }

    ToolTip.text: toolTipText
    ToolTip.visible: hovered && toolTipText !== ""
    ToolTip.delay: 500
}
