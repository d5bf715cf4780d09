import QtQuick
import QtQuick.Controls.Material
import Quillbend
// QtQuick has a Palette of its own: the window's colours are Theme.Palette.
import Quillbend as Theme

// The rounded frame of a text box (`field`, a StyledTextField): red while the box reports an
// error, the accent colour while it has the keyboard.
Rectangle {
    required property Item field

    radius: Style.radius
    color: "transparent"
    border.width: field.hasError || field.activeFocus ? 2 : 1
    border.color: field.hasError ? Theme.Palette.RedCrayon
                                 : field.activeFocus ? field.Material.accentColor
                                                     : field.Material.hintTextColor
}
