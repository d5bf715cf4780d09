import QtQuick
import Quillbend
// QtQuick has a Palette of its own: the window's colours are Theme.Palette.
import Quillbend as Theme

// A row of an editable list: a tap anywhere on it, or the focus entering one of its fields,
// makes its item (`item`, the row's wrapper) the view model's Selection, and the row is marked
// while it is. The row's content is laid over the mark.
FocusScope {
    id: root

    property QtObject viewModel
    required property QtObject item
    default property alias content: body.data
    readonly property bool selected: viewModel !== null && item !== null
                                     && viewModel.Selection === item

    function select() {
        if (viewModel && item && viewModel.Selection !== item)
            viewModel.Selection = item;
    }

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: body.childrenRect.height

    Rectangle {
        objectName: "selectionMark"
        anchors.fill: parent
        visible: root.selected
        radius: Style.cardRadius
        color: Theme.Palette.SkyBlue
        opacity: 0.25
    }
    Item {
        id: body
        anchors.fill: parent
    }

    onActiveFocusChanged: if (activeFocus) select()
    TapHandler {
        onTapped: root.select()
    }
}
