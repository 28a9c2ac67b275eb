// The headless host's image reader, the whole way an input file takes: the checks of what it costs
// (OpenEXR's, libtiff's, libjpeg's own reading), the decode, the host's float RGBA image. Any bytes
// are read or refused with a reason, within the memory limits of the run.

#include <cstddef>
#include <cstdint>

#include <ofxhost/errors.h>

#include "image_limits.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const ofxhost::ReadLimits limits = fuzz_image_limits();
    try {
        ofxhost::host_image(ofxhost::decode_image(ofxhost::MemoryBytes({data, size}), limits), "input");
    } catch (const ofxhost::UnreadableImage&) {
    } catch (const ofxhost::HostError&) {  // a file of channels or samples the host takes no image from
    }
    return 0;
}
