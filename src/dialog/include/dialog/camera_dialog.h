#pragma once

// The camera-choice dialog: the user picks a camera make, a model and a picture profile from the
// camera list. The library never opens it; a host that does creates template 101
// (camera_dialog_template.h) with dialog_proc and, as the initialization parameter, the address of
// a std::vector<CameraProfile> that stays valid until the dialog has ended. The dialog ends with
// apply_button_id or cancel_button_id as its result (cancel_button_id for either button when its
// camera list cannot be read); Enter and Escape (IDOK, IDCANCEL) do not end it.

#include <Brellix/CameraProfile.h>
#include <winlayer/win_types.h>

namespace BrellixCore {

// The dialog procedure, exported from the plug-in bundle under its C++ name. Nothing thrown while
// handling a message leaves it: the error is logged (tag "dialog_proc") and the message answered
// with 0.
[[gnu::visibility("default")]] winlayer::INT_PTR dialog_proc(winlayer::HWND dialog, winlayer::UINT message,
                                                             winlayer::WPARAM wparam,
                                                             winlayer::LPARAM lparam);

// The last camera chosen in the dialog (all zero and empty until then). It changes as soon as a make,
// model or profile is picked and is kept when the dialog is cancelled; the next dialog opens on it.
// Only the dialog uses it, from the thread that runs the dialog.
extern CameraProfile selected_camera;

}  // namespace BrellixCore
