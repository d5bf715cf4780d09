import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Quillbend

// The "Filters" tab: the URL rewrite filters, each with its switch; promote, demote and delete
// the selected filter, or add a new one at the top. `viewModel` is the FilterViewModel.
EditableList {
    id: root

    // The maker's web site, below which the guide pages lie.
    property string siteUrl
    // The "On" column, shared by the header and the rows' check boxes; a check box keeps 10 free
    // on its left and is centred in the rest.
    readonly property int onColumnWidth: 60
    readonly property real onCentreFromRight: (onColumnWidth - 10) / 2

    guideToolTip: "Get help with filters"
    guideUrl: siteUrl + "/guide/overview/filters/filters.html"
    addToolTip: "Add a filter"
    confirmToolTip: "Add the filter to the top of the list"
    addFormEditing: viewModel !== null && viewModel.ToAdd !== null
                    && viewModel.ToAdd.Editor.IsEditing
    actionsEnabled: viewModel !== null && viewModel.HaveSelection
    // As in the rules tab: the "Guide" link lies over the button column, clear of the titles.
    sideLeftMargin: 15
    sideMargin: 15

    header: Item {
        implicitHeight: titles.implicitHeight
        // In line with the other tabs' titles: centred on the height the "Guide" link gives.
        HeaderRow {
            id: titles
            anchors.fill: parent
            anchors.rightMargin: root.onColumnWidth
            indent: 10
            titles: ["Name", "Find", "Replace"]
            weights: [1, 1, 1]
        }
        Label {
            anchors.horizontalCenter: parent.right
            anchors.horizontalCenterOffset: -root.onCentreFromRight
            anchors.verticalCenter: parent.verticalCenter
            text: "On"
        }
    }
    addCard: FilterCard {
        filter: root.viewModel ? root.viewModel.ToAdd : null
    }
    rowDelegate: ListRow {
        id: row
        viewModel: root.viewModel
        FilterCard {
            id: card
            objectName: "filterCard"
            width: parent.width - root.onColumnWidth
            enabled: row.item !== null && row.item.IsEnabled
            filter: row.item
        }
        CheckBox {
            objectName: "enabledBox"
            x: parent.width - root.onCentreFromRight - width / 2
            anchors.verticalCenter: card.verticalCenter
            checked: row.item !== null && row.item.IsEnabled
            onToggled: row.item.IsEnabled = checked
        }
    }
}
