#pragma once

// Where a LUT export saves: the file name the user is offered and the save dialog that asks.

#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>

namespace BrellixCore {

// "Palvoro-LUT-DD-MM-YYYY hh-mm-ss" of a local time.
std::string default_lut_file_name(const std::tm& local);

// Asks where to save a LUT, offering `default_name`; nothing when the user cancels.
using SaveDialog = std::function<std::optional<std::filesystem::path>(const std::string& default_name)>;

// Thrown when there is no dialog to ask; its text says what is missing.
class no_save_dialog : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The dialog the export asks, replaceable (tests, other front ends). By default:
//   1. the environment variable BRELLIX_LUT_SAVE_PATH, when set, is the answer (empty: cancel),
//      which is how the headless host answers from its command line;
//   2. else a desktop save dialog, zenity or kdialog from /usr/bin where installed, started with an
//      argument vector (cancel: no file);
//   3. else no_save_dialog "no save dialog: neither /usr/bin/zenity nor /usr/bin/kdialog is
//      installed, and BRELLIX_LUT_SAVE_PATH (the file to write) is not set" is thrown, and nothing
//      is saved.
SaveDialog& save_dialog();
std::optional<std::filesystem::path> desktop_save_dialog(const std::string& default_name);

}  // namespace BrellixCore
