import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import QtQuick.Layouts
import Quillbend
// QtQuick has a Palette of its own: the window's colours are Theme.Palette.
import Quillbend as Theme

// The settings tab: the default-browser, dark-mode and automatic-update switches and, once an
// update is known, the update notice with its download link. `viewModel` is the
// SettingsViewModel.
Item {
    id: root

    property QtObject viewModel
    // The product's download page.
    property string downloadUrl

    // A switch: two buttons in one place, the on-state one shown while `on`.
    component SwitchButtons: Item {
        id: pair

        property bool on: false
        signal toggled

        implicitWidth: 60
        implicitHeight: Style.buttonHeight

        IconButton {
            objectName: "offButton"
            anchors.fill: parent
            visible: !pair.on
            kind: Icons.toggleSwitchOffOutline
            iconSize: 40
            background: Rectangle { color: "#00FFFFFF" }
            onClicked: pair.toggled()
        }
        IconButton {
            objectName: "onButton"
            anchors.fill: parent
            visible: pair.on
            kind: Icons.toggleSwitch
            iconSize: 40
            background: Rectangle { color: "#00FFFFFF" }
            onClicked: pair.toggled()
        }
    }

    Rectangle {
        anchors.fill: parent
        anchors.margins: 10
        color: "transparent"
        radius: Style.cardRadius
        border.width: Style.cardBorder
        border.color: Theme.Palette.LeadBlack2Brush

        GridLayout {
            anchors.fill: parent
            anchors.margins: 5
            columns: 3
            rowSpacing: 0
            columnSpacing: 0

            Label {
                Layout.margins: Style.margin
                Layout.alignment: Qt.AlignVCenter
                text: "Is Default Browser"
            }
            SwitchButtons {
                objectName: "defaultBrowserSwitch"
                Layout.margins: Style.margin
                on: root.viewModel !== null && root.viewModel.IsDefaultBrowser
                onToggled: root.viewModel.HandleToggleDefaultBrowserClicked()
            }
            Item { Layout.fillWidth: true }

            Label {
                Layout.margins: Style.margin
                Layout.alignment: Qt.AlignVCenter
                text: "Dark Mode"
            }
            SwitchButtons {
                objectName: "darkModeSwitch"
                Layout.margins: Style.margin
                on: root.viewModel !== null && root.viewModel.Theme.DarkMode.Value
                onToggled: root.viewModel.HandleToggleDarkModeClicked()
            }
            Item { Layout.fillWidth: true }

            Label {
                Layout.margins: Style.margin
                Layout.alignment: Qt.AlignVCenter
                text: "Auto Update"
            }
            SwitchButtons {
                objectName: "autoUpdateSwitch"
                Layout.margins: Style.margin
                on: root.viewModel !== null && root.viewModel.AutoUpdate.Value
                onToggled: root.viewModel.HandleToggleAutoUpdateClicked()
            }
            Item { Layout.fillWidth: true }

            ColumnLayout {
                objectName: "updateNotice"
                Layout.margins: Style.margin
                Layout.columnSpan: 3
                spacing: Style.spacing
                visible: root.viewModel !== null && root.viewModel.IsUpdateAvailable

                RowLayout {
                    Layout.margins: Style.margin
                    spacing: Style.spacing
                    Label {
                        Layout.alignment: Qt.AlignVCenter
                        text: "\u25CF"
                        font.pixelSize: 10
                        color: Theme.Palette.OrangeCrayon
                    }
                    Label {
                        Layout.alignment: Qt.AlignVCenter
                        text: "Update available:"
                    }
                    Label {
                        objectName: "nextVersion"
                        Layout.alignment: Qt.AlignVCenter
                        text: root.viewModel && root.viewModel.NextVersion
                              ? root.viewModel.NextVersion : ""
                    }
                }
                Button {
                    objectName: "downloadLink"
                    Layout.leftMargin: 20
                    flat: true
                    ToolTip.text: "Download the update"
                    ToolTip.visible: hovered
                    onClicked: Qt.openUrlExternally(root.downloadUrl)
                    contentItem: RowLayout {
                        spacing: Style.spacing
                        Label {
                            Layout.alignment: Qt.AlignVCenter
                            text: "Download now"
                            font.underline: true
                        }
                        IconGlyph {
                            Layout.alignment: Qt.AlignVCenter
                            kind: Icons.download
                            color: Material.foreground
                        }
                    }
                }
            }

            Item {
                Layout.columnSpan: 3
                Layout.fillHeight: true
            }
        }
    }
}
