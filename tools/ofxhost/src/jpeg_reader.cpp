// JPEG files: decoded here with libjpeg, as OpenCV's decoder
// lays them out, so that what libjpeg spends is bounded from its own counters: the scans of a
// progressive file (its progress monitor, as libjpeg's maintainers advise), and data that ends
// before the image does (libjpeg would fill it in grey with a warning) is refused.
//
// libjpeg reports failures by a long jump: the functions that call it hold nothing with a
// destructor.

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>

#include "image_decoders.h"

namespace ofxhost {

namespace {

struct JpegReading {
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf failed{};
    char message[JMSG_LENGTH_MAX] = {};  // why libjpeg failed, or why the reading was stopped
    bool stopped = false;                // the reading was stopped, not failed
    jpeg_source_mgr source{};
    const ImageBytes* bytes = nullptr;
    std::uint64_t position = 0;
    int max_scans = 0;
    std::array<JOCTET, 65536> buffer{};
};

JpegReading& reading_of(j_common_ptr info)
{
    return *static_cast<JpegReading*>(info->client_data);
}

[[noreturn]] void stop(JpegReading& reading, const char* why)
{
    std::snprintf(reading.message, sizeof reading.message, "%s", why);
    reading.stopped = true;
    std::longjmp(reading.failed, 1);
}

void jpeg_failed(j_common_ptr info)
{
    JpegReading& reading = reading_of(info);
    info->err->format_message(info, reading.message);
    std::longjmp(reading.failed, 1);
}

void jpeg_quiet(j_common_ptr, int) {}

// Called as each scan is read: a progressive file may repeat scans without end, each decoded over
// the whole image.
void jpeg_progress(j_common_ptr info)
{
    JpegReading& reading = reading_of(info);
    if (info->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(info)->input_scan_number > reading.max_scans) {
        char why[128];
        std::snprintf(why, sizeof why, "its JPEG data holds more than the %d scans an image may hold",
                      reading.max_scans);
        stop(reading, why);
    }
}

void jpeg_start_source(j_decompress_ptr) {}

boolean jpeg_fill(j_decompress_ptr info)
{
    JpegReading& reading = reading_of(reinterpret_cast<j_common_ptr>(info));
    const std::uint64_t left = reading.bytes->size() - std::min(reading.position, reading.bytes->size());
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(left, reading.buffer.size()));
    if (count == 0 || !reading.bytes->read(reading.position, reading.buffer.data(), count))
        stop(reading, "it is cut short: its JPEG data ends before its end-of-image marker");
    reading.position += count;
    info->src->next_input_byte = reading.buffer.data();
    info->src->bytes_in_buffer = count;
    return TRUE;
}

void jpeg_skip(j_decompress_ptr info, long count)
{
    if (count <= 0) return;
    auto remaining = static_cast<std::uint64_t>(count);
    while (remaining > info->src->bytes_in_buffer) {
        remaining -= info->src->bytes_in_buffer;
        info->src->bytes_in_buffer = 0;
        jpeg_fill(info);
    }
    info->src->next_input_byte += remaining;
    info->src->bytes_in_buffer -= static_cast<std::size_t>(remaining);
}

void jpeg_end_source(j_decompress_ptr) {}

// Reads the header and chooses the output as OpenCV's decoder does: grey for one component, RGB
// for three, CMYK for four. False, with the reason in reading.message, when libjpeg fails.
bool read_header(JpegReading& reading, jpeg_decompress_struct& info)
{
    if (setjmp(reading.failed) != 0) return false;
    jpeg_read_header(&info, TRUE);
    info.out_color_space = info.num_components == 1   ? JCS_GRAYSCALE
                           : info.num_components == 4 ? JCS_CMYK
                                                      : JCS_RGB;
    return true;
}

// Decodes into `pixels` (rows `step` apart) as OpenCV's decoder does: grey as it is, RGB as BGR,
// CMYK (as Adobe writes it, inverted) to BGR by OpenCV's formula.
bool read_pixels(JpegReading& reading, jpeg_decompress_struct& info, unsigned char* pixels, std::size_t step,
                 JSAMPROW line)
{
    if (setjmp(reading.failed) != 0) return false;
    jpeg_start_decompress(&info);
    const JDIMENSION width = info.output_width;
    for (JDIMENSION y = 0; y < info.output_height; ++y) {
        unsigned char* out = pixels + y * step;
        const bool grey = info.out_color_components == 1;
        jpeg_read_scanlines(&info, grey ? &out : &line, 1);
        if (grey) continue;
        for (JDIMENSION x = 0; x < width; ++x, out += 3) {
            if (info.out_color_components == 3) {
                const JSAMPLE* in = line + 3 * x;
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            } else {
                const JSAMPLE* in = line + 4 * x;
                const int k = in[3];
                out[2] = static_cast<unsigned char>(k - ((255 - in[0]) * k >> 8));
                out[1] = static_cast<unsigned char>(k - ((255 - in[1]) * k >> 8));
                out[0] = static_cast<unsigned char>(k - ((255 - in[2]) * k >> 8));
            }
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

// A decompression object, destroyed when it goes.
class Decompression {
public:
    explicit Decompression(JpegReading& reading)
    {
        info.err = jpeg_std_error(&reading.errors);
        reading.errors.error_exit = jpeg_failed;
        reading.errors.emit_message = jpeg_quiet;
        if (setjmp(reading.failed) == 0) {
            jpeg_create_decompress(&info);
            created_ = true;
        }
        info.client_data = &reading;
        reading.progress.progress_monitor = jpeg_progress;
        info.progress = &reading.progress;
        reading.source.init_source = jpeg_start_source;
        reading.source.fill_input_buffer = jpeg_fill;
        reading.source.skip_input_data = jpeg_skip;
        reading.source.resync_to_restart = jpeg_resync_to_restart;
        reading.source.term_source = jpeg_end_source;
        info.src = &reading.source;
    }
    Decompression(const Decompression&) = delete;
    Decompression& operator=(const Decompression&) = delete;
    ~Decompression()
    {
        if (created_) jpeg_destroy_decompress(&info);
    }
    bool created() const { return created_; }

    jpeg_decompress_struct info{};

private:
    bool created_ = false;
};

}  // namespace

cv::Mat decode_jpeg(const ImageBytes& bytes, const ReadLimits& limits, FrameStore& frames)
{
    const auto reading = std::make_unique<JpegReading>();
    reading->bytes = &bytes;
    reading->max_scans = limits.max_jpeg_scans;
    Decompression decompression(*reading);
    jpeg_decompress_struct& info = decompression.info;
    const auto refusal = [&](const char* failed) {
        return UnreadableImage(reading->stopped ? std::string(reading->message)
                                                : failed + printable_text(reading->message));
    };
    if (!decompression.created() || !read_header(*reading, info))
        throw refusal("libjpeg could not read its JPEG header: ");
    check_image_size(info.image_width, info.image_height, limits);

    const int channels = info.num_components == 1 ? 1 : 3;
    const std::uint64_t pixels = std::uint64_t{info.image_width} * info.image_height;
    frames.declare(pixels * static_cast<std::uint64_t>(channels), pixels);
    cv::Mat image =
        frames.frame(cv::Size(static_cast<int>(info.image_width), static_cast<int>(info.image_height)),
                     CV_MAKETYPE(CV_8U, channels));
    // One line of libjpeg's output (four samples at most) before it is laid out.
    std::vector<JSAMPLE> line(static_cast<std::size_t>(info.image_width) * 4);
    if (!read_pixels(*reading, info, image.data, image.step[0], line.data()))
        throw refusal("libjpeg could not decode it: ");
    return image;
}

}  // namespace ofxhost
