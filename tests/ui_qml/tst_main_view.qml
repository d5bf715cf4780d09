import QtQuick
import QtQuick.Controls
import QtTest
import Quillbend
// QtQuick has a Palette of its own: the window's colours are Theme.Palette.
import Quillbend as Theme

// The main view: Enter in the test box and the launch button open the text only when there is
// a text and a named browser; the button shows that browser; the settings tab alone carries
// the update dot; the tabs, the refresh button and the box carry their texts.
Item {
    id: stage
    width: 800
    height: 450

    TestCase {
        id: testCase
        name: "MainView"
        when: windowShown

        Component { id: mainView; MainView {} }
        Component { id: alertHeader; AlertTabHeader {} }

        function make() {
            const vm = Fixtures.mainViewModel();
            const view = createTemporaryObject(mainView, stage,
                                               { viewModel: vm, width: 800, height: 450 });
            verify(view !== null);
            return { vm: vm, view: view };
        }

        function part(item, name) {
            const found = findChild(item, name);
            verify(found !== null, "no " + name);
            return found;
        }

        function test_enter_launches_data() {
            return [
                { tag: "url and named browser", url: "https://a.example/", name: "Firefox",
                  launched: true },
                { tag: "no url", url: "", name: "Firefox", launched: false },
                { tag: "browser without a name", url: "https://a.example/", name: "",
                  launched: false },
                { tag: "neither", url: "", name: "", launched: false },
            ];
        }
        function test_enter_launches(data) {
            const t = make();
            t.vm.LaunchUrl = data.url;
            t.vm.BrowserToLaunch = { CosmeticName: data.name };
            const box = part(t.view, "urlBox");
            const button = part(t.view, "launchButton");
            box.forceActiveFocus();
            keyClick(Qt.Key_Return);
            keyClick(Qt.Key_Enter);
            compare(t.vm.Calls, data.launched ? ["Launch " + data.url, "Launch " + data.url] : []);
            compare(button.enabled, data.launched);
            const name = part(button, "browserName");
            compare(name.visible, data.name !== "");
            compare(name.text, data.name);
            compare(name.font.capitalization, Font.MixedCase, "the name as it is written");
            compare(button.ToolTip.text, "Open in " + data.name);
        }

        function test_typing_sets_the_test_text() {
            const t = make();
            const box = part(t.view, "urlBox");
            compare(box.placeholderText, "Enter a URL");
            box.forceActiveFocus();
            keyClick(Qt.Key_A);
            keyClick(Qt.Key_B);
            compare(t.vm.LaunchUrl, "ab");
            t.vm.LaunchUrl = "https://b.example/";
            compare(box.text, "https://b.example/");
        }

        function test_update_dot_only_on_the_settings_tab() {
            const t = make();
            const tabs = ["rulesTab", "appsTab", "filtersTab", "settingsTab"];
            for (const tab of tabs)
                verify(!part(part(t.view, tab), "alertDot").visible, tab + " before a notice");
            t.vm.IsUpdateAvailable = true;
            for (const tab of tabs) {
                compare(part(part(t.view, tab), "alertDot").visible, tab === "settingsTab", tab);
            }
        }

        function test_tabs_texts_and_pages() {
            const t = make();
            const tips = { rulesTab: "Rules", appsTab: "Apps", filtersTab: "Filters",
                           settingsTab: "Settings" };
            const pages = { rulesTab: "rulesPage", appsTab: "appsPage", filtersTab: "filtersPage",
                            settingsTab: "settingsPage" };
            const stack = part(t.view, "pages");
            for (const tab in tips) {
                const button = part(t.view, tab);
                compare(button.ToolTip.text, tips[tab]);
                mouseClick(button);
                const page = part(t.view, pages[tab]);
                compare(stack.children[stack.currentIndex], page, tab);
                verify(page.item !== null, tab + " shows its view");
            }
        }

        // The tabs' guide links and the download link open the build's pages on the maker's site.
        function test_pages_of_the_makers_site() {
            const t = make();
            verify(Links.websiteUrl.startsWith("https://"));
            verify(!Links.websiteUrl.endsWith("/"));
            const guides = { rulesTab: ["rulesPage", "/guide/overview/rules/rules.html"],
                             appsTab: ["appsPage", "/guide/overview/browsers/browsers.html"],
                             filtersTab: ["filtersPage", "/guide/overview/filters/filters.html"] };
            for (const tab in guides) {
                mouseClick(part(t.view, tab));
                const page = part(t.view, guides[tab][0]);
                compare(String(page.item.guideUrl), Links.websiteUrl + guides[tab][1], tab);
            }
            mouseClick(part(t.view, "settingsTab"));
            compare(part(t.view, "settingsPage").item.downloadUrl, Links.downloadUrl);
            verify(Links.downloadUrl.startsWith("https://"));
        }

        function test_refresh_button() {
            const t = make();
            const refresh = part(t.view, "refreshButton");
            compare(refresh.toolTipText, "Scan for browsers and profiles");
            compare(refresh.kind, Icons.refresh);
            compare(refresh.height, 50);
            mouseClick(refresh);
            compare(t.vm.Calls, ["Refresh"]);
        }

        function test_alert_header_defaults() {
            const header = createTemporaryObject(alertHeader, stage);
            verify(header !== null);
            verify(header.isAlertOn);
            tryVerify(() => part(header, "headerContent").item !== null);
            compare(part(header, "headerContent").item.text, "HeaderName");
            const dot = part(header, "alertDot");
            compare(dot.text, "\u25CF");
            compare(dot.font.pixelSize, 10);
            compare(dot.color, Theme.Palette.OrangeCrayon);
            verify(dot.visible);
            header.isAlertOn = false;
            verify(!dot.visible);
        }
    }
}
