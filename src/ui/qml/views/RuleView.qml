import QtQuick
import Quillbend

// The "Rules" tab: the rules, highest priority first, one card each; promote, demote and delete
// the selected rule, or add a new one at the top. `viewModel` is the RuleViewModel.
EditableList {
    id: root

    // The maker's web site, below which the guide pages lie.
    property string siteUrl

    guideToolTip: "Get help with rules"
    guideUrl: siteUrl + "/guide/overview/rules/rules.html"
    addToolTip: "Add a rule"
    confirmToolTip: "Add the rule to the top of the list"
    addFormEditing: viewModel !== null && viewModel.ToAdd !== null
                    && viewModel.ToAdd.Editor.IsEditing
    actionsEnabled: viewModel !== null && viewModel.HaveSelection && !viewModel.IsSelectionCatchAll

    header: HeaderRow {
        margins: 10
        titles: ["Pattern", "Type", "App", "Profile"]
        weights: [2, 1, 2, 2]
    }
    addCard: RuleCard {
        rule: root.viewModel ? root.viewModel.ToAdd : null
    }
    rowDelegate: ListRow {
        id: row
        viewModel: root.viewModel
        RuleCard {
            width: parent.width
            rule: row.item
        }
    }
}
