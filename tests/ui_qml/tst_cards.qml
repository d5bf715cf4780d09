import QtQuick
import QtQuick.Controls
import QtTest
import Quillbend

// The cards and the pattern editor on real wrappers: what can be edited, the watermarks and
// tooltips, the error tooltip at the pattern box, and the editor's type box following the
// detection of the typed text.
// TestCase itself is never visible: the views are built on the stage around it.
Item {
    id: stage
    width: 800
    height: 450

    TestCase {
        id: testCase
        name: "Cards"
        when: windowShown

        Component { id: ruleCard; RuleCard { width: 700 } }
        Component { id: filterCard; FilterCard { width: 700 } }
        Component { id: browserCard; BrowserPrefCard { width: 700 } }
        Component { id: filterView; FilterView {} }

        function part(item, name) {
            const found = findChild(item, name);
            verify(found !== null, "no " + name);
            return found;
        }

        function typeInto(box, text) {
            box.forceActiveFocus();
            box.selectAll();
            keyClick(Qt.Key_Delete);
            for (const c of text)
                keyClick(c);
        }

        function test_patternEditorDetection_data() {
            return [
                { tag: "glob", start: "Contains", typed: "*example.com", type: "Glob" },
                { tag: "regex", start: "Contains", typed: "a.*b", type: "Regex" },
                { tag: "anchored text keeps the type", start: "Ends With", typed: "^abc",
                  type: "Ends With" },
            ];
        }
        function test_patternEditorDetection(data) {
            const rule = Fixtures.rule("x", "Glob", false);
            const card = createTemporaryObject(ruleCard, stage, { rule: rule });
            const editor = rule.Editor;
            const row = part(card, "ruleRow");
            const typeBox = part(card, "patternTypeBox");
            const textBox = part(card, "patternTextBox");
            verify(!typeBox.visible, "the editor is hidden until shown");

            mouseClick(part(card, "editButton"));
            verify(editor.IsEditing);
            verify(typeBox.visible);
            verify(!row.visible, "the rule's fields hide while editing");
            compare(typeBox.count, 5);
            compare([0, 1, 2, 3, 4].map(i => typeBox.textAt(i)),
                    ["Starts With", "Ends With", "Contains", "Regex", "Glob"]);
            compare(textBox.placeholderText, "Enter text");
            compare(part(card, "applyEditButton").toolTipText, "Apply");
            compare(part(card, "cancelEditButton").toolTipText, "Cancel");

            // An empty text is detected as Regex: empty the box before choosing the type.
            typeInto(textBox, "");
            typeBox.activated(typeBox.find(data.start));
            compare(editor.PatternType, data.start);
            compare(typeBox.currentText, data.start);
            for (const c of data.typed)
                keyClick(c);
            compare(editor.UserText, data.typed);
            compare(typeBox.currentText, data.type);

            mouseClick(part(card, "cancelEditButton"));
            verify(!editor.IsEditing);
            verify(row.visible);
            compare(rule.Pattern, "x", "cancel keeps the rule's pattern");
        }

        function test_patternEditorApply() {
            const rule = Fixtures.rule("x", "Glob", false);
            const card = createTemporaryObject(ruleCard, stage, { rule: rule });
            mouseClick(part(card, "editButton"));
            // The editor opens with the keyboard in its text box, after the text.
            const textBox = part(card, "patternTextBox");
            tryVerify(() => textBox.activeFocus);
            compare(textBox.cursorPosition, 1);
            typeInto(textBox, "a.*b");
            mouseClick(part(card, "applyEditButton"));
            compare(rule.Pattern, "a.*b");
            compare(rule.PatternType, "Regex");
            compare(part(card, "patternBox").text, "a.*b");
        }

        function test_ruleCard() {
            const rule = Fixtures.rule("*abc", "Regex", true);
            const card = createTemporaryObject(ruleCard, stage, { rule: rule });
            const box = part(card, "patternBox");
            compare(box.placeholderText, "Enter a pattern");
            compare(part(card, "editButton").toolTipText, "Edit this pattern");
            compare(part(card, "editButton").kind, Icons.pencil);
            compare(box.errorText, "Invalid regex. Did you mean \\*abc ?");
            compare(box.ToolTip.text, "Invalid regex. Did you mean \\*abc ?");
            verify(!part(card, "editButton").visible, "no edit button while the pattern is wrong");
            verify(part(card, "browserBox").enabled);
            compare(part(card, "browserBox").currentText, "First");
            verify(part(card, "patternCell").enabled);
            verify(part(card, "typeBox").enabled);
            // The fields line up: the same top and height for the box and the combo boxes.
            for (const name of ["typeBox", "browserBox", "profileBox"]) {
                const other = part(card, name);
                compare(other.mapToItem(card, 0, 0).y, box.mapToItem(card, 0, 0).y, name);
                compare(other.height, box.height, name);
            }

            typeInto(box, "\\*abc");
            compare(rule.Pattern, "\\*abc");
            compare(box.errorText, "");
            verify(part(card, "editButton").visible);
        }

        // The add form's card, 10 in from each side of the rules list in an 800 wide window,
        // shows the whole watermark of its pattern box.
        function test_patternWatermarkFitsTheAddForm() {
            const card = createTemporaryObject(ruleCard, stage,
                                               { rule: Fixtures.rule("", "Glob", false),
                                                 width: 630 });
            const box = part(card, "patternBox");
            let watermark = null;
            for (let i = 0; i < box.children.length; ++i) {
                const child = box.children[i];
                if (child.text === "Enter a pattern" && child.truncated !== undefined)
                    watermark = child;
            }
            verify(watermark !== null, "the watermark is drawn");
            verify(watermark.visible);
            verify(!watermark.truncated, "the watermark is cut short");
        }

        function test_catchAllCard() {
            const rule = Fixtures.rule(".*", "Regex", false);
            const card = createTemporaryObject(ruleCard, stage, { rule: rule });
            verify(!part(card, "patternCell").enabled);
            verify(!part(card, "typeBox").enabled);
            verify(!part(card, "browserBox").enabled, "no choices offered");
            verify(!part(card, "profileBox").enabled);
        }

        function test_filterCard() {
            const filter = Fixtures.filter();
            const card = createTemporaryObject(filterCard, stage, { filter: filter });
            compare(part(card, "nameBox").placeholderText, "Enter a name");
            compare(part(card, "patternBox").placeholderText, "Enter a find pattern");
            compare(part(card, "templateBox").placeholderText, "Enter a replace template");
            typeInto(part(card, "nameBox"), "n");
            typeInto(part(card, "patternBox"), "p");
            typeInto(part(card, "templateBox"), "t");
            compare([filter.Name, filter.UserText, filter.Template], ["n", "p", "t"]);
            verify(filter.IsValid);
            mouseClick(part(card, "editButton"));
            verify(filter.Editor.IsEditing);
            verify(!part(card, "filterRow").visible);
        }

        // A filters row: the card, and beside it the switch, centred on the card's height.
        function test_filterRow() {
            const view = createTemporaryObject(filterView, stage, { width: 800, height: 450 });
            const filter = Fixtures.filter();
            filter.IsEnabled = true;
            const row = view.rowDelegate.createObject(stage, { item: filter, width: 700 });
            verify(row !== null);
            const card = part(row, "filterCard");
            const box = part(row, "enabledBox");
            verify(box.checked);
            verify(card.enabled);
            fuzzyCompare(box.y + box.height / 2, card.y + card.height / 2, 1);
            verify(box.x >= card.x + card.width + 10, "the switch keeps its left margin");

            mouseClick(box);
            verify(!filter.IsEnabled);
            verify(!card.enabled, "a switched-off filter shows its card disabled");
            row.destroy();
        }

        // A long text in a box that is not being typed in shows its start, not its end; a
        // pattern's text ends before the edit button instead of running under it.
        function test_longTextShowsItsStart_data() {
            const path = "/home/someone/.local/share/programs/a-rather-long-path/bin/browser --new";
            return [
                { tag: "listed app's command", card: browserCard, box: "commandBox",
                  make: () => ({ browser: Fixtures.browser(path, false) }) },
                { tag: "filter's find pattern", card: filterCard, box: "patternBox",
                  button: "editButton",
                  make: () => {
                      const filter = Fixtures.filter();
                      filter.UserText = path + path;
                      return { filter: filter };
                  } },
            ];
        }
        function test_longTextShowsItsStart(data) {
            const card = createTemporaryObject(data.card, stage, data.make());
            const box = part(card, data.box);
            verify(box.contentWidth > box.width, "the text is longer than its box");
            compare(box.cursorPosition, 0);
            verify(box.positionToRectangle(0).x >= 0, "the first letter is in view");
            if (data.button) {
                verify(box.clip, "the text is cut at the box's end");
                verify(box.mapToItem(card, box.width, 0).x
                       <= part(card, data.button).mapToItem(card, 0, 0).x);
            }
        }

        function test_browserCard_data() {
            return [
                { tag: "listed", canSet: false },
                { tag: "add form", canSet: true },
            ];
        }
        function test_browserCard(data) {
            const browser = Fixtures.browser("stub --new", data.canSet);
            const card = createTemporaryObject(browserCard, stage, { browser: browser });
            const cell = part(card, "commandCell");
            const box = part(card, "commandBox");
            compare(box.text, "stub --new");
            compare(box.enabled, data.canSet);
            compare(part(card, "nameBox").text, "Stub");

            mouseMove(cell, cell.width / 2, cell.height / 2);
            tryCompare(cell.ToolTip, "visible", !data.canSet);
            compare(cell.ToolTip.text, data.canSet ? "" : "To edit a command, add a new app.");
            mouseMove(stage, 1, stage.height - 1);
            tryCompare(cell.ToolTip, "visible", false);
        }
    }
}
