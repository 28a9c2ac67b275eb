/*
 * Decides where an exported LUT file is written. save_dialog returns one callable, built on first
 * use. If BRELLIX_LUT_SAVE_PATH is set, it answers with that path, or with no path when the
 * variable is empty. Otherwise it runs zenity or, failing that, kdialog, and throws no_save_dialog
 * when neither is installed.
 */
#include <plugin/save_dialog.h>

#include <platform/process.h>

#include <cstdio>
#include <cstdlib>

namespace BrellixCore {

namespace {

// Strips the trailing newlines from the tool's output. A non-zero exit code or an empty answer
// yields no path.
std::optional<std::filesystem::path> dialog_answer(const platform::process_output& answer)
{
    std::string chosen = answer.output;
    while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
    if (answer.exit_code != 0 || chosen.empty()) return std::nullopt;
    return std::filesystem::path(chosen);
}

}  // namespace

std::string default_lut_file_name(const std::tm& local)
{
    char name[260];
    // tm_mon counts from 0 and tm_year from 1900, which is why 1 and 1900 are added.
    std::snprintf(name, sizeof name, "Palvoro-LUT-%02i-%02i-%04i %02i-%02i-%02i", local.tm_mday,
                  local.tm_mon + 1, local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec);
    return name;
}

std::optional<std::filesystem::path> desktop_save_dialog(const std::string& default_name)
{
    const std::filesystem::path zenity = "/usr/bin/zenity";
    const std::filesystem::path kdialog = "/usr/bin/kdialog";
    std::error_code ignored;
    // Existence errors are swallowed, so an unreadable path simply counts as not installed.
    if (std::filesystem::exists(zenity, ignored)) {
        return dialog_answer(platform::run_process_output(
            zenity, {"--file-selection", "--save", "--confirm-overwrite", "--title=Export 3D LUT",
                     "--filename=" + default_name + ".cube", "--file-filter=LUT Files (*.cube) | *.cube"}));
    }
    if (std::filesystem::exists(kdialog, ignored)) {
        return dialog_answer(platform::run_process_output(
            kdialog, {"--getsavefilename", default_name + ".cube", "LUT Files (*.cube)"}));
    }
    throw no_save_dialog("no save dialog: neither " + zenity.string() + " nor " + kdialog.string() +
                         " is installed, and BRELLIX_LUT_SAVE_PATH (the file to write) is not set");
}

SaveDialog& save_dialog()
{
    static SaveDialog dialog = [](const std::string& default_name) -> std::optional<std::filesystem::path> {
        // The variable is read on every call, so setting it later still takes effect.
        if (const char* answer = std::getenv("BRELLIX_LUT_SAVE_PATH")) {
            if (*answer == '\0') return std::nullopt;
            return std::filesystem::path(answer);
        }
        return desktop_save_dialog(default_name);
    };
    return dialog;
}

}  // namespace BrellixCore
