#include <Brellix/FileBytes.h>

#include <Brellix/Bitmap.h>
#include <Brellix/FilmLutData.h>
#include <Brellix/GrainResponse.h>
#include <Brellix/ScrambledContainer.h>

#include <platform/file.h>

#include <stdexcept>

namespace BrellixCore {

namespace {

// The LUT and grain response readers take a fixed table from the start of the payload and ignore
// any bytes after it. A payload of up to sixteen tables is accepted, so trailing bytes a writer
// adds never matter; a file far larger than that is plainly no such resource.
constexpr std::uint64_t table_room = 16;

// The largest overhead of either scrambled container: version 2 with 255 free bytes.
constexpr std::uint64_t largest_container_overhead = container_v2_overhead + 255;

// A bitmap file holds its header and at most bitmap_max_pixel_bytes of pixels.
constexpr std::uint64_t largest_bitmap = bitmap_header_size + bitmap_max_pixel_bytes;

// A packed bitmap is a gzip stream of a bitmap file in a version-1 container. Deflate's worst case
// stores the data uncompressed in blocks of at most 65,535 bytes with a 5-byte header each; gzip
// adds 18 bytes of header and trailer, and 64 KiB cover its optional name and comment fields.
constexpr std::uint64_t largest_packed_bitmap =
    container_v1_overhead + 18 + 65536 + largest_bitmap + 5 * (largest_bitmap / 65535 + 1);

// A camera pack's chunks have fixed sizes (settings bytes, 64-byte matrices, the 8-byte reference)
// except its three texts, its two curves and its two 3-D LUTs. The LUTs dominate: counted at four
// channels and 256 points a side, far beyond any camera lattice, they take 2 x 256 MiB; 64 MiB more
// cover the texts, the curves and every fixed chunk many times over.
// Per LUT chunk: the chunk header, channels and size, then the floats.
constexpr std::uint64_t largest_pack_lut = 8 + 8 + 4ull * 4 * 256 * 256 * 256;
constexpr std::uint64_t largest_camera_pack = 2 * largest_pack_lut + (64ull << 20);

// A camera list spends one line of under 300 bytes on each profile: 16 MiB hold over 50,000
// profiles, far more than there are cameras.
constexpr std::uint64_t largest_camera_list = 16ull << 20;

}  // namespace

std::uint64_t largest_file_size(resource_file kind)
{
    switch (kind) {
        case resource_file::lut:  // the 3-D table is the larger of the two a LUT file may hold
            return table_room * lut_3d_texels * 3 * sizeof(float) + largest_container_overhead;
        case resource_file::grain_response:
            return table_room * grain_response_payload_size + container_v1_overhead;
        case resource_file::bitmap:
            return largest_bitmap;
        case resource_file::packed_bitmap:
            return largest_packed_bitmap;
        case resource_file::camera_pack:
            return largest_camera_pack;
        case resource_file::camera_list:
            return largest_camera_list;
    }
    throw std::invalid_argument("Unknown resource file kind");
}

byte_buffer read_file(const std::string& path, resource_file kind)
{
    return platform::read_file_bytes(path, largest_file_size(kind));
}

bool is_single_path_component(std::string_view name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

}  // namespace BrellixCore
