import QtQuick
import QtQuick.Layouts
import Quillbend
// QtQuick has a Palette of its own: the window's colours are Theme.Palette.
import Quillbend as Theme

// The card of one filter (`filter`, an ObservableFilter): its name, find pattern with the edit
// button and replace template; or, while the pattern editor is open, the editor in their place.
Rectangle {
    id: root

    property QtObject filter

    implicitHeight: Math.max(editor.implicitHeight, row.implicitHeight) + 2 * border.width
    color: "transparent"
    radius: Style.cardRadius
    border.width: Style.cardBorder
    border.color: Theme.Palette.LeadBlack2Brush

    PatternEditor {
        id: editor
        anchors.fill: parent
        anchors.margins: root.border.width
        editor: root.filter ? root.filter.Editor : null
    }

    RowLayout {
        id: row
        objectName: "filterRow"
        anchors.fill: parent
        anchors.margins: root.border.width
        visible: root.filter !== null && !root.filter.Editor.IsEditing
        spacing: 0

        readonly property real unit: width / 3

        StyledTextField {
            objectName: "nameBox"
            Layout.preferredWidth: row.unit - 2 * Style.margin
            Layout.margins: Style.margin
            Layout.alignment: Qt.AlignTop
            placeholderText: "Enter a name"
            text: root.filter ? root.filter.Name : ""
            onTextEdited: root.filter.Name = text
        }
        PatternField {
            objectName: "findCell"
            Layout.preferredWidth: row.unit
            Layout.alignment: Qt.AlignTop
            editor: root.filter ? root.filter.Editor : null
            hasErrors: root.filter !== null && root.filter.HasErrors
            placeholderText: "Enter a find pattern"
            text: root.filter ? root.filter.UserText : ""
            onTextEdited: text => root.filter.UserText = text
        }
        StyledTextField {
            objectName: "templateBox"
            Layout.preferredWidth: row.unit - 2 * Style.margin
            Layout.margins: Style.margin
            Layout.alignment: Qt.AlignTop
            placeholderText: "Enter a replace template"
            text: root.filter ? root.filter.Template : ""
            onTextEdited: root.filter.Template = text
        }
    }
}
