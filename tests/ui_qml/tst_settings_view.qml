import QtQuick
import QtQuick.Controls
import QtTest
import Quillbend

// Each switch shows the off-state icon or the on-state one after its flag, and both buttons of
// a switch run its one command; the update notice shows only once an update is known.
// TestCase itself is never visible: the views are built on the stage around it.
Item {
    id: stage
    width: 800
    height: 450

    TestCase {
        id: testCase
        name: "SettingsView"
        when: windowShown

        Component { id: settingsView; SettingsView {} }

        function make() {
            const vm = Fixtures.settingsViewModel();
            const view = createTemporaryObject(settingsView, stage,
                                               { viewModel: vm, width: 800, height: 450 });
            verify(view !== null);
            return { vm: vm, view: view };
        }

        function part(item, name) {
            const found = findChild(item, name);
            verify(found !== null, "no " + name);
            return found;
        }

        function test_switch_data() {
            return [
                { tag: "default browser", name: "defaultBrowserSwitch",
                  set: (vm, on) => vm.IsDefaultBrowser = on, call: "ToggleDefaultBrowser" },
                { tag: "dark mode", name: "darkModeSwitch",
                  set: (vm, on) => vm.Theme.DarkMode.Value = on, call: "ToggleDarkMode" },
                { tag: "auto update", name: "autoUpdateSwitch",
                  set: (vm, on) => vm.AutoUpdate.Value = on, call: "ToggleAutoUpdate" },
            ];
        }
        function test_switch(data) {
            const t = make();
            const sw = part(t.view, data.name);
            const off = part(sw, "offButton");
            const on = part(sw, "onButton");
            compare(off.kind, Icons.toggleSwitchOffOutline);
            compare(on.kind, Icons.toggleSwitch);
            compare(off.iconSize, 40);
            compare(off.height, 50);

            verify(off.visible && !on.visible, "off until the flag is true");
            mouseClick(off);
            compare(t.vm.Calls, [data.call]);
            verify(off.visible, "the switch follows the flag, not the click");

            data.set(t.vm, true);
            verify(on.visible && !off.visible);
            mouseClick(on);
            compare(t.vm.Calls, [data.call, data.call]);
            data.set(t.vm, false);
            verify(off.visible && !on.visible);
        }

        function test_updateNotice() {
            const t = make();
            const notice = part(t.view, "updateNotice");
            verify(!notice.visible);
            t.vm.IsUpdateAvailable = true;
            t.vm.NextVersion = "2.1.0";
            verify(notice.visible);
            compare(part(t.view, "nextVersion").text, "2.1.0");
            t.vm.NextVersion = "2.2.0";
            compare(part(t.view, "nextVersion").text, "2.2.0");
            compare(part(t.view, "downloadLink").ToolTip.text, "Download the update");
        }
    }
}
