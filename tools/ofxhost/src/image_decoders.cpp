// Chooses an image file's decoder by the signature its format opens with.

#include "image_decoders.h"

#include <cstring>

namespace ofxhost {

cv::Mat decode_image(const ImageBytes& bytes, const ReadLimits& limits, FrameStore& frames)
{
    // Eight bytes are read because the PNG signature is the longest checked; a file shorter than
    // eight bytes is refused even if its first bytes match a shorter signature.
    unsigned char magic[8] = {};
    if (!bytes.read(0, magic, sizeof magic))
        throw UnreadableImage("it is too short to be an EXR, TIFF, PNG or JPEG file");
    static constexpr unsigned char png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    static constexpr unsigned char exr[4] = {0x76, 0x2f, 0x31, 0x01};
    static constexpr unsigned char jpeg[3] = {0xff, 0xd8, 0xff};
    if (std::memcmp(magic, exr, sizeof exr) == 0) return decode_exr(bytes, limits, frames);
    if (std::memcmp(magic, jpeg, sizeof jpeg) == 0) return decode_jpeg(bytes, limits, frames);
    if (std::memcmp(magic, png, sizeof png) == 0) return decode_png(bytes, limits, frames);
    // TIFF is recognised only by its two byte-order letters, the loosest test, so any file that
    // starts with II or MM goes to decode_tiff, which must then refuse it if the rest is not TIFF.
    if (std::memcmp(magic, "II", 2) == 0 || std::memcmp(magic, "MM", 2) == 0)
        return decode_tiff(bytes, limits, frames);
    throw UnreadableImage("it is not an EXR, TIFF, PNG or JPEG file");
}

}  // namespace ofxhost
