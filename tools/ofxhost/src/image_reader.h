// The checked image reader behind read_image_file: what an image file costs to decode is taken
// from the decoders' own reading of it (OpenEXR's libraries, which also decode EXR here; libtiff;
// the PNG header's size, which libpng reads once; libjpeg, which also decodes JPEG here) and
// bounded before anything large is allocated; then the decode runs in a process of its own whose
// memory and CPU time the kernel bounds while it runs (decoding_process.cpp), by what the file's
// header declares plus a fixed margin, whatever the decoder does with the rest of the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>

#include <opencv2/core/mat.hpp>

#include <ofxhost/image.h>

namespace ofxhost {

// What a file may cost. The defaults stand for the host's largest images; the fuzz targets read
// with smaller ones, under a memory limit that any decoding past these bounds exceeds.
struct ReadLimits {
    // The decoded image: 1..max_side per side, at most max_pixels in all.
    long long max_side = Image::kMaxSide;
    long long max_pixels = Image::kMaxPixels;
    // A TIFF tile, which the decoder reads whole, may hold this many pixels whatever the image's
    // size (256 x 256 tiles are usual), beyond that no more than the image's own pixels with each
    // side rounded up to 16. (A strip is never more than the image: libtiff counts its rows within
    // the image's.)
    std::uint64_t max_block_pixels = std::uint64_t{1} << 20;
    // A file's chunks (EXR) or strips and tiles (TIFF): the decoder reads a table of their offsets.
    std::uint64_t max_blocks = std::uint64_t{1} << 24;
    // The memory OpenEXR's core library may hold for a file's headers (every part's attributes).
    std::uint64_t max_exr_header_bytes = std::uint64_t{64} << 20;
    // The values of a file's attributes of types OpenEXR does not know (kept as their bytes).
    std::uint64_t max_exr_attribute_bytes = std::uint64_t{32} << 20;
    // The allocations OpenEXR may make for a file's headers: one or more for each attribute and
    // channel (it inserts each channel by a walk through those before, so their number also bounds
    // the time a header takes).
    std::uint64_t max_exr_header_allocations = 16384;
    // The channels of every part of an EXR file together.
    std::uint64_t max_exr_channels = 4096;
    // One chunk of a part (a tile, or the scan lines of one block), every channel (the decoder
    // buffers a chunk whole, whichever channels it keeps), or a row of tiles of the channels kept:
    // 256 lines of a 4K frame in 64 float channels.
    std::uint64_t max_exr_chunk_bytes = std::uint64_t{256} << 20;
    // What decoding an EXR file's first part decompresses: every channel of every chunk it reads
    // (a chunk is decompressed whole, whichever channels are kept): 8 times a 4K frame of 40 float
    // channels.
    std::uint64_t max_exr_decoded_bytes = std::uint64_t{8} << 30;
    // Any single allocation libtiff makes while it reads a TIFF directory (its tables of strips).
    std::uint64_t max_tiff_allocation = std::uint64_t{256} << 20;
    // The scans of a progressive JPEG (a legal one has about ten; libjpeg decodes every scan over
    // the whole image, so their number bounds its time).
    int max_jpeg_scans = 500;

