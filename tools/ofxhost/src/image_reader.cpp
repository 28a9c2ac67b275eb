// The checked image reader: each format's cost as its decoder reads it (see image_reader.h), then
// the decode.

#include "image_reader.h"

#include "decoding_process.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cerrno>
#include <cstring>
#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <tiffio.h>

#include <opencv2/core.hpp>
#include <opencv2/core/utils/logger.hpp>
#include <opencv2/imgcodecs.hpp>

#include <ofxhost/errors.h>
#include <ofxhost/image_file.h>

#include <platform/file.h>

namespace ofxhost {

FileBytes::FileBytes(int file_descriptor, std::string path) : fd_(file_descriptor), path_(std::move(path))
{
    struct stat status {};
    if (::fstat(fd_, &status) == 0 && status.st_size > 0) size_ = static_cast<std::uint64_t>(status.st_size);
}

bool FileBytes::read(std::uint64_t offset, void* out, std::size_t count) const
{
    if (offset > size_ || size_ - offset < count) return false;
    auto* bytes = static_cast<char*>(out);
    while (count > 0) {
        const ssize_t got = ::pread(fd_, bytes, count, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        bytes += got;
        offset += static_cast<std::uint64_t>(got);
        count -= static_cast<std::size_t>(got);
    }
    return true;
}

namespace {

// OpenCV's decoders print warnings of their own on a file they cannot read; the reader says why.
void quiet_opencv()
{
    static std::once_flag once;
    std::call_once(once, [] { cv::utils::logging::setLogLevel(cv::utils::logging::LOG_LEVEL_ERROR); });
}

// OpenCV's decoding of `count` bytes at `data`, its image made by `allocator` (OpenCV's own when
// null).
cv::Mat opencv_decode_bytes(const std::uint8_t* data, std::size_t count, cv::MatAllocator* allocator)
{
    quiet_opencv();
    if (count == 0 || count > static_cast<std::size_t>(INT32_MAX)) return {};
    try {
        const cv::Mat wrapped(1, static_cast<int>(count), CV_8U, const_cast<std::uint8_t*>(data));
        cv::Mat image;
        image.allocator = allocator;
        cv::imdecode(wrapped, cv::IMREAD_UNCHANGED, &image);
        return image;
    } catch (const cv::Exception&) {
        return {};
    }
}

}  // namespace

cv::Mat FileBytes::opencv_decode(cv::MatAllocator* allocator) const
{
    if (allocator != nullptr && size_ > 0 && size_ <= static_cast<std::uint64_t>(INT32_MAX)) {
        // The open file mapped, so that the decoder reads it from memory into the allocator's image.
        void* mapped = ::mmap(nullptr, size_, PROT_READ, MAP_PRIVATE, fd_, 0);
        if (mapped != MAP_FAILED) {
            cv::Mat image = opencv_decode_bytes(static_cast<const std::uint8_t*>(mapped), size_, allocator);
            ::munmap(mapped, size_);
            return image;
        }
    }
    quiet_opencv();
    // The open file under its descriptor's name in /proc, so the decoder reads the file checked
    // whatever its path names meanwhile (the path itself where /proc is missing).
    const std::string opened = "/proc/self/fd/" + std::to_string(fd_);
    try {
        return cv::imread(::access(opened.c_str(), F_OK) == 0 ? opened : path_, cv::IMREAD_UNCHANGED);
    } catch (const cv::Exception&) {
        return {};
    }
}

bool MemoryBytes::read(std::uint64_t offset, void* out, std::size_t count) const
{
    if (offset > bytes_.size() || bytes_.size() - offset < count) return false;
    if (count > 0) std::memcpy(out, bytes_.data() + offset, count);
    return true;
}

cv::Mat MemoryBytes::opencv_decode(cv::MatAllocator* allocator) const
{
    return opencv_decode_bytes(bytes_.data(), bytes_.size(), allocator);
}

std::string printable_text(std::string_view message)
{
    std::string text;
    for (const char c : message.substr(0, 200))
        if (c >= ' ' && c <= '~') text += c;
    return text;
}

void check_image_size(long long width, long long height, const ReadLimits& limits)
{
    if (width > 0 && height > 0 && width <= limits.max_side && height <= limits.max_side &&
        width * height <= limits.max_pixels)
        return;
    throw UnreadableImage("it is " + std::to_string(width) + "x" + std::to_string(height) +
                          ", beyond the host's limit of " + std::to_string(limits.max_side) +
                          " per side and " + std::to_string(limits.max_pixels) + " pixels");
}

namespace {

// ---- PNG: the size is the IHDR chunk, which must come first and which libpng reads once. ----

std::uint32_t big_endian_32(const unsigned char* bytes)
{
    return (std::uint32_t{bytes[0]} << 24) | (std::uint32_t{bytes[1]} << 16) |
           (std::uint32_t{bytes[2]} << 8) | bytes[3];
}

cv::Size check_png(const ImageBytes& bytes, const ReadLimits& limits)
{
    unsigned char header[24] = {};
    if (!bytes.read(0, header, sizeof header)) throw UnreadableImage("its PNG header is cut short");
    if (std::memcmp(header + 12, "IHDR", 4) != 0) throw UnreadableImage("its first PNG chunk is not IHDR");
    const std::uint32_t width = big_endian_32(header + 16), height = big_endian_32(header + 20);
    check_image_size(width, height, limits);
    return {static_cast<int>(width), static_cast<int>(height)};
}

// ---- TIFF: libtiff's own reading of the first directory, the one OpenCV's decoder reads. ----

struct TiffStream {
    const ImageBytes* bytes;
    std::uint64_t position = 0;
    std::string error;
};

tmsize_t tiff_read(thandle_t handle, void* out, tmsize_t count)
{
    auto& stream = *static_cast<TiffStream*>(handle);
    if (count <= 0 || stream.position >= stream.bytes->size()) return 0;
    const std::uint64_t available =
        std::min<std::uint64_t>(static_cast<std::uint64_t>(count), stream.bytes->size() - stream.position);
    if (!stream.bytes->read(stream.position, out, static_cast<std::size_t>(available))) return -1;
    stream.position += available;
    return static_cast<tmsize_t>(available);
}

tmsize_t tiff_write(thandle_t, void*, tmsize_t)
{
    return -1;
}

toff_t tiff_seek(thandle_t handle, toff_t offset, int whence)
{
    auto& stream = *static_cast<TiffStream*>(handle);
    if (whence == SEEK_CUR)
        stream.position += offset;
    else if (whence == SEEK_END)
        stream.position = stream.bytes->size() + offset;
    else
        stream.position = offset;
    return stream.position;
}

int tiff_close(thandle_t)
{
    return 0;
}

toff_t tiff_size(thandle_t handle)
{
    return static_cast<TiffStream*>(handle)->bytes->size();
}

int tiff_map(thandle_t, void**, toff_t*)
{
    return 0;
}

void tiff_unmap(thandle_t, void*, toff_t) {}

int tiff_error(TIFF*, void* user_data, const char*, const char* format, va_list arguments)
{
    char text[256];
    std::vsnprintf(text, sizeof text, format, arguments);
    auto& stream = *static_cast<TiffStream*>(user_data);
    if (stream.error.empty()) stream.error = printable_text(text);
    return 1;  // handled: nothing is printed
}

int tiff_warning(TIFF*, void*, const char*, const char*, va_list)
{
    return 1;
}

// The samples OpenCV's decoder gives for the directory's own, refused before decoding unless they
// are what the host reads: 8- or 16-bit unsigned integers or 32-bit floats (its decoder reads 10-,
// 12- and 14-bit samples as 16-bit ones, and more than 8 bits of a colour model other than grey or
// RGB, or of an odd number of samples, as 8-bit ones; LogLuv as floats).
void check_tiff_samples(TIFF* tiff)
{
    std::uint16_t photometric = 0, bits = 1, samples = 1, format = SAMPLEFORMAT_UINT;
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    TIFFGetField(tiff, TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetField(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    TIFFGetField(tiff, TIFFTAG_SAMPLEFORMAT, &format);
    if (photometric == PHOTOMETRIC_LOGLUV && samples == 3) return;
    if (bits > 8 && (photometric > PHOTOMETRIC_RGB || (samples != 1 && samples != 3 && samples != 4)))
        bits = 8;
    const bool integers = format == SAMPLEFORMAT_UINT;
    if ((integers && (bits == 1 || bits == 8 || bits == 10 || bits == 12 || bits == 14 || bits == 16)) ||
        (format == SAMPLEFORMAT_IEEEFP && bits == 32))
        return;
    const char* kind = format == SAMPLEFORMAT_UINT     ? "unsigned integer"
                       : format == SAMPLEFORMAT_INT    ? "signed integer"
                       : format == SAMPLEFORMAT_IEEEFP ? "floating-point"
                                                       : "other";
    throw UnreadableImage("its TIFF samples are " + std::to_string(bits) + "-bit " + kind +
                          " ones (sample format " + std::to_string(format) +
                          "), which are not read: 8- or 16-bit unsigned integers or 32-bit floats are");
}

cv::Size check_tiff(const ImageBytes& bytes, const ReadLimits& limits)
{
    TiffStream stream{&bytes};
    const std::unique_ptr<TIFFOpenOptions, void (*)(TIFFOpenOptions*)> options(TIFFOpenOptionsAlloc(),
                                                                               TIFFOpenOptionsFree);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options.get(), static_cast<tmsize_t>(limits.max_tiff_allocation));
    TIFFOpenOptionsSetErrorHandlerExtR(options.get(), tiff_error, &stream);
    TIFFOpenOptionsSetWarningHandlerExtR(options.get(), tiff_warning, &stream);
    const std::unique_ptr<TIFF, void (*)(TIFF*)> tiff(
        TIFFClientOpenExt("image", "rm", &stream, tiff_read, tiff_write, tiff_seek, tiff_close, tiff_size,
                          tiff_map, tiff_unmap, options.get()),
        TIFFClose);
    if (!tiff) throw UnreadableImage("libtiff could not read its first TIFF directory: " + stream.error);
    std::uint32_t width = 0, height = 0;
    TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
    check_image_size(width, height, limits);
    check_tiff_samples(tiff.get());
    // A tile is read whole; a strip holds no more rows than the image (libtiff's strip size).
    std::uint64_t blocks = 0;
    if (TIFFIsTiled(tiff.get())) {
        std::uint32_t tile_width = 0, tile_height = 0;
        TIFFGetField(tiff.get(), TIFFTAG_TILEWIDTH, &tile_width);
        TIFFGetField(tiff.get(), TIFFTAG_TILELENGTH, &tile_height);
        const auto rounded = [](std::uint64_t side) {
            return (side + 15) / 16 * 16;
        };
        const std::uint64_t allowed = std::max(limits.max_block_pixels, rounded(width) * rounded(height));
        if (std::uint64_t{tile_width} * tile_height > allowed)
            throw UnreadableImage("its TIFF tiles are " + std::to_string(tile_width) + "x" +
                                  std::to_string(tile_height) + " pixels, more than its " +
                                  std::to_string(width) + "x" + std::to_string(height) +
                                  " image needs (a tile may hold " + std::to_string(limits.max_block_pixels) +
                                  " pixels, or the image's own with each side rounded up to 16)");
        blocks = TIFFNumberOfTiles(tiff.get());
    } else {
        blocks = TIFFNumberOfStrips(tiff.get());
    }
    if (blocks > limits.max_blocks)
        throw UnreadableImage("its TIFF image is stored in " + std::to_string(blocks) +
                              " strips or tiles, more than the " + std::to_string(limits.max_blocks) +
                              " an image may be stored in");
    return {static_cast<int>(width), static_cast<int>(height)};
}

}  // namespace

FrameStore& frames_in_memory()
{
    // Decoders allocate in this process: nothing to bound, nothing to copy.
    class InMemory final : public FrameStore {
    public:
        void declare(std::uint64_t, std::uint64_t) override {}
        cv::Mat frame(cv::Size size, int type) override { return cv::Mat::zeros(size, type); }
        cv::Mat adopt(const cv::Mat& image) override { return image; }
    };
    static InMemory frames;
    return frames;
}

cv::Mat decode_image(const ImageBytes& bytes, const ReadLimits& limits, FrameStore& frames)
{
    unsigned char magic[8] = {};
    if (!bytes.read(0, magic, sizeof magic))
        throw UnreadableImage("it is too short to be an EXR, TIFF, PNG or JPEG file");
    static constexpr unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static constexpr unsigned char exr[4] = {0x76, 0x2f, 0x31, 0x01};
    static constexpr unsigned char jpeg[3] = {0xff, 0xd8, 0xff};
    if (std::memcmp(magic, exr, sizeof exr) == 0) return decode_exr(bytes, limits, frames);
    if (std::memcmp(magic, jpeg, sizeof jpeg) == 0) return decode_jpeg(bytes, limits, frames);
    // Their decoders give at most 16-bit RGBA (PNG) and float RGBA (TIFF).
    if (std::memcmp(magic, png, sizeof png) == 0)
        return opencv_decode_checked(bytes, check_png(bytes, limits), 8, frames);
    if (std::memcmp(magic, "II", 2) == 0 || std::memcmp(magic, "MM", 2) == 0)
        return opencv_decode_checked(bytes, check_tiff(bytes, limits), 16, frames);
    throw UnreadableImage("it is not an EXR, TIFF, PNG or JPEG file");
}

cv::Mat opencv_decode_checked(const ImageBytes& bytes, cv::Size checked, std::uint64_t bytes_per_pixel,
                              FrameStore& frames)
{
    // The decoder's image, and the frame it is then copied into.
    const std::uint64_t pixels =
        static_cast<std::uint64_t>(checked.width) * static_cast<std::uint64_t>(checked.height);
    frames.declare(2 * pixels * bytes_per_pixel, pixels);
    const cv::Mat image = bytes.opencv_decode(frames.allocator());
    if (image.empty()) throw UnreadableImage("the decoder could not read it");
    // The decoder reads the header the check read; a size of its own is never taken.
    if (image.size() != checked)
        throw UnreadableImage("the decoder read another size than its header states");
    return image;
}

cv::Mat read_image_file(const std::filesystem::path& path)
{
    const std::string name = path.string();
    const auto refuse = [&](const std::string& why) {
        return HostError("cannot read image " + name + ": " + why);
    };
    // Only a regular file is read: anything else is refused before it is opened (opening a FIFO
    // with no writer waits for one), and the file opened without waiting is checked again, so a
    // path that names something else by then is refused too. The checks and the decoder read the
    // same open file, whatever its path names meanwhile.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) throw refuse(std::generic_category().message(errno));
    if (!S_ISREG(status.st_mode)) throw refuse("it is not a regular file");
    const BrellixCore::platform::unique_fd file =
        BrellixCore::platform::open_file(path, O_RDONLY | O_NONBLOCK | O_NOCTTY);
    if (!file) throw refuse(std::generic_category().message(errno));
    if (::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode))
        throw refuse("it is not a regular file");
    try {
        return decode_image_in_child(file.get(), name);
    } catch (const UnreadableImage& e) {
        throw refuse(e.what());
    }
}

Image host_image(const cv::Mat& file, const std::string& name)
{
    const int channels = file.channels();
    if (channels != 1 && channels != 3 && channels != 4)
        throw HostError("image " + name + " has " + std::to_string(channels) + " channels");
    double scale = 1.0;
    switch (file.depth()) {
        case CV_8U:
            scale = 1.0 / 255.0;
            break;
        case CV_16U:
            scale = 1.0 / 65535.0;
            break;
        case CV_32F:
            break;
        default:
            throw HostError("image " + name + " has an unsupported sample type");
    }
    // Float samples are read where they are; integers are scaled to floats first.
    cv::Mat samples = file;
    if (file.depth() != CV_32F) file.convertTo(samples, CV_MAKETYPE(CV_32F, channels), scale);
    Image image(samples.cols, samples.rows);
    for (int y = 0; y < image.height; ++y) {
        // Files store the top row first; the API's images start at the bottom.
        const float* row = samples.ptr<float>(image.height - 1 - y);
        for (int x = 0; x < image.width; ++x) {
            const float* in = row + static_cast<std::ptrdiff_t>(x) * channels;
            float* out = image.pixel(x, y);
            if (channels == 1) {
                out[0] = out[1] = out[2] = in[0];
            } else {
                out[0] = in[2];  // OpenCV keeps BGR(A)
                out[1] = in[1];
                out[2] = in[0];
                if (channels == 4) out[3] = in[3];
            }
        }
    }
    return image;
}

Image read_image(const std::filesystem::path& path)
{
    return host_image(read_image_file(path), path.string());
}

}  // namespace ofxhost
