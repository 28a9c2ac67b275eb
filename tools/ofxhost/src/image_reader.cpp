// The image reader: a regular file decoded in a bounded process of its own, then taken into the
// host's float RGBA image.

#include "image_reader.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <system_error>

#include <opencv2/core.hpp>

#include <ofxhost/errors.h>
#include <ofxhost/image_file.h>

#include <platform/file.h>

#include "decoding_process.h"

namespace ofxhost {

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
    if (channels < 1 || channels > 4)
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
            if (channels <= 2) {
                out[0] = out[1] = out[2] = in[0];
                if (channels == 2) out[3] = in[1];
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
