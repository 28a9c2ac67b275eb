#pragma once

// The camera-choice dialog's template (resource 101): a small borderless dialog with the title
// "Choose your camera", three owner-drawn drop-down lists (make, model, profile) and the owner-drawn
// buttons Apply and Cancel.

#include <winlayer/dialog_template.h>
#include <winlayer/win_constants.h>

#include <array>

namespace BrellixCore {

inline constexpr int camera_dialog_id = 101;

// Control identifiers; Apply and Cancel are also the dialog's results.
inline constexpr int apply_button_id = 102;
inline constexpr int cancel_button_id = 103;
inline constexpr int make_combo_id = 104;
inline constexpr int model_combo_id = 105;
inline constexpr int profile_combo_id = 106;
inline constexpr int title_static_id = 107;

namespace camera_dialog_styles {
using namespace winlayer;
inline constexpr DWORD dialog = WS_POPUP | DS_CENTERMOUSE | DS_MODALFRAME | DS_SETFONT;
inline constexpr DWORD button = WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_OWNERDRAW;
inline constexpr DWORD combo =
    WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_HASSTRINGS | CBS_OWNERDRAWFIXED | CBS_DROPDOWNLIST;
inline constexpr DWORD title = WS_CHILD | WS_VISIBLE | WS_GROUP | SS_LEFT;
}  // namespace camera_dialog_styles

// In template order; positions and sizes in dialog units. The buttons carry no text: they draw it.
inline constexpr std::array<winlayer::DialogItemTemplate, 6> camera_dialog_items{{
    {apply_button_id, winlayer::ControlClass::button, "", 125, 80, 40, 12, camera_dialog_styles::button},
    {cancel_button_id, winlayer::ControlClass::button, "", 77, 80, 40, 12, camera_dialog_styles::button},
    {make_combo_id, winlayer::ControlClass::combo_box, "", 10, 26, 155, 200, camera_dialog_styles::combo},
    {model_combo_id, winlayer::ControlClass::combo_box, "", 10, 44, 155, 200, camera_dialog_styles::combo},
    {profile_combo_id, winlayer::ControlClass::combo_box, "", 10, 62, 155, 200, camera_dialog_styles::combo},
    {title_static_id, winlayer::ControlClass::static_text, "Choose your camera", 10, 5, 90, 10,
     camera_dialog_styles::title},
}};

inline constexpr winlayer::DialogTemplate camera_dialog_template{
    .resource_id = camera_dialog_id,
    .style = camera_dialog_styles::dialog,
    .ex_style = 0,
    .x = 0,
    .y = 0,
    .width = 175,
    .height = 95,
    .font_face = "Arial",
    .font_points = 9,
    .font_weight = winlayer::FW_NORMAL,
    .font_italic = false,
    .font_char_set = winlayer::DEFAULT_CHARSET,
    .items = camera_dialog_items,
};

// The dialog-layout resource kept beside the template: two zero bytes (no layout information).
inline constexpr std::array<winlayer::BYTE, 2> camera_dialog_layout{0, 0};

}  // namespace BrellixCore
