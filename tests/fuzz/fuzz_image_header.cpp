// The headless host's image-file headers (PNG, TIFF, BigTIFF, OpenEXR): any bytes either give a
// declared size or nothing, reading only within the bytes.

#include "image_header.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    (void)ofxhost::declared_image_size({data, size});
    return 0;
}
