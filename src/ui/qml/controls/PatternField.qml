import QtQuick
import Quillbend

// A pattern text box with the edit button over its right end, which opens the card's pattern
// editor (`editor`). The button hides while the owner (`hasErrors`) reports an error.
Item {
    id: root

    property QtObject editor
    property bool hasErrors: false
    property alias text: box.text
    property alias placeholderText: box.placeholderText
    property alias errorText: box.errorText
    signal textEdited(string text)

    implicitHeight: box.implicitHeight + 2 * Style.margin

    StyledTextField {
        id: box
        objectName: "patternBox"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: Style.margin
        leftPadding: 8
        rightPadding: 50
        onTextEdited: root.textEdited(text)
    }
    IconButton {
        objectName: "editButton"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: Style.margin
        implicitWidth: 30
        height: box.height
        visible: !root.hasErrors
        kind: Icons.pencil
        toolTipText: "Edit this pattern"
        background: Item {}
        onClicked: root.editor.Show()
    }
}
