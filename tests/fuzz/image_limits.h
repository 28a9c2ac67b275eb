// The image readers' limits in the fuzz targets: small enough that anything a file within them may
// cost to decode stays far below the memory limits of their runs (fuzz_*.options): an input that
// makes decoding allocate past its bound fails the run.
#pragma once

#include "image_decoders.h"
#include "image_reader.h"

inline ofxhost::ReadLimits fuzz_image_limits()
{
    ofxhost::ReadLimits limits;
    limits.max_side = 4096;
    limits.max_pixels = 1 << 20;
    limits.max_tile_bytes = 1 << 20;
    limits.max_blocks = 1 << 16;
    limits.max_exr_header_bytes = 8 << 20;
    limits.max_exr_header_allocations = 4096;
    limits.max_exr_attribute_bytes = 4 << 20;
    limits.max_exr_channels = 256;
    limits.max_exr_chunk_bytes = 16 << 20;
    limits.max_exr_dwa_bytes = 68 << 20;
    limits.max_exr_decoded_bytes = 64 << 20;
    limits.max_tiff_allocation = 16 << 20;
    limits.max_tiff_piece_bytes = 16 << 20;
    limits.max_jpeg_passes = 16;
    return limits;
}
