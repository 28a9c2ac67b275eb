#include <colorscience/logger.h>
#include <dialog/camera_dialog.h>
#include <dialog/camera_dialog_template.h>
#include <winlayer/win_constants.h>
#include <winlayer/window.h>

#include <stdexcept>
#include <string>

#include "camera_choice.h"
#include "dialog_painting.h"

namespace BrellixCore {

CameraProfile selected_camera;

namespace {

using namespace winlayer;

// Runs a message handler for the window system, which must never see an exception: an error is
// logged and the message left unanswered.
template <class Handler>
void logging_errors(Handler&& handle) noexcept
{
    try {
        handle();
    } catch (const std::exception& error) {
        log_message(log_error, "dialog_proc", __FILE__, __LINE__, "%s", error.what());
    } catch (...) {
        log_message(log_error, "dialog_proc", __FILE__, __LINE__, "%s", "unknown error");
    }
}

// The camera list lives in the dialog's user data: stored from WM_INITDIALOG's parameter, read
// back for every later message.
const CameraList& dialog_camera_list(HWND dialog, UINT message, LPARAM lparam)
{
    if (message == WM_INITDIALOG && lparam != 0) SetWindowLongPtrA(dialog, GWLP_USERDATA, lparam);
    const LONG_PTR stored = message == WM_INITDIALOG ? lparam : GetWindowLongPtrA(dialog, GWLP_USERDATA);
    if (stored == 0) throw std::runtime_error("Failed to retrieve profile from dialog user data.");
    return *reinterpret_cast<const CameraList*>(stored);
}

// The text a combo box shows (its selected entry), read at its real length.
std::string combo_text(HWND dialog, int combo_id)
{
    const HWND combo = GetDlgItem(dialog, combo_id);
    const int length = GetWindowTextLengthA(combo);
    if (length <= 0) return {};
    std::string text(static_cast<std::size_t>(length) + 1, '\0');
    const int copied = GetWindowTextA(combo, text.data(), length + 1);
    text.resize(copied > 0 && copied <= length ? static_cast<std::size_t>(copied) : 0);
    return text;
}

void fill_combo(HWND dialog, int combo_id, const std::vector<std::string>& entries, std::size_t selection)
{
    for (const std::string& entry : entries) {
        SendDlgItemMessageA(dialog, combo_id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.c_str()));
    }
    // A position past the list selects nothing.
    SendDlgItemMessageA(dialog, combo_id, CB_SETCURSEL, selection, 0);
    SendDlgItemMessageA(dialog, combo_id, WM_SETFONT,
                        reinterpret_cast<WPARAM>(dialog_paint_objects().dialog_font), TRUE);
}

void choose(const CameraProfile* camera)
{
    if (camera != nullptr) selected_camera = *camera;
}

// The entries, or the error when there are none.
std::vector<std::string> required(std::vector<std::string> entries, const char* error)
{
    if (entries.empty()) throw std::runtime_error(error);
    return entries;
}

// A make was picked: its first record becomes the choice; the models of the make are listed with
// the first selected, and the profiles of every record with that model, whatever its make.
void fill_models(HWND dialog, const CameraList& cameras, const std::string& make)
{
    SendDlgItemMessageA(dialog, model_combo_id, CB_RESETCONTENT, 0, 0);
    SendDlgItemMessageA(dialog, profile_combo_id, CB_RESETCONTENT, 0, 0);
    const auto of_make = [&](const CameraProfile& camera) {
        return camera.manufacturer == make;
    };
    choose(first_camera(cameras, of_make));
    const auto models =
        required(listed_field(cameras, &CameraProfile::model, of_make), "Invalid camera model name.");
    fill_combo(dialog, model_combo_id, models, 0);
    const auto profiles =
        required(listed_field(cameras, &CameraProfile::name,
                              [&](const CameraProfile& camera) { return camera.model == models[0]; }),
                 "Invalid camera profile name.");
    fill_combo(dialog, profile_combo_id, profiles, 0);
}

// A model was picked: the first record of the make and model becomes the choice; its profiles are
// listed with the first selected.
void fill_profiles(HWND dialog, const CameraList& cameras, const std::string& make, const std::string& model)
{
    SendDlgItemMessageA(dialog, profile_combo_id, CB_RESETCONTENT, 0, 0);
    const auto of_make_and_model = [&](const CameraProfile& camera) {
        return camera.manufacturer == make && camera.model == model;
    };
    choose(first_camera(cameras, of_make_and_model));
    fill_combo(dialog, profile_combo_id,
               required(listed_field(cameras, &CameraProfile::name, of_make_and_model),
                        "Invalid camera profile name."),
               0);
}

// A profile was picked: the first record with exactly the three shown texts becomes the choice.
void choose_profile(HWND dialog, const CameraList& cameras)
{
    const std::string make = combo_text(dialog, make_combo_id);
    const std::string model = combo_text(dialog, model_combo_id);
    const std::string profile = combo_text(dialog, profile_combo_id);
    choose(first_camera(cameras, [&](const CameraProfile& camera) {
        return camera.manufacturer == make && camera.model == model && camera.name == profile;
    }));
}

// Each combo box's closed face shows a field of the chosen camera, whatever entry it has selected.
template <std::string CameraProfile::*field>
LRESULT combo_face_proc(HWND combo, UINT message, WPARAM wparam, LPARAM lparam, UINT_PTR, DWORD_PTR)
{
    if (message == WM_PAINT) logging_errors([&] { paint_combo_text(combo, selected_camera.*field); });
    return DefSubclassProc(combo, message, wparam, lparam);
}

constexpr SUBCLASSPROC make_combo_proc = combo_face_proc<&CameraProfile::manufacturer>;
constexpr SUBCLASSPROC model_combo_proc = combo_face_proc<&CameraProfile::model>;
constexpr SUBCLASSPROC profile_combo_proc = combo_face_proc<&CameraProfile::name>;

void on_init_dialog(HWND dialog, LPARAM lparam)
{
    const CameraList& cameras = dialog_camera_list(dialog, WM_INITDIALOG, lparam);
    // A bare dark panel: no caption, system menu, sizing frame or edges.
    constexpr DWORD frame_styles = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
    constexpr DWORD edge_styles = WS_EX_STATICEDGE | WS_EX_CLIENTEDGE | WS_EX_DLGMODALFRAME;
    SetWindowLongPtrA(dialog, GWL_STYLE,
                      GetWindowLongPtrA(dialog, GWL_STYLE) & ~static_cast<LONG_PTR>(frame_styles));
    SetWindowLongPtrA(dialog, GWL_EXSTYLE,
                      GetWindowLongPtrA(dialog, GWL_EXSTYLE) & ~static_cast<LONG_PTR>(edge_styles));
    SetWindowPos(dialog, nullptr, 0, 0, 0, 0,
                 SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_FRAMECHANGED | SWP_NOOWNERZORDER);

    const OpeningLists lists = opening_lists(cameras, selected_camera);
    const struct {
        int id;
        SUBCLASSPROC face;
        const std::vector<std::string>& entries;
        const std::string& chosen;
    } combos[] = {{make_combo_id, make_combo_proc, lists.makes, selected_camera.manufacturer},
                  {model_combo_id, model_combo_proc, lists.models, selected_camera.model},
                  {profile_combo_id, profile_combo_proc, lists.profiles, selected_camera.name}};
    for (const auto& combo : combos) {
        SetWindowSubclass(GetDlgItem(dialog, combo.id), combo.face, 0, 0);
        fill_combo(dialog, combo.id, combo.entries, position_of(combo.entries, combo.chosen));
    }
}

void on_command(HWND dialog, WPARAM wparam, LPARAM lparam)
{
    const int control = LOWORD(wparam);
    const WORD notification = HIWORD(wparam);
    const bool button_clicked =
        (control == apply_button_id || control == cancel_button_id) && notification == BN_CLICKED;
    const CameraList* listed = nullptr;
    try {
        listed = &dialog_camera_list(dialog, WM_COMMAND, lparam);
    } catch (const std::exception&) {
        // A dialog without its list can still be closed, but nothing was chosen from it.
        if (button_clicked) EndDialog(dialog, cancel_button_id);
        throw;
    }
    const CameraList& cameras = *listed;
    if (button_clicked) {
        EndDialog(dialog, control);
    } else if (notification == CBN_SELCHANGE && control == make_combo_id) {
        fill_models(dialog, cameras, combo_text(dialog, make_combo_id));
    } else if (notification == CBN_SELCHANGE && control == model_combo_id) {
        fill_profiles(dialog, cameras, combo_text(dialog, make_combo_id), combo_text(dialog, model_combo_id));
    } else if (notification == CBN_SELCHANGE && control == profile_combo_id) {
        choose_profile(dialog, cameras);
    }
}

INT_PTR handle_message(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
        case WM_INITDIALOG:
            on_init_dialog(dialog, lparam);
            return 0;
        case WM_COMMAND:
            on_command(dialog, wparam, lparam);
            return 1;
        case WM_DRAWITEM:
            if (lparam != 0) draw_item(*reinterpret_cast<const DRAWITEMSTRUCT*>(lparam));
            return 0;
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORSTATIC:
            return reinterpret_cast<INT_PTR>(prepare_control_colours(reinterpret_cast<HDC>(wparam)));
        case WM_CTLCOLORDLG:
            return reinterpret_cast<INT_PTR>(dialog_paint_objects().dialog_brush);
        default:
            return 0;
    }
}

}  // namespace

INT_PTR dialog_proc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam)
{
    INT_PTR result = 0;
    logging_errors([&] { result = handle_message(dialog, message, wparam, lparam); });
    return result;
}

}  // namespace BrellixCore
