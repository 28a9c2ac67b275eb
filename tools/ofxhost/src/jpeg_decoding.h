// JPEG data inside a TIFF file, decoded by the JPEG reader's own libjpeg path (jpeg_reader.cpp):
// each JPEG-compressed strip or tile is a JPEG image of its own (TIFF 6.0's JPEG compression as
// its Technical Note #2 defines it), decoded with the same refusals of corrupt data, the same
// bound on the work of its scans and the same coefficient buffers as a JPEG file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "image_decoding.h"

namespace ofxhost {

// The samples a TIFF's JPEG datastreams give: as stored (grey, RGB, CMYK, or a plane's one sample,
// unconverted, as TIFF defines them), or YCbCr converted to RGB by libjpeg.
enum class JpegSamples { as_stored, ycbcr_as_rgb };

// The JPEG datastreams of one TIFF image, decoded one at a time, after their shared tables (the
// JPEGTables field: a JPEG datastream of tables alone). Their scans together, as one image's, may
// ask the work of max_jpeg_passes over the image's samples (and each block's own), at most
// max_jpeg_work.
class JpegBlocks {
public:
    // `blocks` of `components` samples a pixel, `image_samples` in all (every block's whole, as
    // its datastream may hold it); `tables` may be empty (each datastream whole).
    JpegBlocks(std::span<const std::uint8_t> tables, JpegSamples samples, int components,
               std::uint64_t image_samples, std::uint64_t blocks, const ReadLimits& limits);
    ~JpegBlocks();
    JpegBlocks(const JpegBlocks&) = delete;
    JpegBlocks& operator=(const JpegBlocks&) = delete;

    // What libjpeg may set aside for one block of width x height (the whole block's coefficients,
    // when its datastream has more than one scan): part of what the decode declares.
    static std::uint64_t coefficient_bytes(std::uint32_t width, std::uint32_t height, int components);

    // Decodes `data`, the datastream of the block called `name` in refusals ("strip 3"): a JPEG
    // image of at most width x height pixels and at least the part of the block within the image,
    // columns x rows. Its rows within the image (the first `rows`) go to `out`, `step` bytes apart,
    // `components` bytes a pixel.
    void decode(std::span<const std::uint8_t> data, const std::string& name, std::uint32_t width,
                std::uint32_t height, std::uint32_t columns, std::uint32_t rows, unsigned char* out,
                std::size_t step);

private:
    struct State;
    std::unique_ptr<State> state_;
};

// What a JPEG file of `bytes` would be refused for as the work its scans ask, counted from its
// markers before any scan is decoded (its header read, nothing decoded): empty when the work is
// within `limits`. The cost model at sizes too large to decode in a test.
std::string jpeg_scans_refusal(std::span<const std::uint8_t> bytes, const ReadLimits& limits = {});

}  // namespace ofxhost
