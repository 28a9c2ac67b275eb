// The format decoders: each reads its format with the library made for it (OpenEXR, libtiff,
// libpng, libjpeg), bounding what a file costs from that library's own reading of it before
// anything large is allocated, and gives the image as its format defines its pixels.
//
// What every decoder gives: a cv::Mat of depth CV_8U, CV_16U or CV_32F with 1 (grey), 2 (grey,
// alpha), 3 (B, G, R) or 4 (B, G, R, A) channels, the file's top row first, its samples as the
// file defines them: alpha as stored (never premultiplied or divided), min-is-white and palettes
// resolved, integers of fewer bits widened to the 8- or 16-bit range that holds them. A legal
// form the host cannot take is refused naming the form. Each throws UnreadableImage with the
// reason.
#pragma once

#include <opencv2/core/mat.hpp>

#include "image_decoding.h"

namespace ofxhost {

// The first part of scan lines or tiles of an EXR file (exr_reader.cpp): its data window in
// floats; B, G, R (a missing one 0) and A when present, else Y and A; luminance and chroma as RGB,
// as OpenEXR's RGBA interface converts them; every subsampled channel spread over the pixels each
// of its samples covers.
cv::Mat decode_exr(const ImageBytes& bytes, const ReadLimits& limits, FrameStore& frames);

// The first directory of a TIFF file (tiff_reader.cpp), in its orientation.
cv::Mat decode_tiff(const ImageBytes& bytes, const ReadLimits& limits, FrameStore& frames);

// A PNG file (png_reader.cpp): its transparency chunk as alpha, 16-bit samples kept 16-bit.
cv::Mat decode_png(const ImageBytes& bytes, const ReadLimits& limits, FrameStore& frames);

// A JPEG file (jpeg_reader.cpp): grey, or BGR (CMYK converted).
cv::Mat decode_jpeg(const ImageBytes& bytes, const ReadLimits& limits, FrameStore& frames);

// The decoder of the file's format, chosen by its signature (image_decoders.cpp).
cv::Mat decode_image(const ImageBytes& bytes, const ReadLimits& limits = {},
                     FrameStore& frames = frames_in_memory());

}  // namespace ofxhost
