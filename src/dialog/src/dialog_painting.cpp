/*
 * Paints the camera-choice dialog's owner-drawn parts with one shared set of GDI objects, which
 * dialog_paint_objects builds on its first call. draw_item picks its colours by control id: Cancel
 * and Apply each get their own text, background and pressed shades, and any other id is drawn as a
 * combo-box list entry whose text is read back from that combo. prepare_control_colours sets up a
 * control's device context and returns the dialog brush. paint_combo_text paints a combo's closed
 * face between BeginPaint and EndPaint.
 */
#include "dialog_painting.h"

#include <dialog/camera_dialog_template.h>
#include <winlayer/win_constants.h>
#include <winlayer/window.h>

#include <cstring>
#include <string>

namespace BrellixCore {

using namespace winlayer;

namespace {

// Text over the whole rectangle, its background filled, centred vertically for the context's font.
void draw_text(HDC dc, const RECT& rect, int x, std::string_view text)
{
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    // Centres one line of the font: a rectangle from 0 to 24 with a 18-pixel font gives y = 3.
    const int y = (rect.top + rect.bottom - metrics.tmHeight) / 2;
    ExtTextOutA(dc, x, y, ETO_OPAQUE | ETO_CLIPPED, &rect, text.data(), static_cast<UINT>(text.size()),
                nullptr);
}

// Left margin of list entries and combo faces: a quarter of the horizontal dialog base unit.
int text_margin()
{
    // With a horizontal base unit of 8, the margin is 2 pixels.
    return LOWORD(static_cast<UINT_PTR>(GetDialogBaseUnits())) >> 2;
}

// A list entry's text, read at its real length; empty when the entry does not exist.
std::string entry_text(HWND combo, UINT entry)
{
    const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, entry, 0);
    // CB_ERR (-1) for a missing entry and 0 for empty text both give an empty string.
    if (length <= 0) return {};
    // One more byte for the terminating null that CB_GETLBTEXT writes.
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    SendMessageA(combo, CB_GETLBTEXT, entry, reinterpret_cast<LPARAM>(text.data()));
    text.resize(strnlen(text.data(), static_cast<std::size_t>(length)));
    return text;
}

}  // namespace

const DialogPaintObjects& dialog_paint_objects()
{
    static const DialogPaintObjects objects{
        .combo_brush = CreateSolidBrush(dialog_colours::combo),
        .dialog_brush = CreateSolidBrush(dialog_colours::background),
        .dialog_font =
            CreateFontA(18, 0, 0, 0, 0, FALSE, FALSE, FALSE, ANSI_CHARSET, 0, 0, 0, FF_SWISS, "Arial"),
    };
    return objects;
}

void draw_item(const DRAWITEMSTRUCT& item)
{
    // An itemID of -1 means the list has no item to draw, so nothing is painted.
    if (item.itemID == static_cast<UINT>(-1)) return;
    const HDC dc = item.hDC;
    const RECT& rect = item.rcItem;
    const bool pressed = (item.itemState & ODS_SELECTED) != 0;
    const int centre = (rect.left + rect.right) / 2;
    TEXTMETRICA metrics{};
    GetTextMetricsA(dc, &metrics);
    const int char_width = metrics.tmAveCharWidth;
    switch (item.CtlID) {
        case cancel_button_id:
            SetBkColor(dc, dialog_colours::background);
            SetTextColor(dc, pressed ? dialog_colours::pressed_text : dialog_colours::text);
            // Centres by average character width: with centre 50 and width 8, six characters start
            // at x = 26.
            draw_text(dc, rect, centre - (6 * char_width) / 2, "Cancel");
            break;
        case apply_button_id:
            SetTextColor(dc, dialog_colours::apply_text);
            SetBkColor(dc, pressed ? dialog_colours::pressed_apply : dialog_colours::apply);
            // Shifted half a character further left than plain centring: centre 50 and width 8
            // give 50 - 20 - 4 = 26.
            draw_text(dc, rect, centre - (5 * char_width) / 2 - char_width / 2, "Apply");
            break;
        default:  // an entry of one of the combo boxes' lists, alike in every state
            SetTextColor(dc, dialog_colours::text);
            SetBkColor(dc, dialog_colours::combo);
            draw_text(dc, rect, text_margin(), entry_text(item.hwndItem, item.itemID));
            break;
    }
}

HBRUSH prepare_control_colours(HDC dc)
{
    SelectObject(dc, dialog_paint_objects().dialog_font);
    SetTextColor(dc, dialog_colours::text);
    SetBkColor(dc, dialog_colours::background);
    SetBkMode(dc, OPAQUE);
    return dialog_paint_objects().dialog_brush;
}

void paint_combo_text(HWND combo, std::string_view text)
{
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(combo, &paint);
    // Without a device context nothing is painted.
    if (dc == nullptr) return;
    FillRect(dc, &paint.rcPaint, dialog_paint_objects().combo_brush);
    SelectObject(dc, dialog_paint_objects().dialog_font);
    SetTextColor(dc, dialog_colours::text);
    SetBkColor(dc, dialog_colours::combo);
    draw_text(dc, paint.rcPaint, text_margin(), text);
    EndPaint(combo, &paint);
}

}  // namespace BrellixCore
