#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <ofxhost/errors.h>
#include <ofxhost/image.h>
#include <ofxhost/image_file.h>

#include <platform/file.h>

#include "image_decoders.h"

namespace ofxhost {

namespace {

std::string lower_extension(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// True when `back` holds the very samples of `image`, compared as bytes (NaN is no exception).
bool same_samples(const cv::Mat& image, const cv::Mat& back)
{
    if (back.size() != image.size() || back.type() != image.type()) return false;
    const std::size_t row_bytes = static_cast<std::size_t>(image.cols) * image.elemSize();
    for (int y = 0; y < image.rows; ++y)
        if (std::memcmp(image.ptr(y), back.ptr(y), row_bytes) != 0) return false;
    return true;
}

// The formats written, by extension: those that keep the samples first.
constexpr ImageFileFormat image_file_formats[] = {
    {".exr", true}, {".tif", true}, {".tiff", true}, {".png", true}, {".jpg", false}, {".jpeg", false},
};

// What a format stores of the samples it is given: EXR floats; TIFF 8-bit, 16-bit or float
// samples as they are; PNG 8- or 16-bit ones (floats as 16-bit, 0..1 and saturated); JPEG 8-bit
// ones without alpha.
cv::Mat stored_samples(const ImageFileFormat& format, const cv::Mat& samples)
{
    const double to_unit = samples.depth() == CV_8U    ? 1.0 / 255.0
                           : samples.depth() == CV_16U ? 1.0 / 65535.0
                                                       : 1.0;
    cv::Mat stored = samples;
    if (format.extension == ".exr" && samples.depth() != CV_32F) {
        samples.convertTo(stored, CV_32F, to_unit);
    } else if (format.extension == ".png" && samples.depth() == CV_32F) {
        samples.convertTo(stored, CV_16U, 65535.0);
    } else if (!format.keeps_samples) {
        if (samples.depth() != CV_8U) samples.convertTo(stored, CV_8U, 255.0 * to_unit);
        if (stored.channels() == 4) {
            cv::Mat colour(stored.size(), CV_MAKETYPE(stored.depth(), 3));
            const int blue_green_red[] = {0, 0, 1, 1, 2, 2};
            cv::mixChannels(&stored, 1, &colour, 1, blue_green_red, 3);
            stored = colour;
        }
    }
    return stored;
}

// True when `back`, decoded from the file, holds what the format keeps of `stored`: every sample
// for a format that keeps them, the size and channels for a lossy one.
bool holds_image(const ImageFileFormat& format, const cv::Mat& stored, const cv::Mat& back)
{
    if (format.keeps_samples) return same_samples(stored, back);
    return back.size() == stored.size() && back.type() == stored.type();
}

// The formats written, for a refusal: ".exr, .tif, .tiff, .png, .jpg or .jpeg".
std::string format_names(bool sample_keeping_only)
{
    std::vector<std::string_view> names;
    for (const ImageFileFormat& format : image_file_formats)
        if (format.keeps_samples || !sample_keeping_only) names.push_back(format.extension);
    std::string text;
    for (std::size_t i = 0; i < names.size(); ++i)
        text += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + std::string(names[i]);
    return text;
}

[[noreturn]] void refuse_type(const std::filesystem::path& path, bool sample_keeping_only)
{
    throw HostError("unsupported image file type \"" + path.extension().string() + "\" (use " +
                    format_names(sample_keeping_only) + ")");
}

}  // namespace

std::string enable_opencv_exr()
{
    static std::once_flag once;
    static std::string missing;
    std::call_once(once, [] {
        setenv("OPENCV_IO_ENABLE_OPENEXR", "1", 0);
        if (std::getenv("OPENCV_TEMP_PATH") != nullptr) return;
        std::string folder;
        try {
            // Removed at exit with whatever the encoder left in it (a failed write's part too).
            folder = BrellixCore::platform::make_private_temporary_folder("brellix-codec-").string();
        } catch (const std::system_error& e) {
            missing = BrellixCore::platform::failure_reason(e);
            return;
        }
        setenv("OPENCV_TEMP_PATH", folder.c_str(), 1);
    });
    return missing;
}

Image::Image(int image_width, int image_height, float r, float g, float b, float a)
{
    if (!size_allowed(image_width, image_height))
        throw HostError("bad image size " + std::to_string(image_width) + "x" + std::to_string(image_height));
    width = image_width;
    height = image_height;
    rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = a;
    }
}

const ImageFileFormat& image_file_format(const std::filesystem::path& path)
{
    const std::string ext = lower_extension(path);
    for (const ImageFileFormat& format : image_file_formats)
        if (format.extension == ext) return format;
    refuse_type(path, false);
}

void check_image_name(const std::filesystem::path& path)
{
    // The host writes what it rendered whole: no lossy format, and a refusal names only those.
    const std::string ext = lower_extension(path);
    for (const ImageFileFormat& format : image_file_formats)
        if (format.extension == ext && format.keeps_samples) return;
    refuse_type(path, true);
}

void write_image(const std::filesystem::path& path, const Image& image)
{
    check_image_name(path);
    cv::Mat samples(image.height, image.width, CV_32FC4);
    for (int y = 0; y < image.height; ++y) {
        float* row = samples.ptr<float>(image.height - 1 - y);
        for (int x = 0; x < image.width; ++x) {
            const float* in = image.pixel(x, y);
            float* out = row + static_cast<std::ptrdiff_t>(x) * 4;
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = in[3];
        }
    }
    write_image_file(path, samples);
}

void write_image_file(const std::filesystem::path& path, const cv::Mat& samples)
{
    const ImageFileFormat& format = image_file_format(path);
    const std::string name = path.string();
    // Writing into a FIFO waits for a reader, and a device or folder is no image file.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        throw HostError("cannot write image " + name + ": it is not a regular file");
    if (const std::string missing = enable_opencv_exr(); !missing.empty() && format.extension == ".exr")
        throw HostError("cannot write image " + name + ": no private folder for the EXR codec: " + missing);
    // The image is encoded in memory and goes through the descriptor of a new file beside the
    // target, so the system's reason for a failed write (a full disk) is known and a folder moved
    // or swapped for a link meanwhile takes nothing. The file is read back through the same
    // descriptor before it replaces the target; a failed write leaves the older file as it was.
    // The replacement is made first, so a target it refuses (a planted link) costs no encoding.
    try {
        BrellixCore::platform::file_replacement replacement(path, format.extension);
        const cv::Mat stored = stored_samples(format, samples);
        std::vector<unsigned char> bytes;
        errno = 0;
        try {
            if (stored.empty() || !cv::imencode(std::string(format.extension), stored, bytes)) bytes.clear();
        } catch (const cv::Exception&) {
            bytes.clear();
        }
        // The EXR codec encodes through a temporary file and leaves its last flush unchecked: a full
        // disk there fails the encoder or shows in the bytes read back, and is said as such.
        const int encoder_error = errno;
        const auto encoder_failure = [&](const char* why) {
            const bool disk = encoder_error == ENOSPC || encoder_error == EDQUOT || encoder_error == EFBIG ||
                              encoder_error == EIO;
            return HostError("cannot write image " + name + ": " +
                             (disk ? std::generic_category().message(encoder_error) : std::string(why)));
        };
        if (bytes.empty()) throw encoder_failure("the encoder could not encode it");
        replacement.write(bytes.data(), bytes.size());
        const std::size_t size = bytes.size();
        std::vector<unsigned char>().swap(bytes);  // a large image is not held three times over
        // Read back with the checks of any input file.
        const std::vector<std::uint8_t> back_bytes = replacement.read_back(size);
        cv::Mat back;
        try {
            back = decode_image(MemoryBytes(back_bytes));
        } catch (const UnreadableImage& e) {
            throw encoder_failure(("the file read back is refused: " + std::string(e.what())).c_str());
        }
        if (!holds_image(format, stored, back))
            throw encoder_failure("the file read back does not hold the image");
        replacement.commit();
    } catch (const std::system_error& e) {
        throw HostError("cannot write image " + name + ": " + BrellixCore::platform::failure_reason(e));
    }
}

}  // namespace ofxhost
