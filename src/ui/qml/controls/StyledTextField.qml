import QtQuick
import QtQuick.Controls
import Quillbend

// The text box of the window: rounded corners, the watermark as placeholder and, while
// `errorText` is set, a red frame and the error in a tooltip at the box. Without `framed` the
// box draws no frame of its own (its holder draws a TextFrame around more than the box).
TextField {
    id: control

    property string errorText
    readonly property bool hasError: errorText !== ""
    property bool framed: true

    verticalAlignment: TextInput.AlignVCenter
    // A pasted line break would be stored unseen: while the user works in the box, it keeps to
    // the one line it shows. A text it is given (a stored one) is shown as it is.
    validator: activeFocus ? oneLine : null
    OneLineValidator {
        id: oneLine
    }
    // The validator would replace the whole text, and with it the undo history, so that undo
    // could not take a paste back: a pasted text with line breaks is pasted here as its one
    // line, in one change that one undo takes back.
    Keys.onPressed: event => {
        if (readOnly || !event.matches(StandardKey.Paste))
            return;
        const line = oneLine.ClipboardLine();
        if (line === undefined)
            return;
        event.accepted = true;
        if (line === "") {
            remove(selectionStart, selectionEnd);
            return;
        }
        // A paste ends the undo step of what was typed before it; a move of the cursor does
        // that, as taking away a selection does.
        if (selectedText === "" && cursorPosition > 0) {
            const at = cursorPosition;
            cursorPosition = at - 1;
            cursorPosition = at;
        }
        oneLine.Type(control, line);
    }
    // The size of the window's other texts (Material's own text fields write larger, which cuts
    // a watermark such as "Enter a pattern" short in the narrow pattern column).
    font.pixelSize: 14
    // Material's own box is a bare underline with no side padding; inside the rounded frame the
    // text keeps off the border.
    leftPadding: 10
    rightPadding: 10
    // Material leaves room below the text for its underline; in the frame the text is centred.
    topPadding: 12
    bottomPadding: 12
    implicitHeight: Style.fieldHeight

    background: TextFrame {
        field: control
        visible: control.framed
    }

    // A box that is not being typed in shows the start of its text, as a long command or pattern
    // is read from the left.
    onTextChanged: if (!activeFocus) cursorPosition = 0
    onActiveFocusChanged: if (!activeFocus) cursorPosition = 0

    ToolTip.text: errorText
    ToolTip.visible: hasError && (hovered || activeFocus)
}
