#pragma once

// How the camera-choice dialog looks: its dark colours, its brushes and font, the owner-drawn
// buttons and list entries, and the closed faces of the combo boxes.

#include <winlayer/gdi.h>
#include <winlayer/win_types.h>

#include <string_view>

namespace BrellixCore {

// Colours, 0x00BBGGRR.
namespace dialog_colours {
inline constexpr winlayer::COLORREF background = 0x00272121;  // dialog, static text, Cancel button
inline constexpr winlayer::COLORREF combo = 0x002B2B2B;       // combo faces and list entries
inline constexpr winlayer::COLORREF text = 0x00B5B5B5;        // static, combo and Cancel text
inline constexpr winlayer::COLORREF pressed_text = 0x00979797;
inline constexpr winlayer::COLORREF apply = 0x00726C6C;
inline constexpr winlayer::COLORREF pressed_apply = 0x00595353;
inline constexpr winlayer::COLORREF apply_text = 0x00000000;
}  // namespace dialog_colours

// Made on first use and kept for the life of the library.
struct DialogPaintObjects {
    winlayer::HBRUSH combo_brush;
    winlayer::HBRUSH dialog_brush;
    winlayer::HFONT dialog_font;
};
const DialogPaintObjects& dialog_paint_objects();

// WM_DRAWITEM: an owner-drawn button or combo-box list entry.
void draw_item(const winlayer::DRAWITEMSTRUCT& item);

// WM_CTLCOLOREDIT and WM_CTLCOLORSTATIC: prepares the control's device context; the brush to
// paint its background with.
winlayer::HBRUSH prepare_control_colours(winlayer::HDC dc);

// Paints a combo box's closed face with `text`.
void paint_combo_text(winlayer::HWND combo, std::string_view text);

}  // namespace BrellixCore
