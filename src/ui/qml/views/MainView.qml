import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillbend
// QtQuick has a Palette of its own: the window's colours are Theme.Palette.
import Quillbend as Theme

// The window's content: the URL test bar above the four tabs, whose strip lies on the left with
// the refresh button at its lower end. `viewModel` is the MainViewModel.
Item {
    id: root

    property QtObject viewModel
    // The maker's web site (below which the guide pages lie) and the download page.
    property string siteUrl: Links.websiteUrl
    property string downloadUrl: Links.downloadUrl

    readonly property string browserName: viewModel !== null && viewModel.BrowserToLaunch
                                          ? (viewModel.BrowserToLaunch.CosmeticName || "") : ""
    // The launch button's rule: a text in the box and a browser with a name.
    readonly property bool canLaunch: viewModel !== null && !!viewModel.LaunchUrl
                                      && browserName !== ""

    // The launch button is the window's default button: Enter in the box presses it.
    function launch() {
        if (canLaunch)
            viewModel.HandleLaunchClicked()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The URL test bar.
        Rectangle {
            objectName: "testBar"
            Layout.fillWidth: true
            Layout.margins: 10
            implicitHeight: bar.implicitHeight + 2 * border.width
            color: "transparent"
            border.width: 2
            border.color: Theme.Palette.LeadBlack2Brush
            radius: 15

            RowLayout {
                id: bar
                anchors.fill: parent
                anchors.margins: parent.border.width
                spacing: 0

                StyledTextField {
                    id: urlBox
                    objectName: "urlBox"
                    Layout.fillWidth: true
                    Layout.margins: Style.margin
                    placeholderText: "Enter a URL"
                    text: root.viewModel !== null ? root.viewModel.LaunchUrl : ""
                    onTextChanged: if (root.viewModel !== null && root.viewModel.LaunchUrl !== text)
                                       root.viewModel.LaunchUrl = text
                    onAccepted: root.launch()
                }
                Button {
                    id: launchButton
                    objectName: "launchButton"
                    Layout.margins: Style.margin
                    enabled: root.canLaunch
                    // The app's name as it is written (Material writes button texts in capitals).
                    font.capitalization: Font.MixedCase
                    onClicked: root.launch()
                    ToolTip.text: "Open in " + root.browserName
                    ToolTip.visible: hovered
                    ToolTip.delay: 500

                    contentItem: RowLayout {
                        spacing: Style.spacing
                        Text {
                            objectName: "browserName"
                            Layout.margins: -1
                            Layout.alignment: Qt.AlignVCenter
                            text: root.browserName
                            visible: root.browserName !== ""
                            color: launchButton.enabled ? launchButton.Material.foreground
                                                        : launchButton.Material.hintTextColor
                            font: launchButton.font
                        }
                        IconGlyph {
                            Layout.alignment: Qt.AlignVCenter
                            kind: Icons.openInApp
                            color: launchButton.enabled ? launchButton.Material.foreground
                                                        : launchButton.Material.hintTextColor
                        }
                    }
                }
            }
        }

        // The tabs: the strip on the left, the current tab's view beside it.
        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Item {
                id: strip
                Layout.fillHeight: true
                implicitWidth: tabs.implicitWidth

                ButtonGroup { id: tabGroup }

                Column {
                    id: tabs
                    Repeater {
                        model: [
                            { kind: Icons.link, tip: "Rules", name: "rulesTab" },
                            { kind: Icons.earth, tip: "Apps", name: "appsTab" },
                            { kind: Icons.filter, tip: "Filters", name: "filtersTab" },
                            { kind: Icons.cog, tip: "Settings", name: "settingsTab" }
                        ]
                        delegate: TabButton {
                            id: tab
                            required property var modelData
                            required property int index
                            objectName: modelData.name
                            width: 70
                            height: 60
                            ButtonGroup.group: tabGroup
                            checked: pages.currentIndex === index
                            onClicked: pages.currentIndex = index
                            ToolTip.text: modelData.tip
                            ToolTip.visible: hovered
                            ToolTip.delay: 500

                            contentItem: AlertTabHeader {
                                objectName: "tabHeader"
                                // Only the settings tab carries the update alert.
                                isAlertOn: tab.index === 3 && root.viewModel !== null
                                           && root.viewModel.IsUpdateAvailable
                                headerContent: Component {
                                    IconGlyph {
                                        kind: tab.modelData.kind
                                        size: 40
                                        width: 40
                                        height: 40
                                        color: tab.checked ? tab.Material.accentColor
                                                           : tab.Material.foreground
                                    }
                                }
                            }
                            // Marks the current tab.
                            Rectangle {
                                anchors.left: parent.left
                                anchors.verticalCenter: parent.verticalCenter
                                width: 3
                                height: parent.height - 16
                                radius: 1.5
                                color: tab.Material.accentColor
                                visible: tab.checked
                            }
                        }
                    }
                }

                IconButton {
                    objectName: "refreshButton"
                    anchors.bottom: parent.bottom
                    anchors.horizontalCenter: parent.horizontalCenter
                    anchors.margins: 10
                    height: 50
                    kind: Icons.refresh
                    toolTipText: "Scan for browsers and profiles"
                    onClicked: root.viewModel.HandleRefreshClicked()
                }
            }

            StackLayout {
                id: pages
                objectName: "pages"
                Layout.fillWidth: true
                Layout.fillHeight: true
                currentIndex: 0

                // A tab's view is built when it is first shown.
                Loader {
                    objectName: "rulesPage"
                    active: StackLayout.isCurrentItem || item !== null
                    sourceComponent: RuleView {
                        viewModel: root.viewModel !== null ? root.viewModel.RuleViewModel : null
                        siteUrl: root.siteUrl
                    }
                }
                Loader {
                    objectName: "appsPage"
                    active: StackLayout.isCurrentItem || item !== null
                    sourceComponent: BrowserPrefView {
                        viewModel: root.viewModel !== null ? root.viewModel.BrowserPrefViewModel
                                                           : null
                        siteUrl: root.siteUrl
                    }
                }
                Loader {
                    objectName: "filtersPage"
                    active: StackLayout.isCurrentItem || item !== null
                    sourceComponent: FilterView {
                        viewModel: root.viewModel !== null ? root.viewModel.FilterViewModel : null
                        siteUrl: root.siteUrl
                    }
                }
                Loader {
                    objectName: "settingsPage"
                    active: StackLayout.isCurrentItem || item !== null
                    sourceComponent: SettingsView {
                        viewModel: root.viewModel !== null ? root.viewModel.SettingsViewModel
                                                           : null
                        downloadUrl: root.downloadUrl
                    }
                }
            }
        }
    }
}
