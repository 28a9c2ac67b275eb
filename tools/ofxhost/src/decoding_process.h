// The decoding process: decode_image run in a process of its own whose memory and CPU time the
// kernel bounds while it decodes (decoding_process.cpp).
#pragma once

#include <cstdint>

#include <opencv2/core/mat.hpp>

#include "image_decoding.h"

namespace ofxhost {

// decode_image run in a process of its own, forked by the decoding service
// (ofxhost/decoding_service.h), under kernel limits on its memory (address space) and CPU time (in
// sanitizer builds, the sanitizer's count of its heap), both set from what the header declares
// plus the limits' margins before the pixels are decoded, and never above the limits this process
// was started under; the frame comes back through shared memory, pages the decoder never wrote
// costing nothing, and is taken only when the decoder's report of it holds up against the request.
// A decode past its limits is refused naming the limit (the caller's own where that is the one
// that ended it). `file_descriptor` is an open regular file, read where asked.
cv::Mat decode_image_in_child(int file_descriptor, const ReadLimits& limits = {});

// What the decoding process's records carry, each record one message: the watcher's (started,
// ended) on the watcher's channel, which the decoder never holds, and the decoder's (declared,
// decoded, refused, out_of_memory) on its own. The reader takes none of the decoder's on trust, and
// a record on the wrong channel as none. (Here for the tests that send what a decoder taken over by
// a file could.)
struct DecoderReport {
    enum Kind : int { started, declared, decoded, refused, out_of_memory, ended };
    int kind = refused;
    // started: the decoder's process, told by the watcher before the decoder runs.
    int decoder = -1;
    // declared: the bounds in force (the caller's own where they are lower).
    std::uint64_t memory_bytes = 0;
    long cpu_seconds = 0;
    std::uint8_t memory_is_callers = 0, cpu_is_callers = 0;
    // decoded: the frame, in the shared memory segment `frame`.
    int rows = 0, cols = 0, type = 0, frame = -1;
    std::uint64_t step = 0;
    // ended: how the decoder ended (its wait status and CPU time, whether the watcher ended it past
    // its deadline), or, where `why` is given, why no decoder ran or what its watcher could not tell.
    int status = 0;
    double cpu_spent = 0;
    std::uint8_t timed_out = 0;
    char why[400] = {};  // refused, ended: the reason
};

// For tests of the decoding process only: a decode run in its place, in a decoder under the same
// bounds and with the same frames (it may also send records of its own on `report_socket`, its
// channel). It takes
// effect in a decoding service started after it is set (a forked test's first read starts its own).
using StandInDecode = cv::Mat (*)(const ImageBytes& bytes, const ReadLimits& limits, FrameStore& frames,
                                  int report_socket);
void decode_with_stand_in(StandInDecode decode);

}  // namespace ofxhost
