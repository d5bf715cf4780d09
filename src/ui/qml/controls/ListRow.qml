import QtQuick
import Quillbend

// A row of an editable list: a tap anywhere on it, or the focus entering one of its fields,
// makes its item (`item`, the row's wrapper) the view model's Selection.
FocusScope {
    id: root

    property QtObject viewModel
    required property QtObject item

    function select() {
        if (viewModel && item && viewModel.Selection !== item)
            viewModel.Selection = item;
    }

    width: ListView.view ? ListView.view.width : implicitWidth
    implicitHeight: childrenRect.height

    onActiveFocusChanged: if (activeFocus) select()
    TapHandler {
        onTapped: root.select()
    }
}
