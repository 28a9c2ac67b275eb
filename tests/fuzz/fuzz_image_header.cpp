// The headless host's image-file headers (PNG, TIFF, BigTIFF, OpenEXR): any bytes either give a
// declared size or the reason for none, reading only within the bytes.

#include "image_header.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const ofxhost::HeaderReading header = ofxhost::read_image_header({data, size});
    if (header.size.has_value() == !header.refusal.empty()) __builtin_trap();
    return 0;
}
