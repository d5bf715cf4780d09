pragma Singleton
import QtQuick

// The icon kinds the window names, as glyphs of the "Material Icons" font (code points from the
// font's own list); each kind is its name with a lower-case first letter (Delete: deleteBin).
// Draw one with IconGlyph, or any Text whose font.family is Icons.family.
QtObject {
    readonly property string family: "Material Icons"

    readonly property string chevronUp: "\ue5ce"              // expand_less
    readonly property string chevronDown: "\ue5cf"            // expand_more
    readonly property string deleteBin: "\ue872"              // delete
    readonly property string plus: "\ue145"                   // add
    readonly property string close: "\ue5cd"                  // close
    readonly property string check: "\ue5ca"                  // check
    readonly property string pencil: "\ue3c9"                 // edit
    readonly property string openInApp: "\ue89e"              // open_in_new
    readonly property string link: "\ue157"                   // link
    readonly property string earth: "\ue80b"                  // public
    readonly property string filter: "\ue152"                 // filter_list
    readonly property string cog: "\ue8b8"                    // settings
    readonly property string refresh: "\ue5d5"                // refresh
    readonly property string toggleSwitch: "\ue9f6"           // toggle_on
    readonly property string toggleSwitchOffOutline: "\ue9f5" // toggle_off
    readonly property string download: "\uf090"               // download
}
