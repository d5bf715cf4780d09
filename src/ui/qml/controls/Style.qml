pragma Singleton
import QtQuick

// The shared look of the window's controls: the margins, corner radii and spacing that text
// boxes, combo boxes, buttons and stacks take unless a place sets its own.
QtObject {
    readonly property int margin: 5
    readonly property int radius: 10
    readonly property int spacing: 5

    // Text boxes and combo boxes, so that the fields of a card line up.
    readonly property int fieldHeight: 40

    // Cards and framed panels.
    readonly property int cardBorder: 2
    readonly property int cardRadius: 15

    // Icon buttons of the list views and the settings switches.
    readonly property int buttonHeight: 50
    readonly property int iconSize: 24

    // The blur laid over a list while its add form is open.
    readonly property int blurRadius: 10
}
