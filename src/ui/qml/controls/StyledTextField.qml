import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillbend
// QtQuick has a Palette of its own: the window's colours are Theme.Palette.
import Quillbend as Theme

// The text box of the window: rounded corners, the watermark as placeholder and, while
// `errorText` is set, a red frame and the error in a tooltip at the box.
TextField {
    id: control

    property string errorText
    readonly property bool hasError: errorText !== ""

    verticalAlignment: TextInput.AlignVCenter
    // The size of the window's other texts (Material's own text fields write larger, which cuts
    // a watermark such as "Enter a pattern" short in the narrow pattern column).
    font.pixelSize: 14
    // Material's own box is a bare underline with no side padding; inside the rounded frame the
    // text keeps off the border.
    leftPadding: 10
    rightPadding: 10

    background: Rectangle {
        radius: Style.radius
        color: "transparent"
        border.width: control.hasError || control.activeFocus ? 2 : 1
        border.color: control.hasError ? Theme.Palette.RedCrayon
                                       : control.activeFocus ? control.Material.accentColor
                                                             : control.Material.hintTextColor
    }

    // A box that is not being typed in shows the start of its text, as a long command or pattern
    // is read from the left.
    onTextChanged: if (!activeFocus) cursorPosition = 0
    onActiveFocusChanged: if (!activeFocus) cursorPosition = 0

    ToolTip.text: errorText
    ToolTip.visible: hasError && (hovered || activeFocus)
}
