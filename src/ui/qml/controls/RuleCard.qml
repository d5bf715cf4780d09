import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillbend
// QtQuick has a Palette of its own: the window's colours are Theme.Palette.
import Quillbend as Theme

// The card of one rule (`rule`, an ObservableRule): its pattern with the edit button, its type,
// app and profile; or, while the pattern editor is open, the editor in their place. The
// catch-all rule's pattern and type cannot be edited; its app and profile can.
Rectangle {
    id: root

    property QtObject rule
    // Read when the card gets its rule: the catch-all flag announces no change of its own.
    property bool isCatchAll: false

    function readCatchAll() {
        isCatchAll = rule !== null && rule.IsCatchAll;
    }
    onRuleChanged: readCatchAll()
    Component.onCompleted: readCatchAll()

    implicitHeight: Math.max(editor.implicitHeight, row.implicitHeight) + 2 * border.width
    color: "transparent"
    radius: Style.cardRadius
    border.width: Style.cardBorder
    border.color: Theme.Palette.LeadBlack2Brush

    PatternEditor {
        id: editor
        anchors.fill: parent
        anchors.margins: root.border.width
        editor: root.rule ? root.rule.Editor : null
    }

    RowLayout {
        id: row
        objectName: "ruleRow"
        anchors.fill: parent
        anchors.margins: root.border.width
        visible: root.rule !== null && !root.rule.Editor.IsEditing
        spacing: 0

        readonly property real unit: width / 7

        PatternField {
            objectName: "patternCell"
            enabled: !root.isCatchAll
            Layout.preferredWidth: row.unit * 2
            Layout.alignment: Qt.AlignTop
            editor: root.rule ? root.rule.Editor : null
            hasErrors: root.rule !== null && root.rule.HasErrors
            placeholderText: "Enter a pattern"
            text: root.rule ? root.rule.Pattern : ""
            errorText: root.rule ? root.rule.PatternError : ""
            onTextEdited: text => root.rule.Pattern = text
        }
        StyledComboBox {
            objectName: "typeBox"
            enabled: !root.isCatchAll
            Layout.preferredWidth: row.unit - 2 * Style.margin
            Layout.margins: Style.margin
            Layout.alignment: Qt.AlignTop
            model: root.rule ? root.rule.RuleTypes : []
            currentIndex: root.rule ? model.indexOf(root.rule.Type) : -1
            onActivated: index => root.rule.Type = textAt(index)
        }
        StyledComboBox {
            objectName: "browserBox"
            enabled: root.rule !== null && root.rule.HaveBrowserChoices
            Layout.preferredWidth: row.unit * 2 - 2 * Style.margin
            Layout.margins: Style.margin
            Layout.alignment: Qt.AlignTop
            textRole: "CosmeticName"
            model: root.rule ? root.rule.BrowserChoices : []
            currentIndex: root.rule ? root.rule.BrowserIndex : -1
            onActivated: index => root.rule.BrowserIndex = index
        }
        StyledComboBox {
            objectName: "profileBox"
            enabled: root.rule !== null && root.rule.HaveProfileChoices
            Layout.preferredWidth: row.unit * 2 - 2 * Style.margin
            Layout.margins: Style.margin
            Layout.alignment: Qt.AlignTop
            textRole: "CosmeticName"
            model: root.rule ? root.rule.ProfileChoices : []
            currentIndex: root.rule ? root.rule.ProfileIndex : -1
            onActivated: index => root.rule.ProfileIndex = index
        }
    }
}
