#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfOutputFile.h>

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

// An EXR file written into memory: OpenEXR's writer seeks back to fill in its chunk table.
class MemoryStream : public Imf::OStream {
public:
    MemoryStream() : Imf::OStream("memory") {}

    void write(const char data[], int count) override
    {
        if (count < 0) throw std::length_error("a negative write");
        const std::size_t end = position_ + static_cast<std::size_t>(count);
        if (end > bytes_.size()) bytes_.resize(end);
        std::memcpy(bytes_.data() + position_, data, static_cast<std::size_t>(count));
        position_ = end;
    }
    std::uint64_t tellp() override { return position_; }
    void seekp(std::uint64_t position) override
    {
        if (position > bytes_.size()) throw std::length_error("a seek past the end");
        position_ = static_cast<std::size_t>(position);
    }

    std::vector<unsigned char>& bytes() { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
    std::size_t position_ = 0;
};

// `stored` (CV_32F, 1, 3 or 4 channels: Y, or B, G, R and alpha) as an EXR file of float
// channels (Y, or R, G, B and A), ZIP-compressed scan lines, increasing Y and the header's other
// attributes at their defaults: the layout of the files the host has always written. Encoded on
// the calling thread (no thread pool is started). Empty when `stored` has another form.
std::vector<unsigned char> encode_exr(const cv::Mat& stored)
{
    static constexpr const char* grey[] = {"Y"};
    static constexpr const char* colour[] = {"B", "G", "R", "A"};
    const int channels = stored.channels();
    if (stored.depth() != CV_32F || (channels != 1 && channels != 3 && channels != 4)) return {};
    const char* const* names = channels == 1 ? grey : colour;
    Imf::Header header(stored.cols, stored.rows);
    header.compression() = Imf::ZIP_COMPRESSION;
    Imf::FrameBuffer frame;
    const std::size_t x_stride = stored.elemSize(), y_stride = stored.step[0];
    for (int c = 0; c < channels; ++c) {
        header.channels().insert(names[c], Imf::Channel(Imf::FLOAT));
        // OpenEXR reads the slice through a non-const pointer but does not write it.
        char* const base = const_cast<char*>(reinterpret_cast<const char*>(stored.data)) + c * sizeof(float);
        frame.insert(names[c], Imf::Slice(Imf::FLOAT, base, x_stride, y_stride));
    }
    MemoryStream stream;
    {
        Imf::OutputFile file(stream, header, 0);  // its chunk table is written as it is destroyed
        file.setFrameBuffer(frame);
        file.writePixels(stored.rows);
    }
    return std::move(stream.bytes());
}

// `stored` encoded in the format of `extension`: EXR by OpenEXR, the others by OpenCV's codecs.
// Throws HostError naming `name` when the encoder could not encode it.
std::vector<unsigned char> encode(std::string_view extension, const cv::Mat& stored, const std::string& name)
{
    std::string why = "the encoder could not encode it";
    try {
        std::vector<unsigned char> bytes;
        if (!stored.empty() && extension == ".exr")
            bytes = encode_exr(stored);
        else if (!stored.empty() && !cv::imencode(std::string(extension), stored, bytes))
            bytes.clear();
        if (!bytes.empty()) return bytes;
    } catch (const std::bad_alloc&) {
        why = "there was not enough memory to encode it";
    } catch (const std::exception&) {  // cv::Exception, OpenEXR's
    }
    throw HostError("cannot write image " + name + ": " + why);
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
    // The image is encoded in memory and goes through the descriptor of a new file beside the
    // target, so the system's reason for a failed write (a full disk) is known and a folder moved
    // or swapped for a link meanwhile takes nothing. The file is read back through the same
    // descriptor before it replaces the target; a failed write leaves the older file as it was.
    // The replacement is made first, so a target it refuses (a planted link) costs no encoding.
    try {
        BrellixCore::platform::file_replacement replacement(path, format.extension);
        const cv::Mat stored = stored_samples(format, samples);
        std::vector<unsigned char> bytes = encode(format.extension, stored, name);
        const auto encoder_failure = [&](const std::string& why) {
            return HostError("cannot write image " + name + ": " + why);
        };
        replacement.write(bytes.data(), bytes.size());
        const std::size_t size = bytes.size();
        std::vector<unsigned char>().swap(bytes);  // a large image is not held three times over
        // Read back with the checks of any input file.
        const std::vector<std::uint8_t> back_bytes = replacement.read_back(size);
        cv::Mat back;
        try {
            back = decode_image(MemoryBytes(back_bytes));
        } catch (const UnreadableImage& e) {
            throw encoder_failure("the file read back is refused: " + std::string(e.what()));
        }
        if (!holds_image(format, stored, back))
            throw encoder_failure("the file read back does not hold the image");
        replacement.commit();
    } catch (const std::system_error& e) {
        throw HostError("cannot write image " + name + ": " + BrellixCore::platform::failure_reason(e));
    }
}

}  // namespace ofxhost