    // The decoding process (read_image_file): the memory it may map beyond what the decode
    // declares (its frame, and a decoder's own copy of it): a chunk buffer at max_exr_chunk_bytes
    // with the decompressor's buffers of it, the file's tables, the libraries' own state (a 4K
    // frame of 40 float channels in DWAB takes 160 MiB of it).
    std::uint64_t decode_memory_margin = std::uint64_t{512} << 20;
    // Its CPU time: a fixed allowance and one per megapixel the file declares (10 s beside a
    // 4K frame decoded in a quarter of a second).
    double decode_cpu_seconds = 8;
    double decode_cpu_seconds_per_megapixel = 0.25;
};

// Why a file is not read, as a clause that follows the file's name ("it is not an EXR, TIFF, PNG
// or JPEG file", "its EXR parts are stored in ... chunks together, more than ...").
class UnreadableImage : public std::runtime_error {
public:
    explicit UnreadableImage(const std::string& why) : std::runtime_error(why) {}
};

// Where a decode puts the image it gives. It is told first what the file's header declares, before
// anything is decoded, then asked for the frame, which the decode fills.
class FrameStore {
public:
    virtual ~FrameStore() = default;
    // The decode will hold `bytes` beyond the decoding process's margin (its frame and any copy of
    // it its decoder makes) for an image of `pixels`.
    virtual void declare(std::uint64_t bytes, std::uint64_t pixels) = 0;
    // A zero-filled frame of `size` and `type`, asked for once.
    virtual cv::Mat frame(cv::Size size, int type) = 0;
    // Takes an image a decoder made in memory of its own: `image` itself or its copy in a frame.
    virtual cv::Mat adopt(const cv::Mat& image) = 0;
    // What OpenCV's decoders make their image with, so that it is a frame (null: their own memory).
    virtual cv::MatAllocator* allocator() { return nullptr; }
};

// Frames in this process's memory (decode_image's default).
FrameStore& frames_in_memory();

// Where an image file's bytes come from: an open file or bytes in memory.
class ImageBytes {
public:
    virtual ~ImageBytes() = default;
    virtual std::uint64_t size() const = 0;
    // `count` bytes at `offset`, or false when the bytes end sooner or cannot be read.
    virtual bool read(std::uint64_t offset, void* out, std::size_t count) const = 0;
    // The image as OpenCV's decoders read it (TIFF, PNG, EXR), empty when they cannot; made by
    // `allocator` where one is given (TIFF, PNG; OpenCV's own otherwise).
    virtual cv::Mat opencv_decode(cv::MatAllocator* allocator = nullptr) const = 0;
};

// An open regular file, read where asked (its descriptor's position is left alone); `path` is
// where it was opened.
class FileBytes final : public ImageBytes {
public:
    FileBytes(int file_descriptor, std::string path);
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, void* out, std::size_t count) const override;
    cv::Mat opencv_decode(cv::MatAllocator* allocator = nullptr) const override;

private:
    int fd_;
    std::string path_;
    std::uint64_t size_ = 0;
};

class MemoryBytes final : public ImageBytes {
public:
    explicit MemoryBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, void* out, std::size_t count) const override;
    cv::Mat opencv_decode(cv::MatAllocator* allocator = nullptr) const override;

private:
    std::span<const std::uint8_t> bytes_;
};

// Reads an EXR, TIFF, PNG or JPEG image as OpenCV's decoders give it (their depth, channel count
// and channel order), checking first what the file costs, in this process. EXR is decoded here with
// OpenEXR's C++ library, as OpenCV's decoder lays it out: its first part's data window in floats;
// B, G, R (a missing one 0) and A when present, else Y and A; JPEG with libjpeg as OpenCV's decoder
// does (grey, or BGR). Depths other than 8 and 16 bits and float are refused. Throws
// UnreadableImage with the reason.
cv::Mat decode_image(const ImageBytes& bytes, const ReadLimits& limits = {},
                     FrameStore& frames = frames_in_memory());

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

// OpenCV's decoding of a file whose costs were checked and whose header states `checked`, an image
// of at most `bytes_per_pixel` per pixel, in a frame of `frames` where its allocator gives one: its
// image, refused when the decoder cannot read it or reads a size of its own.
cv::Mat opencv_decode_checked(const ImageBytes& bytes, cv::Size checked, std::uint64_t bytes_per_pixel,
                              FrameStore& frames);

// The EXR and JPEG parts of decode_image (exr_reader.cpp, jpeg_reader.cpp).
cv::Mat decode_exr(const ImageBytes& bytes, const ReadLimits& limits, FrameStore& frames);
cv::Mat decode_jpeg(const ImageBytes& bytes, const ReadLimits& limits, FrameStore& frames);

// A decoder library's message kept to printable characters and 200 of them (it may quote the
// file's own bytes).
std::string printable_text(std::string_view message);

// Throws UnreadableImage when a width x height image is beyond the limits.
void check_image_size(long long width, long long height, const ReadLimits& limits);

// A decoded file as the host's float RGBA image (read_image's conversion); `name` names the file
// in a refusal (HostError).
Image host_image(const cv::Mat& file, const std::string& name);

}  // namespace ofxhost
