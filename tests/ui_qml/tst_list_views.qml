import QtQuick
import QtQuick.Controls
import QtTest
import Quillbend
// QtQuick has a Palette of its own: the window's colours are Theme.Palette.
import Quillbend as Theme

// The three list tabs share their frame: the add, cancel and confirm buttons, the blur and the
// disabled list while adding, the hidden selection column; each case says where they differ.
// TestCase itself is never visible: the views are built on the stage around it.
Item {
    id: stage
    width: 800
    height: 450

    TestCase {
        id: testCase
        name: "ListViews"
        when: windowShown

        Component { id: ruleView; RuleView {} }
        Component { id: filterView; FilterView {} }
        Component { id: browserView; BrowserPrefView {} }

        function init_data() {
            return [
                { tag: "rules", view: ruleView, add: "Add a rule",
                  confirm: "Add the rule to the top of the list",
                  remove: "Delete the pattern from the list", guide: "Get help with rules",
                  moves: true, catchAllLocks: true, editor: true },
                { tag: "filters", view: filterView, add: "Add a filter",
                  confirm: "Add the filter to the top of the list",
                  remove: "Delete the pattern from the list", guide: "Get help with filters",
                  moves: true, catchAllLocks: false, editor: true },
                { tag: "apps", view: browserView, add: "Add an app",
                  confirm: "Add the browser to the top of the list",
                  remove: "Remove the browser from the list", guide: "Get help with browsers",
                  moves: false, catchAllLocks: false, editor: false },
            ];
        }

        function make(data) {
            const vm = Fixtures.listViewModel();
            const view = createTemporaryObject(data.view, stage,
                                               { viewModel: vm, width: 800, height: 450 });
            verify(view !== null);
            return { vm: vm, view: view };
        }

        function part(view, name) {
            const found = findChild(view, name);
            verify(found !== null, "no " + name);
            return found;
        }

        function test_addFormButtons_data() { return init_data(); }
        function test_addFormButtons(data) {
            const t = make(data);
            const add = part(t.view, "addButton");
            const cancel = part(t.view, "cancelButton");
            const confirm = part(t.view, "confirmButton");
            const listPanel = part(t.view, "listPanel");
            const actions = part(t.view, "actionColumn");

            verify(add.visible);
            verify(!cancel.visible);
            verify(!confirm.visible);
            verify(listPanel.enabled);
            verify(!listPanel.layer.enabled, "no blur while not adding");
            compare(actions.opacity, 1.0);
            verify(!part(t.view, "addPanel").visible);

            mouseClick(add);
            compare(t.vm.Calls, ["BeginAdd"]);
            verify(t.vm.IsAdding);

            verify(!add.visible);
            verify(cancel.visible);
            verify(confirm.visible);
            verify(!confirm.enabled, "confirm waits for a valid form");
            verify(part(t.view, "addPanel").visible);
            verify(!listPanel.enabled);
            verify(listPanel.layer.enabled, "the list is blurred while adding");
            compare(t.view.blur.Radius, 10);
            compare(actions.opacity, 0.0);
            verify(!actions.visible, "the hidden selection column takes no clicks");
            // While adding, cancel and confirm take the first two places of the column.
            compare(cancel.mapToItem(t.view, 0, 0).y, add.mapToItem(t.view, 0, 0).y);

            t.vm.ToAdd.IsValid = true;
            verify(confirm.enabled);
            if (data.editor) {
                t.vm.ToAdd.Editor.IsEditing = true;
                verify(!confirm.enabled, "confirm waits while the form's pattern editor is open");
                t.vm.ToAdd.Editor.IsEditing = false;
                verify(confirm.enabled);
            }
            mouseClick(confirm);
            compare(t.vm.Calls, ["BeginAdd", "ConfirmAdd"]);
            verify(add.visible);
            verify(!listPanel.layer.enabled);

            mouseClick(add);
            // The column places its newly shown buttons at its next polish.
            tryVerify(() => !isPolishScheduled(part(t.view, "addColumn")));
            mouseClick(cancel);
            compare(t.vm.Calls, ["BeginAdd", "ConfirmAdd", "BeginAdd", "CancelAdd"]);
            verify(add.visible);
            verify(!cancel.visible);
        }

        function test_selectionButtons_data() { return init_data(); }
        function test_selectionButtons(data) {
            const t = make(data);
            const actions = part(t.view, "actionColumn");
            const promote = part(t.view, "promoteButton");
            const demote = part(t.view, "demoteButton");
            const remove = part(t.view, "deleteButton");

            verify(!actions.enabled, "nothing selected");
            t.vm.HaveSelection = true;
            verify(actions.enabled);
            t.vm.IsSelectionCatchAll = true;
            compare(actions.enabled, !data.catchAllLocks);
            t.vm.IsSelectionCatchAll = false;

            compare(promote.visible, data.moves);
            compare(demote.visible, data.moves);
            verify(remove.visible);
            if (data.moves) {
                verify(promote.enabled && demote.enabled);
                t.vm.SelectionIsFirst = true;
                verify(!promote.enabled);
                verify(demote.enabled);
                t.vm.SelectionIsFirst = false;
                t.vm.SelectionIsLast = true;
                verify(promote.enabled);
                verify(!demote.enabled);
                t.vm.SelectionIsLast = false;
                mouseClick(promote);
                mouseClick(demote);
            }
            mouseClick(remove);
            compare(t.vm.Calls, data.moves ? ["Promote", "Demote", "Delete"] : ["Delete"]);
            // The add button sits above the first selection button, never over it.
            verify(remove.mapToItem(t.view, 0, 0).y >=
                   part(t.view, "addButton").mapToItem(t.view, 0, 0).y + 50);
        }

        function test_texts_data() { return init_data(); }
        function test_texts(data) {
            const t = make(data);
            compare(part(t.view, "addButton").toolTipText, data.add);
            compare(part(t.view, "cancelButton").toolTipText, "Cancel");
            compare(part(t.view, "confirmButton").toolTipText, data.confirm);
            compare(part(t.view, "deleteButton").toolTipText, data.remove);
            if (data.moves) {
                compare(part(t.view, "promoteButton").toolTipText, "Promote the pattern up the list");
                compare(part(t.view, "demoteButton").toolTipText, "Demote the pattern down the list");
            }
            const guide = part(t.view, "guideButton");
            compare(guide.text, "Guide");
            compare(guide.font.capitalization, Font.MixedCase, "shown as written, not in capitals");
            compare(guide.ToolTip.text, data.guide);
            compare(part(t.view, "addButton").kind, Icons.plus);
            compare(part(t.view, "deleteButton").foreground, Theme.Palette.RedCrayon);
            compare(part(t.view, "confirmButton").foreground, Theme.Palette.GreenCrayon);
        }
    }
}
