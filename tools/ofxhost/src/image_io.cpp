#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <ofxhost/errors.h>
#include <ofxhost/image.h>
#include <ofxhost/image_file.h>

#include <platform/file.h>

#include "image_header.h"

namespace ofxhost {

namespace {

// OpenCV reads and writes EXR only when asked to through its environment switch.
void enable_exr()
{
    static std::once_flag once;
    std::call_once(once, [] { setenv("OPENCV_IO_ENABLE_OPENEXR", "1", 0); });
}

std::string lower_extension(const std::filesystem::path& path)
{
    std::string ext = path.extension().string();
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

// Closes a file descriptor when it goes.
struct OpenFile {
    int fd;
    explicit OpenFile(int open_fd) : fd(open_fd) {}
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() { ::close(fd); }
};

// True when `back` holds the very samples of `image`, compared as bytes (NaN is no exception).
bool same_samples(const cv::Mat& image, const cv::Mat& back)
{
    if (back.size() != image.size() || back.type() != image.type()) return false;
    const std::size_t row_bytes = static_cast<std::size_t>(image.cols) * image.elemSize();
    for (int y = 0; y < image.rows; ++y)
        if (std::memcmp(image.ptr(y), back.ptr(y), row_bytes) != 0) return false;
    return true;
}

// Writes `image` to `file` in the format of its name's extension (the encoder is chosen by it)
// and reads it back. The PNG and EXR encoders leave the last flush of their file unchecked, so a
// short write there would pass for a whole file; what is read back shows it. False when the
// encoder fails or the file does not hold the image.
bool encode(const cv::Mat& image, const std::filesystem::path& file)
{
    try {
        return cv::imwrite(file.string(), image) &&
               same_samples(image, cv::imread(file.string(), cv::IMREAD_UNCHANGED));
    } catch (const cv::Exception&) {
        return false;
    }
}

}  // namespace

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

// The OpenEXR limits of image_header.h stand for the host's largest images in float RGBA.
static_assert(kMaxExrChunkBytes == std::uint64_t{Image::kMaxSide} * 256 * 4 * sizeof(float));
static_assert(kMaxExrImageBytes == std::uint64_t(Image::kMaxPixels) * 4 * sizeof(float));

cv::Mat read_image_file(const std::filesystem::path& path)
{
    const std::string name = path.string();
    const auto refuse = [&](const std::string& why) {
        return HostError("cannot read image " + name + ": " + why);
    };
    // Only a regular file is read: anything else is refused before it is opened (opening a FIFO
    // with no writer waits for one), and the file opened without waiting is checked again, so a
    // path that names something else by then is refused too. The header is read from this open
    // file, and the decoder reads the same file through it, whatever its path names meanwhile.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) throw refuse(std::generic_category().message(errno));
    if (!S_ISREG(status.st_mode)) throw refuse("it is not a regular file");
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw refuse(std::generic_category().message(errno));
    const OpenFile open_file(fd);
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) throw refuse("it is not a regular file");
    const HeaderReading header = read_image_header(fd);
    if (!header.size) throw refuse(header.refusal);
    const DeclaredSize& declared = *header.size;
    if (!Image::size_allowed(declared.width, declared.height)) {
        throw HostError("image " + name + " is " + std::to_string(declared.width) + "x" +
                        std::to_string(declared.height) + ", beyond the host's limit of " +
                        std::to_string(Image::kMaxSide) + " per side and " +
                        std::to_string(Image::kMaxPixels) + " pixels");
    }
    enable_exr();
    // The open file under its descriptor's name in /proc (the path itself where /proc is missing).
    const std::string opened = "/proc/self/fd/" + std::to_string(fd);
    cv::Mat file = cv::imread(::access(opened.c_str(), F_OK) == 0 ? opened : name, cv::IMREAD_UNCHANGED);
    if (file.empty()) throw refuse("the decoder could not read it");
    return file;
}

Image read_image(const std::filesystem::path& path)
{
    const cv::Mat file = read_image_file(path);
    const int channels = file.channels();
    if (channels != 1 && channels != 3 && channels != 4)
        throw HostError("image " + path.string() + " has " + std::to_string(channels) + " channels");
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
            throw HostError("image " + path.string() + " has an unsupported sample type");
    }
    cv::Mat samples;
    file.convertTo(samples, CV_MAKETYPE(CV_32F, channels), scale);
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

void write_image(const std::filesystem::path& path, const Image& image)
{
    enable_exr();
    const std::string ext = lower_extension(path);
    const bool png = ext == ".png";
    if (!png && ext != ".exr" && ext != ".tif" && ext != ".tiff")
        throw HostError("unsupported image file type \"" + ext + "\" (use .exr, .tif, .tiff or .png)");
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
    cv::Mat file = samples;
    if (png) samples.convertTo(file, CV_16UC4, 65535.0);  // saturates outside 0..1
    write_image_file(path, file);
}

void write_image_file(const std::filesystem::path& path, const cv::Mat& samples)
{
    enable_exr();
    // Writing into a FIFO waits for a reader, and a device or folder is no image file.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        throw HostError("cannot write image " + path.string() + ": it is not a regular file");
    // The image goes to a new file beside the target, which replaces it only once it is whole; a
    // failed write leaves the older file as it was.
    try {
        BrellixCore::platform::file_replacement replacement(path, lower_extension(path));
        if (!encode(samples, replacement.temporary_path()))
            throw HostError("cannot write image " + path.string());
        replacement.commit();
    } catch (const std::system_error& e) {
        throw HostError("cannot write image " + path.string() + ": " + e.code().message());
    }
}

}  // namespace ofxhost
