import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillbend
// QtQuick has a Palette of its own: the window's colours are Theme.Palette.
import Quillbend as Theme

// The card of one app (`browser`, an ObservableBrowser): its command and its name. A listed
// app's command is its identity and cannot be edited: its box is disabled and says so in a
// tooltip, shown also while the box is disabled. In the add form both can be typed.
Rectangle {
    id: root

    property QtObject browser
    readonly property bool cannotEdit: browser !== null && !browser.CanSetCommand
    readonly property string cannotEditToolTip: "To edit a command, add a new app."

    implicitHeight: row.implicitHeight + 2 * border.width
    color: "transparent"
    radius: Style.cardRadius
    border.width: Style.cardBorder
    border.color: Theme.Palette.LeadBlack2Brush

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: root.border.width
        spacing: 0

        readonly property real unit: width / 3

        // A disabled control takes no hover, so the tooltip follows a handler on this holder.
        Item {
            objectName: "commandCell"
            Layout.preferredWidth: row.unit * 2
            Layout.alignment: Qt.AlignTop
            implicitHeight: commandBox.implicitHeight + 2 * Style.margin

            HoverHandler {
                id: commandHover
            }
            StyledTextField {
                id: commandBox
                objectName: "commandBox"
                anchors.fill: parent
                anchors.margins: Style.margin
                enabled: root.browser !== null && root.browser.CanSetCommand
                text: root.browser ? root.browser.Command : ""
                onTextEdited: root.browser.Command = text
            }
            ToolTip.text: root.cannotEdit ? root.cannotEditToolTip : ""
            ToolTip.visible: root.cannotEdit && commandHover.hovered
        }
        StyledTextField {
            objectName: "nameBox"
            Layout.preferredWidth: row.unit - 2 * Style.margin
            Layout.margins: Style.margin
            Layout.alignment: Qt.AlignTop
            text: root.browser ? root.browser.CosmeticName : ""
            onTextEdited: root.browser.CosmeticName = text
        }
    }
}
