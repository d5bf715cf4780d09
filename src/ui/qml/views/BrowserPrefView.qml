import QtQuick
import Quillbend

// The "Apps" tab: the apps that rules can send links to; rename one, delete the selected one,
// or add a custom app at the top. `viewModel` is the BrowserPrefViewModel.
EditableList {
    id: root

    // The maker's web site, below which the guide pages lie.
    property string siteUrl

    guideToolTip: "Get help with browsers"
    guideUrl: siteUrl + "/guide/overview/browsers/browsers.html"
    addToolTip: "Add an app"
    confirmToolTip: "Add the browser to the top of the list"
    deleteToolTip: "Remove the browser from the list"
    canMove: false
    sideLeftMargin: 0
    sideMargin: 5
    actionsEnabled: viewModel !== null && viewModel.HaveSelection

    header: HeaderRow {
        indent: 10
        titles: ["Command", "App Name"]
        weights: [2, 1]
    }
    addCard: BrowserPrefCard {
        browser: root.viewModel ? root.viewModel.ToAdd : null
    }
    rowDelegate: ListRow {
        id: row
        viewModel: root.viewModel
        BrowserPrefCard {
            width: parent.width
            browser: row.item
        }
    }
}
