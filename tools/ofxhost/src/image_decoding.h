// The ground the image decoders stand on: what a file may cost (ReadLimits), why it is refused
// (UnreadableImage), where a decode puts its frame (FrameStore), where a file's bytes come from
// (ImageBytes), and the checks every decoder shares.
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
    // A TIFF tile, which the decoder reads whole (a JPEG tile's datastream is decoded whole), may
    // hold as many pixels as take this many bytes of the frame, whatever the image's size (256 x 256
    // tiles are usual; 4096 x 4096 of 8-bit RGB fit); beyond that no more than the image's own
    // pixels with each side rounded up to 16. (A strip is never more than the image: libtiff counts
    // its rows within the image's.)
    std::uint64_t max_tile_bytes = std::uint64_t{64} << 20;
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
    // What OpenEXR's DWAA/DWAB decompressor sets aside for a chunk beside its buffer: the chunk
    // decoded, and for every channel up to three times its samples over the chunk's every pixel (the
    // chunk's own rules choose each channel's scheme): a chunk at max_exr_chunk_bytes four times
    // over, with room for the 8x8 blocks of narrow chunks.
    std::uint64_t max_exr_dwa_bytes = std::uint64_t{1088} << 20;
    // What decoding an EXR file's first part decompresses: every channel of every chunk it reads
    // (a chunk is decompressed whole, whichever channels are kept): 8 times a 4K frame of 40 float
    // channels.
    std::uint64_t max_exr_decoded_bytes = std::uint64_t{8} << 30;
    // Any single allocation libtiff makes while it reads a TIFF directory (its tables of strips).
    std::uint64_t max_tiff_allocation = std::uint64_t{256} << 20;
    // What the TIFF decoder decodes at once of a strip or tile holding samples the frame drops
    // (extra samples beyond alpha), every sample of its pixels: a row of a strip (strips are read
    // some rows at a time), or a tile's rows down to the image's last (a tile is decoded whole).
    // A 4K row of 2000 float samples a pixel.
    std::uint64_t max_tiff_piece_bytes = std::uint64_t{256} << 20;
    // The work a JPEG's scans ask, in passes over every coefficient of the image: each scan's
    // blocks times what it costs a block (the visit, which reads the block's first coefficient,
    // and the further coefficients it carries, weighted by the scan's kind and coding as measured),
    // with what a scan costs whatever its data, and what each datastream's own cost and bytes
    // (jpeg_reader.cpp), summed over its scans (libjpeg decodes each over the whole image, whatever
    // data it holds), and over a TIFF's JPEG strips or tiles together. A baseline file asks one
    // pass, libjpeg's standard progression some 1.2 (arithmetic-coded, 5), a file sending each
    // coefficient's every bit in a scan of its own some 29 (arithmetic-coded, 54: read only at
    // small sizes).
    int max_jpeg_passes = 32;
    // And whatever the image's size, no more work than this many coefficients' (some 6.5 s of CPU
    // where the costs were measured): libjpeg's standard progression of the largest image the
    // reader takes (max_pixels), as CMYK, asks some 630 million.
    std::uint64_t max_jpeg_work = std::uint64_t{1} << 30;

    // The decoding process (read_image_file): the memory it may map beyond what the decode
    // declares (its frame, a decoder's own copy of it, the buffers of PIZ's and DWA's
    // decompressors, TIFF's blocks, JPEG's coefficients): a chunk buffer at max_exr_chunk_bytes,
    // the file's tables, the libraries' own state.
    std::uint64_t decode_memory_margin = std::uint64_t{512} << 20;
    // Its CPU time: a fixed allowance and one per megapixel the file declares (10 s beside a
    // 4K frame decoded in a quarter of a second).
    double decode_cpu_seconds = 8;
    double decode_cpu_seconds_per_megapixel = 0.25;
    // Its wall-clock time while it and its reader run (not while either is stopped): three times
    // the CPU time its largest image may take, and this for waiting (156 s in all by default).
    double decode_wait_seconds = 30;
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
};

// An open regular file, read where asked (its descriptor's position is left alone).
class FileBytes final : public ImageBytes {
public:
    explicit FileBytes(int file_descriptor);
    std::uint64_t size() const override { return size_; }
    bool read(std::uint64_t offset, void* out, std::size_t count) const override;

private:
    int fd_;
    std::uint64_t size_ = 0;
};

class MemoryBytes final : public ImageBytes {
public:
    explicit MemoryBytes(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    std::uint64_t size() const override { return bytes_.size(); }
    bool read(std::uint64_t offset, void* out, std::size_t count) const override;

private:
    std::span<const std::uint8_t> bytes_;
};

// A decoder library's message kept to printable characters and 200 of them (it may quote the
// file's own bytes).
std::string printable_text(std::string_view message);

// Throws UnreadableImage when a width x height image is beyond the limits.
void check_image_size(long long width, long long height, const ReadLimits& limits);

}  // namespace ofxhost
