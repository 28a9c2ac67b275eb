#pragma once

// Dialog templates as data, and the creation of a dialog from one.

#include <winlayer/window.h>

#include <span>
#include <string_view>

namespace winlayer {

// One control of a template; position and size in dialog units.
struct DialogItemTemplate {
    int id = 0;
    ControlClass kind = ControlClass::static_text;
    std::string_view text;
    short x = 0;
    short y = 0;
    short width = 0;
    short height = 0;
    DWORD style = 0;
};

// An extended dialog template without menu, window class or caption; position and size in dialog
// units; the font is used when the style has DS_SETFONT.
struct DialogTemplate {
    int resource_id = 0;
    DWORD style = 0;
    DWORD ex_style = 0;
    short x = 0;
    short y = 0;
    short width = 0;
    short height = 0;
    std::string_view font_face;
    WORD font_points = 0;
    WORD font_weight = 0;
    bool font_italic = false;
    BYTE font_char_set = 0;
    std::span<const DialogItemTemplate> items;
};

// Dialog units to pixels with GetDialogBaseUnits: x and width by a quarter of the horizontal base
// unit, y and height by an eighth of the vertical one.
RECT dialog_units_to_pixels(short x, short y, short width, short height);

// Creates the dialog and its controls (the template's font given to each), then sends
// WM_INITDIALOG to `proc` with `init` as LPARAM and the first WS_TABSTOP control as WPARAM, as
// the platform's modeless creation does. The dialog stays until DestroyWindow.
HWND create_dialog(const DialogTemplate& dialog, HWND parent, DLGPROC proc, LPARAM init);

}  // namespace winlayer
