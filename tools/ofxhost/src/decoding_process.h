// The decoding process: decode_image run in a process of its own whose memory and CPU time the
// kernel bounds while it decodes (decoding_process.cpp).
#pragma once


#include <opencv2/core/mat.hpp>

#include "image_decoding.h"

namespace ofxhost {

// decode_image run in a process of its own, forked by the decoding service
// (ofxhost/decoding_service.h), under kernel limits on its memory (address space) and CPU time (in
// sanitizer builds, the sanitizer's count of its heap), both set from what the header declares
// plus the limits' margins before the pixels are decoded, and never above the limits this process
// was started under; the frame comes back through shared memory, pages the decoder never wrote
// costing nothing. A decode past its limits is refused naming the limit (the caller's own where
// that is the one that ended it). `file_descriptor` is an open regular file, read where asked.
cv::Mat decode_image_in_child(int file_descriptor, const ReadLimits& limits = {});

}  // namespace ofxhost
