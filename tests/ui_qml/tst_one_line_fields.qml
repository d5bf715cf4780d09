import QtQuick
import QtQuick.Controls
import QtTest
import Quillbend

// Every one-line text box of the cards takes a pasted text as the one line it shows: the line
// breaks of a line copied from a terminal, of CRLF or of several lines are removed before the
// wrapper hears of the text, while a stored text with a line break is left as it is.
Item {
    id: stage
    width: 800
    height: 450

    TestCase {
        name: "OneLineFields"
        when: windowShown

        Component { id: ruleCard; RuleCard { width: 700 } }
        Component { id: filterCard; FilterCard { width: 700 } }
        Component { id: browserCard; BrowserPrefCard { width: 700 } }
        Component { id: spy; SignalSpy {} }
        // Puts multi-line text on the clipboard, as another program would.
        Component { id: source; TextEdit {} }

        function copy(text) {
            const edit = createTemporaryObject(source, stage, { text: text });
            edit.selectAll();
            edit.copy();
        }

        // Each box, the card it sits on and the wrapper property it writes.
        function fields() {
            const rule = Fixtures.rule("x", "Contains", false);
            const filter = Fixtures.filter();
            const browser = Fixtures.browser("", true);
            return [
                { card: ruleCard, props: { rule: rule }, box: "patternBox", model: rule,
                  property: "Pattern" },
                { card: filterCard, props: { filter: filter }, box: "nameBox", model: filter,
                  property: "Name" },
                { card: filterCard, props: { filter: filter }, box: "patternBox", model: filter,
                  property: "UserText" },
                { card: filterCard, props: { filter: filter }, box: "templateBox", model: filter,
                  property: "Template" },
                { card: browserCard, props: { browser: browser }, box: "commandBox",
                  model: browser, property: "Command" },
                { card: browserCard, props: { browser: browser }, box: "nameBox", model: browser,
                  property: "CosmeticName" },
            ];
        }

        function test_pasteKeepsOneLine_data() {
            return [
                { tag: "trailing LF", copied: "github.com\n", line: "github.com" },
                { tag: "trailing CRLF", copied: "github.com\r\n", line: "github.com" },
                { tag: "two lines", copied: "git\nhub.com", line: "github.com" },
                { tag: "Unicode line separator", copied: "git\u2028hub.com", line: "github.com" },
            ];
        }
        function test_pasteKeepsOneLine(data) {
            for (const f of fields()) {
                const card = createTemporaryObject(f.card, stage, f.props);
                const box = findChild(card, f.box);
                verify(box !== null, "no " + f.box);
                box.forceActiveFocus();
                box.selectAll();
                copy("ab");
                box.paste();
                copy(data.copied);
                box.cursorPosition = 1;
                box.paste();
                const expected = "a" + data.line + "b";
                compare(box.text, expected, f.box);
                compare(f.model[f.property], expected, f.property);
                compare(box.cursorPosition, 1 + data.line.length, f.box + " cursor");
            }
        }

        // Such a paste over a selection is one change of the text, which undo takes back as a
        // whole; after typing, undo keeps what was typed. The wrapper follows the box each time.
        function test_undoTakesAPasteBack() {
            for (const f of fields()) {
                const card = createTemporaryObject(f.card, stage, f.props);
                const box = findChild(card, f.box);
                const edits = createTemporaryObject(spy, stage,
                                                    { target: box, signalName: "textEdited" });
                box.forceActiveFocus();
                const before = box.text;
                copy("one\ntwo\n");
                box.selectAll();
                keySequence(StandardKey.Paste);
                compare(box.text, "onetwo", f.box);
                compare(edits.count, 1, f.box + " edits");
                compare(f.model[f.property], box.text, f.property);
                keySequence(StandardKey.Undo);
                compare(box.text, before, f.box + " after undo");
                compare(f.model[f.property], box.text, f.property + " after undo");

                box.cursorPosition = box.length;
                keyClick(Qt.Key_Z);
                keySequence(StandardKey.Paste);
                compare(box.text, before + "zonetwo", f.box);
                keySequence(StandardKey.Undo);
                compare(box.text, before + "z", f.box + " after undo");
                compare(f.model[f.property], box.text, f.property + " after undo");
            }
        }

        // Shown, then clicked into: the stored text changes only when the user edits it.
        function test_storedLineBreakIsNotRewritten() {
            const rule = Fixtures.rule("stored\n", "Contains", false);
            const card = createTemporaryObject(ruleCard, stage, { rule: rule });
            const box = findChild(card, "patternBox");
            compare(rule.Pattern, "stored\n");
            mouseClick(box);
            verify(box.activeFocus);
            compare(rule.Pattern, "stored\n");
            box.cursorPosition = 6;
            keyClick(Qt.Key_X);
            compare(rule.Pattern, "storedx");
        }
    }
}
