pragma Singleton
import QtQuick

// The icon kinds the window names, as glyphs of the "Material Icons" font (code points from the
// font's own list). Draw one with IconGlyph, or any Text whose font.family is Icons.family.
QtObject {
    readonly property string family: "Material Icons"

    readonly property string ChevronUp: "\ue5ce"               // expand_less
    readonly property string ChevronDown: "\ue5cf"             // expand_more
    readonly property string Delete: "\ue872"                  // delete
    readonly property string Plus: "\ue145"                    // add
    readonly property string Close: "\ue5cd"                   // close
    readonly property string Check: "\ue5ca"                   // check
    readonly property string Pencil: "\ue3c9"                  // edit
    readonly property string OpenInApp: "\ue89e"              // open_in_new
    readonly property string Link: "\ue157"                    // link
    readonly property string Earth: "\ue80b"                   // public
    readonly property string Filter: "\ue152"                  // filter_list
    readonly property string Cog: "\ue8b8"                     // settings
    readonly property string Refresh: "\ue5d5"                 // refresh
    readonly property string ToggleSwitch: "\ue9f6"            // toggle_on
    readonly property string ToggleSwitchOffOutline: "\ue9f5"  // toggle_off
    readonly property string Download: "\uf090"                // download
}
