// The decoding process: decode_image run in a process of its own, bounded by the kernel.
#pragma once

#include <string>

#include <opencv2/core/mat.hpp>

#include "image_decoding.h"

namespace ofxhost {

// decode_image run in a process of its own (the program brellix-image-decoder, started afresh)
// under kernel limits on its memory (address space) and CPU time (in sanitizer builds, the
// sanitizer's count of its heap), both set from what the header declares plus the limits' margins
// before the pixels are decoded; the frame comes back through shared memory, pages the decoder
// never wrote costing nothing. A decode past its limits is refused naming the limit.
// `file_descriptor` is an open regular file, read where asked.
cv::Mat decode_image_in_child(int file_descriptor, const std::string& path, const ReadLimits& limits = {});

// The decoding program's main: decodes the file at descriptor 3 (named by argv[1]) under the
// limits that follow, into the memory file at descriptor 4, reporting to descriptor 5.
int serve_image_decoding(int argc, char** argv);

}  // namespace ofxhost
