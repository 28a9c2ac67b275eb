// Float RGBA images in host memory and the image files they are read from and written to.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include <ofxImageEffect.h>

namespace ofxhost {

// One image the host lends to a render: host memory or, for OpenCL renders, a cl_mem buffer.
// data is the bottom-left pixel (x, y); each row is row_bytes further on, which is negative for
// an image stored top down, as the API allows.
struct ImageView {
    void* data = nullptr;
    int width = 0;
    int height = 0;
    std::ptrdiff_t row_bytes = 0;
    std::string pixel_depth = kOfxBitDepthFloat;
    std::string components = kOfxImageComponentRGBA;
    int x = 0, y = 0;  // where the image lies: its bounds are (x, y) to (x + width, y + height)
};

// A float RGBA image, rows from the bottom up.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<float> rgba;

    Image() = default;
    // Throws HostError for a size outside 1..kMaxSide per side or above kMaxPixels in all.
    Image(int image_width, int image_height, float r = 0, float g = 0, float b = 0, float a = 1);

    static constexpr int kMaxSide = 32768;
    static constexpr long long kMaxPixels = 1LL << 27;  // 2 GiB of float RGBA
    // True for a size the host makes images of: 1..kMaxSide per side, at most kMaxPixels in all.
    static bool size_allowed(long long image_width, long long image_height)
    {
        return image_width > 0 && image_height > 0 && image_width <= kMaxSide && image_height <= kMaxSide &&
               image_width * image_height <= kMaxPixels;
    }
    float* pixel(int x, int y) { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    const float* pixel(int x, int y) const { return &rgba[(static_cast<std::size_t>(y) * width + x) * 4]; }
    std::size_t row_bytes() const { return static_cast<std::size_t>(width) * 4 * sizeof(float); }
    std::size_t byte_size() const { return row_bytes() * static_cast<std::size_t>(height); }
    ImageView view()
    {
        return ImageView{rgba.data(), width, height, static_cast<std::ptrdiff_t>(row_bytes())};
    }
};

// Reads an EXR, TIFF, PNG or JPEG file (each as its format defines its pixels, alpha as stored) as
// float RGBA: integer samples are scaled to 0..1, grey is spread to RGB, a missing alpha is 1. What
// the file costs is taken from its decoder's own reading of it before anything large is allocated:
// its size against Image::size_allowed; a TIFF's sample format, its tiles against that size, its
// strips and tiles as libtiff counts them and what is decoded at once of those holding samples it
// drops; a progressive JPEG's scans as libjpeg reads them; an
// OpenEXR file's headers as OpenEXR's core library reads them (its memory and allocations
// bounded), then every part's channels, chunk table and chunk buffer and what decoding the first
// part decompresses, as OpenEXR's C++ library, which decodes it, reads them, bounded per file. The
// decode itself runs in a child process whose memory and CPU time the kernel bounds while it runs,
// by what the header declares plus fixed margins. So a small file cannot make the host decode a
// huge image, set aside gigabytes or spend minutes for one. A file cut short is refused, not filled
// in, and a TIFF whose data libtiff warns are damaged (tables of strips short of the image, a colour
// map missing) is refused, not read as libtiff mends it. Only a regular file is read (a FIFO is
// refused, not waited on). Throws HostError, with the reason, for such files and for one of another
// kind.
Image read_image(const std::filesystem::path& path);

// Writes by extension, in any case: ".exr" and ".tif"/".tiff" as 32-bit float RGBA, ".png" as
// 16-bit RGBA (clamped to 0..1); a lossy format is refused. The file is written through
// write_image_file: beside `path`, replacing it only once whole (platform::file_replacement: through
// a symbolic link the file it names is replaced, another user's link in a shared folder is refused
// by name, and a replaced file's mode is kept); a failed write leaves the older file as it was.
// Throws HostError where the path names something other than a regular file (also a file its user
// may not write) or the write fails, with the reason.
void write_image(const std::filesystem::path& path, const Image& image);

// Throws HostError naming the formats write_image writes (".exr, .tif, .tiff or .png") when
// `path`'s extension is none of them, so that a program can refuse a name before it renders.
void check_image_name(const std::filesystem::path& path);

}  // namespace ofxhost
