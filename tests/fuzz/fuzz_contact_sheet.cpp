// The contact sheet's reading of an input: the host's checked reader, then the thumbnail, whose
// size no input's shape may set. Any bytes are read or refused with a reason, within the memory
// limits of the run.

#include <cstddef>
#include <cstdint>

#include "image_limits.h"
#include "thumbnail.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ofxhost::ReadLimits limits = fuzz_image_limits();
    try {
        const cv::Mat thumb =
            contactsheet::thumbnail(ofxhost::decode_image(ofxhost::MemoryBytes({data, size}), limits));
        if (thumb.cols > contactsheet::kThumbWidth || thumb.rows > contactsheet::kMaxThumbHeight)
            __builtin_trap();
    } catch (const ofxhost::UnreadableImage&) {
    }
    return 0;
}
