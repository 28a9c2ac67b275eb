#pragma once

// The ".cube" file of a LUT export: which file a chosen name writes, and the file's text from a
// rendered lattice of colours.

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <span>

#include <Brellix/HostFloat4.h>

namespace BrellixCore {

// The chosen name with ".cube" appended when it has no extension.
std::filesystem::path with_cube_extension(std::filesystem::path path);

// The file an export writes for the name the user chose: the name with ".cube" appended when it
// has no extension. A name that is, or becomes, anything but a file (a folder such as "/", a
// device), a file its user may not write (a read-only file) or a link the system would not follow
// (another user's link in a shared folder such as /tmp; the reason then names the link) throws
// std::runtime_error "Failed to create file:<name>: <reason>", so that no file is written beside it.
std::filesystem::path lut_export_path(const std::filesystem::path& chosen);

// Writes `lattice` (n^3 colours, red fastest, then green, then blue; alpha not written) as a
// ".cube" file: a header with the date and time of `local` and the file's name (control
// characters shown as '?'), then one line of three numbers per colour, clamped to [0, 1] (NaN
// written as 0), seven decimals, with a decimal point whatever the process locale. The file is
// written beside `path` and replaces it only once whole (platform::file_replacement); a symbolic
// link has the file it names written, also when that file does not exist yet. Throws
// std::runtime_error "Failed to create file:<path>: <reason>" when the file cannot be created or
// `path` is no regular file or one its user may not write, and "Failed to write file:<path>:
// <reason>" when a write, the flush or the rename fails; a file already at `path` then keeps its
// bytes. A lattice of another size than n^3 throws std::invalid_argument.
void write_cube_file(const std::filesystem::path& path, std::uint32_t n, std::span<const host_float4> lattice,
                     const std::tm& local);

}  // namespace BrellixCore
