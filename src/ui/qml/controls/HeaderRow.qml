import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillbend

// The column titles of a list tab: `titles` over columns whose widths stand in the ratio of
// `weights` (the cards below use the same ratio). A weight of 0 leaves the column its natural
// width. `margins` frame the whole row; `indent` adds room before the first title only.
Item {
    id: root

    property var titles: []
    property var weights: []
    property int margins: 0
    property int indent: 0

    implicitHeight: row.implicitHeight + 2 * margins

    RowLayout {
        id: row
        objectName: "headerTitles"
        anchors.fill: parent
        anchors.margins: root.margins
        spacing: 0

        readonly property real unit: {
            let sum = 0;
            for (const w of root.weights) sum += w;
            return sum > 0 ? (width - root.indent) / sum : 0;
        }

        Repeater {
            model: root.titles.length
            Label {
                required property int index
                Layout.margins: Style.margin
                Layout.leftMargin: Style.margin + (index === 0 ? root.indent : 0)
                Layout.preferredWidth: root.weights[index] > 0
                                       ? row.unit * root.weights[index] - 2 * Style.margin
                                       : implicitWidth
                text: root.titles[index]
                elide: Text.ElideRight
            }
        }
    }
}
