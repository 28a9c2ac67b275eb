/*
 * Builds dialogs in the window layer from template data. dialog_units_to_pixels scales template
 * coordinates by the layer's dialog base units, rounding to nearest as the platform does.
 * create_dialog uses it to create the dialog window and then one child control per item, in
 * template order. When the style asks for a font, the font is made from the point size and sent to
 * each control. The dialog procedure is installed last and then receives WM_INITDIALOG, once all
 * controls exist.
 */
#include <winlayer/dialog_template.h>
#include <winlayer/win_constants.h>

#include "handle_tables.h"

namespace winlayer {

namespace {

// The platform's rounding of a scaled dialog unit: value * numerator / denominator, to nearest.
LONG scale(int value, int numerator, int denominator)
{
    // The product is widened to long long, and the rounding moves halves away from zero: 3/2 gives
    // 2 and -3/2 gives -2.
    const long long product = static_cast<long long>(value) * numerator;
    const long long half = denominator / 2;
    return static_cast<LONG>(product >= 0 ? (product + half) / denominator : (product - half) / denominator);
}

// A font of `points` points on a 96 dots-per-inch display: its height in pixels, negative to
// name the character height rather than the cell height.
int font_height_for_points(int points)
{
    // For example, 9 points gives -12 pixels and 10 points gives -13.
    return -scale(points, 96, 72);
}

}  // namespace

RECT dialog_units_to_pixels(short x, short y, short width, short height)
{
    const LONG base = GetDialogBaseUnits();
    const int horizontal = LOWORD(static_cast<UINT_PTR>(base));
    const int vertical = HIWORD(static_cast<UINT_PTR>(base));
    // With base units 8 and 16, each dialog unit is 2 pixels on both axes, so a width of 50
    // becomes 100 pixels.
    const LONG left = scale(x, horizontal, 4);
    const LONG top = scale(y, vertical, 8);
    return {left, top, left + scale(width, horizontal, 4), top + scale(height, vertical, 8)};
}

HWND create_dialog(const DialogTemplate& dialog, HWND parent, DLGPROC proc, LPARAM init)
{
    const HWND handle =
        create_window(ControlClass::dialog, parent, dialog.resource_id, dialog.style, dialog.ex_style,
                      dialog_units_to_pixels(dialog.x, dialog.y, dialog.width, dialog.height), {});
    Window* record = windows().find(handle);
    if (record == nullptr) return nullptr;
    if ((dialog.style & DS_SETFONT) != 0) {
        const std::string face(dialog.font_face);
        record->template_font =
            CreateFontA(font_height_for_points(dialog.font_points), 0, 0, 0, dialog.font_weight,
                        dialog.font_italic, FALSE, FALSE, dialog.font_char_set, 0, 0, 0, 0, face.c_str());
        record->font = record->template_font;
    }
    HWND first_tab_stop = nullptr;
    for (const DialogItemTemplate& item : dialog.items) {
        const HWND control =
            create_window(item.kind, handle, item.id, item.style, 0,
                          dialog_units_to_pixels(item.x, item.y, item.width, item.height), item.text);
        // Without DS_SETFONT, this passes whatever font the dialog record already holds.
        SendMessageA(control, WM_SETFONT, reinterpret_cast<WPARAM>(record->font), FALSE);
        // Only the first item with WS_TABSTOP is kept; it becomes the WPARAM of WM_INITDIALOG, and
        // stays null when no item has that style.
        if (first_tab_stop == nullptr && (item.style & WS_TABSTOP) != 0) first_tab_stop = control;
    }
    // The procedure has to be set before WM_INITDIALOG is sent so that it receives that message.
    record->dialog_proc = proc;
    SendMessageA(handle, WM_INITDIALOG, reinterpret_cast<WPARAM>(first_tab_stop), init);
    return handle;
}

}  // namespace winlayer
