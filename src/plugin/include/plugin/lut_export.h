#pragma once

// The export of the current look as a 3D LUT: the file name the user is offered, the save
// dialog, and the ".cube" file written from a rendered lattice of colours.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include <Brellix/HostFloat4.h>

namespace BrellixCore {

// "Palvoro-LUT-DD-MM-YYYY hh-mm-ss" of a local time.
std::string default_lut_file_name(const std::tm& local);

// The chosen name with ".cube" appended when it has no extension.
std::filesystem::path with_cube_extension(std::filesystem::path path);

// The file an export writes for the name the user chose: the name with ".cube" appended when it
// has no extension. A name that is, or becomes, anything but a file (a folder such as "/", a
// device) throws std::runtime_error "Failed to create file:<name>: <reason>", so that no file is
// written beside it.
std::filesystem::path lut_export_path(const std::filesystem::path& chosen);

// Asks where to save a LUT, offering `default_name`; nothing when the user cancels.
using SaveDialog = std::function<std::optional<std::filesystem::path>(const std::string& default_name)>;

// The dialog the export asks, replaceable (tests, other front ends). By default:
//   1. the environment variable BRELLIX_LUT_SAVE_PATH, when set, is the answer (empty: cancel),
//      which is how the headless host answers from its command line;
//   2. else a desktop save dialog, zenity or kdialog from /usr/bin where installed, started with an
//      argument vector (cancel: no file);
//   3. else the line "no save dialog" is logged and nothing is saved.
SaveDialog& save_dialog();
std::optional<std::filesystem::path> desktop_save_dialog(const std::string& default_name);

// Writes `lattice` (n^3 colours, red fastest, then green, then blue; alpha not written) as a
// ".cube" file: a header with the date and time of `local` and the file's name (control
// characters shown as '?'), then one line of three numbers per colour, clamped to [0, 1] (NaN
// written as 0), seven decimals, with a decimal point whatever the process locale. The file is
// written beside `path` and replaces it only once whole (platform::file_replacement). Throws
// std::runtime_error "Failed to create file:<path>: <reason>" when the file cannot be created or
// `path` is no regular file, and "Failed to write file:<path>: <reason>" when a write, the flush
// or the rename fails; a file already at `path` then keeps its bytes. A lattice of another size
// than n^3 throws std::invalid_argument.
void write_cube_file(const std::filesystem::path& path, std::uint32_t n,
                     std::span<const host_float4> lattice, const std::tm& local);

}  // namespace BrellixCore
