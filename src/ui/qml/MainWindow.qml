import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import Quillbend

// The main window: 800×450 in the Material style's requested variant, the main view as its
// content. The title and the icon are set from C++. It keeps a size at which every tab shows
// its controls and texts whole: narrower, the add forms' watermarks and the type boxes are cut;
// lower, the refresh button runs into the tab strip and the delete button off the window.
ApplicationWindow {
    id: window

    required property QtObject viewModel
    // The requested theme variant (AppTheme).
    required property QtObject theme

    width: 800
    height: 450
    minimumWidth: 765
    minimumHeight: 385
    title: "Quillbend"
    Material.theme: theme !== null && !theme.Dark ? Material.Light : Material.Dark
    Material.accent: Material.LightBlue

    MainView {
        anchors.fill: parent
        viewModel: window.viewModel
    }
}
