import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Qt5Compat.GraphicalEffects
import Quillbend
// QtQuick has a Palette of its own: the window's colours are Theme.Palette.
import Quillbend as Theme

// The frame every list tab shares: a header with the "Guide" link, the add form (shown while
// the view model IsAdding), the list, blurred and disabled while adding, and at its right the
// add, cancel and confirm buttons over the column of buttons that act on the selection (hidden
// while adding; a 50-high gap at its top leaves room for the add button).
//
// The view model (`viewModel`) gives Items, Selection, SelectionIndex, ToAdd, IsAdding, the
// selection flags and the Handle...Clicked commands. Each row is a ListRow, which marks the
// selection.
Item {
    id: root

    property QtObject viewModel
    // The header's column titles, laid out by the tab.
    property Component header
    // The card of the add form; it reads the view model's ToAdd.
    property Component addCard
    // The list's row, given `model.item` and `index` as a ListView delegate.
    property Component rowDelegate
    property string guideToolTip
    property url guideUrl
    property string addToolTip
    property string confirmToolTip
    property string deleteToolTip: "Delete the pattern from the list"
    // Whether the list offers promote and demote (apps keep their order).
    property bool canMove: true
    // Whether the selection buttons take input; visible only while not adding.
    property bool actionsEnabled: true
    // Whether the add form's pattern editor is open: confirm then waits until it is applied or
    // cancelled, so that what is stored is what the form shows.
    property bool addFormEditing: false
    // Room left and right of the button columns.
    property int sideLeftMargin: 15
    property int sideMargin: 15

    readonly property bool adding: viewModel !== null && viewModel.IsAdding
    readonly property var blur: blurConverter.Convert([adding])
    readonly property int sideWidth: Style.buttonHeight + sideLeftMargin + sideMargin

    AnyBooleanTrueToBlurEffectConverter {
        id: blurConverter
        Component.onCompleted: Radius = Style.blurRadius
    }
    BoolToOpacityConverter {
        id: opacityConverter
    }

    Loader {
        id: headerLoader
        objectName: "header"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: root.sideWidth
        anchors.top: parent.top
        height: Math.max(item ? item.implicitHeight : 0, guide.implicitHeight + 5)
        sourceComponent: root.header
    }
    Button {
        id: guide
        objectName: "guideButton"
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.topMargin: 5
        anchors.rightMargin: 10
        flat: true
        text: "Guide"
        // A link, written as it is (Material writes button texts in capitals).
        font.capitalization: Font.MixedCase
        font.underline: hovered
        ToolTip.text: root.guideToolTip
        ToolTip.visible: hovered
        onClicked: Qt.openUrlExternally(root.guideUrl)
    }

    ColumnLayout {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.rightMargin: root.sideWidth
        anchors.top: headerLoader.bottom
        anchors.bottom: parent.bottom
        spacing: 0

        Item {
            id: addPanel
            objectName: "addPanel"
            visible: root.adding
            Layout.fillWidth: true
            implicitHeight: addLoader.implicitHeight + 20
            Loader {
                id: addLoader
                anchors.fill: parent
                anchors.margins: 10
                sourceComponent: root.addCard
            }
        }

        Item {
            id: listPanel
            objectName: "listPanel"
            Layout.fillWidth: true
            Layout.fillHeight: true
            enabled: !root.adding
            layer.enabled: root.blur !== undefined && root.blur !== null
            layer.smooth: true
            layer.textureSize: GraphicsInfo.api === GraphicsInfo.Software
                               ? Qt.size(width / 6, height / 6) : Qt.size(0, 0)
            layer.effect: FastBlur {
                radius: root.blur ? root.blur.Radius : 0
            }

            ListView {
                id: list
                objectName: "list"
                anchors.fill: parent
                clip: true
                spacing: Style.spacing
                model: root.viewModel ? root.viewModel.Items : null
                // The rows mark the selection themselves (ListRow). The list keeps no current
                // row of its own: it would hand the keyboard to that row whenever it changed,
                // away from the field the user is typing in.
                currentIndex: -1
                keyNavigationEnabled: false
                delegate: root.rowDelegate
                ScrollBar.vertical: ScrollBar {}

                // The selected row is scrolled into sight.
                readonly property int selectionIndex: root.viewModel
                                                      ? root.viewModel.SelectionIndex : -1
                onSelectionIndexChanged: if (selectionIndex >= 0)
                                             positionViewAtIndex(selectionIndex, ListView.Contain)
            }
        }
    }

    Column {
        id: actionColumn
        objectName: "actionColumn"
        anchors.right: parent.right
        anchors.top: headerLoader.bottom
        anchors.topMargin: 15
        anchors.rightMargin: root.sideMargin
        opacity: opacityConverter.Convert(root.adding)
        // An invisible button must not take clicks either.
        visible: opacity > 0
        enabled: root.actionsEnabled
        spacing: Style.spacing

        Item {
            width: Style.buttonHeight
            height: 50
        }
        IconButton {
            objectName: "promoteButton"
            visible: root.canMove
            enabled: root.viewModel !== null && !root.viewModel.SelectionIsFirst
            kind: Icons.chevronUp
            toolTipText: "Promote the pattern up the list"
            onClicked: root.viewModel.HandlePromoteClicked()
        }
        IconButton {
            objectName: "demoteButton"
            visible: root.canMove
            enabled: root.viewModel !== null && !root.viewModel.SelectionIsLast
            kind: Icons.chevronDown
            toolTipText: "Demote the pattern down the list"
            onClicked: root.viewModel.HandleDemoteClicked()
        }
        IconButton {
            objectName: "deleteButton"
            kind: Icons.deleteBin
            foreground: Theme.Palette.RedCrayon
            toolTipText: root.deleteToolTip
            onClicked: root.viewModel.HandleDeleteClicked()
        }
    }

    Column {
        objectName: "addColumn"
        anchors.right: parent.right
        anchors.top: headerLoader.bottom
        anchors.topMargin: 15
        anchors.rightMargin: root.sideMargin
        spacing: Style.spacing

        IconButton {
            objectName: "addButton"
            visible: !root.adding
            kind: Icons.plus
            foreground: Theme.Palette.GreenCrayon
            toolTipText: root.addToolTip
            onClicked: root.viewModel.HandleBeginAddClicked()
        }
        IconButton {
            objectName: "cancelButton"
            visible: root.adding
            kind: Icons.close
            foreground: Theme.Palette.RedCrayon
            toolTipText: "Cancel"
            onClicked: root.viewModel.HandleCancelAddClicked()
        }
        IconButton {
            objectName: "confirmButton"
            visible: root.adding
            enabled: root.viewModel !== null && root.viewModel.ToAdd !== null
                     && root.viewModel.ToAdd.IsValid && !root.addFormEditing
            kind: Icons.check
            foreground: Theme.Palette.GreenCrayon
            toolTipText: root.confirmToolTip
            onClicked: root.viewModel.HandleConfirmAddClicked()
        }
    }
}
