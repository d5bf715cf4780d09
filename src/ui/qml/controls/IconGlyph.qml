import QtQuick
import Quillbend

// One icon of the Material Icons font; `kind` is a glyph of Icons (for example Icons.check).
Text {
    property string kind
    property int size: Style.iconSize

    text: kind
    font.family: Icons.family
    font.pixelSize: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
}
