import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillbend
// QtQuick has a Palette of its own: the window's colours are Theme.Palette.
import Quillbend as Theme

// The inline editor of a rule's or a filter's pattern, bound to the card's PatternEdit
// (`editor`). Shown only while the editor is editing; typing may switch the type box, since the
// editor detects globs and regular expressions in the text.
RowLayout {
    id: root

    property QtObject editor

    readonly property bool editing: editor !== null && editor.IsEditing

    visible: editing
    spacing: 0

    // Opened, the editor takes the keyboard in its text box with the cursor after the text,
    // which the owner puts in once the editor is open.
    function takeKeyboard() {
        if (!editing || !textBox.visible)
            return;
        textBox.forceActiveFocus();
        textBox.cursorPosition = textBox.length;
    }
    onEditingChanged: if (editing) Qt.callLater(takeKeyboard)

    StyledComboBox {
        id: typeBox
        objectName: "patternTypeBox"
        Layout.margins: Style.margin
        Layout.minimumWidth: 125
        Layout.alignment: Qt.AlignTop
        model: root.editor ? root.editor.PatternTypes : []
        currentIndex: root.editor ? model.indexOf(root.editor.PatternType) : -1
        onActivated: index => root.editor.PatternType = textAt(index)
    }
    StyledTextField {
        id: textBox
        objectName: "patternTextBox"
        Layout.margins: Style.margin
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignTop
        placeholderText: "Enter text"
        text: root.editor ? root.editor.UserText : ""
        onTextEdited: root.editor.UserText = text
        // As the apply and cancel buttons.
        onAccepted: root.editor.Apply()
        Keys.onEscapePressed: root.editor.Cancel()
    }
    IconButton {
        objectName: "applyEditButton"
        Layout.margins: Style.margin
        Layout.alignment: Qt.AlignTop
        kind: Icons.check
        foreground: Theme.Palette.GreenCrayon
        toolTipText: "Apply"
        onClicked: root.editor.Apply()
    }
    IconButton {
        objectName: "cancelEditButton"
        Layout.margins: Style.margin
        Layout.alignment: Qt.AlignTop
        kind: Icons.close
        foreground: Theme.Palette.RedCrayon
        toolTipText: "Cancel"
        onClicked: root.editor.Cancel()
    }
}
