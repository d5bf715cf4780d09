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

    // The frame spans the box and the edit button; the box ends before the button and clips
    // its text there, so that a long pattern never runs under the pencil.
    TextFrame {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: Style.margin
        height: box.height
        field: box
    }
    StyledTextField {
        id: box
        objectName: "patternBox"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: Style.margin
        // Together 50 on the right, as the box's padding: the edit button's room.
        anchors.rightMargin: Style.margin + 50 - rightPadding
        leftPadding: 8
        rightPadding: 8
        framed: false
        clip: true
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
