// EXR files: OpenEXR's core library reads the headers first with its memory budgeted; then the
// C++ library (the core library of this version decodes no DWA) reads them, what it will set
// aside is bounded from its own reading (every part's type, tiles, compression, channels and chunk
// count, its decompressor's buffers), and it decodes the kept channels of the first part of scan
// lines or tiles: any channel by its own sampling, each sample then spread over the pixels it
// covers; luminance and chroma converted to RGB as OpenEXR's RGBA interface defines it (through
// that interface where it takes the file's sampling).

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputPart.h>
#include <ImfMultiPartInputFile.h>
#include <ImfPartType.h>
#include <ImfRgbaFile.h>
#include <ImfRgbaYca.h>
#include <ImfStandardAttributes.h>
#include <ImfTileDescription.h>
#include <ImfVersion.h>
#include <Iex.h>
#include <openexr.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "image_decoders.h"

namespace ofxhost {

namespace {

// The memory OpenEXR's core library holds for the file being read on this thread, and what it
// said first.
struct Budget {
    std::uint64_t limit = 0;
    std::uint64_t used = 0;
    // The allocations it may make (OpenEXR reads a header's every attribute and channel into
    // allocations of their own, and inserts each channel by a walk through the channels before).
    std::uint64_t allocation_limit = UINT64_MAX;
    std::uint64_t allocations = 0;
    std::uint64_t refused = 0;  // the size of an allocation refused, or 0
    bool too_many = false;      // an allocation refused past allocation_limit
    std::string first_error;    // what OpenEXR said first
};
thread_local Budget* current_budget = nullptr;

// Every allocation OpenEXR makes (through its default routines, set once) carries its size ahead
// of it, so that what it frees is taken off the budget it was counted against.
constexpr std::size_t kSizePrefix = alignof(std::max_align_t);

void* counted_alloc(std::size_t bytes)
{
    Budget* budget = current_budget;
    if (budget != nullptr) {
        if (budget->allocations >= budget->allocation_limit) {
            budget->too_many = true;
            return nullptr;
        }
        if (bytes > budget->limit - std::min(budget->used, budget->limit)) {
            budget->refused = bytes;
            return nullptr;
        }
        budget->used += bytes;
        ++budget->allocations;
    }
    auto* base = static_cast<unsigned char*>(std::malloc(bytes + kSizePrefix));
    if (base == nullptr) {
        if (budget != nullptr) {
            budget->used -= bytes;
            --budget->allocations;
        }
        return nullptr;
    }
    std::memcpy(base, &bytes, sizeof bytes);
    return base + kSizePrefix;
}

void counted_free(void* pointer)
{
    if (pointer == nullptr) return;
    unsigned char* base = static_cast<unsigned char*>(pointer) - kSizePrefix;
    std::size_t bytes = 0;
    std::memcpy(&bytes, base, sizeof bytes);
    if (Budget* budget = current_budget) budget->used -= std::min<std::uint64_t>(bytes, budget->used);
    std::free(base);
}

// Sets the budget of this thread's reading while it lasts.
class BudgetScope {
public:
    explicit BudgetScope(Budget& budget) : previous_(current_budget) { current_budget = &budget; }
    BudgetScope(const BudgetScope&) = delete;
    BudgetScope& operator=(const BudgetScope&) = delete;
    ~BudgetScope() { current_budget = previous_; }

private:
    Budget* previous_;
};

void note_error(exr_const_context_t, exr_result_t, const char* message)
{
    if (current_budget != nullptr && message != nullptr && current_budget->first_error.empty())
        current_budget->first_error = message;
}

// The version field's flag of files with deep data: the core library asks every part of such a file
// for a 'version' attribute, which OpenEXR's own writer gives only deep parts; the flag changes
// nothing else of its reading of the headers, so the core library reads the field without it.
constexpr std::uint64_t kDeepFlagByte = 5;
constexpr unsigned char kDeepFlagBit = 0x08;

std::int64_t read_bytes(exr_const_context_t, void* user_data, void* buffer, std::uint64_t count,
                        std::uint64_t offset, exr_stream_error_func_ptr_t)
{
    const auto& bytes = *static_cast<const ImageBytes*>(user_data);
    if (offset >= bytes.size()) return 0;
    const std::uint64_t available = std::min(count, bytes.size() - offset);
    if (!bytes.read(offset, buffer, static_cast<std::size_t>(available))) return -1;
    if (offset <= kDeepFlagByte && kDeepFlagByte < offset + available)
        static_cast<unsigned char*>(buffer)[kDeepFlagByte - offset] &=
            static_cast<unsigned char>(~kDeepFlagBit);
    return static_cast<std::int64_t>(available);
}

std::int64_t size_of(exr_const_context_t, void* user_data)
{
    return static_cast<std::int64_t>(static_cast<const ImageBytes*>(user_data)->size());
}

// The compression a header states that this OpenEXR does not know (a later version's), as the core
// library names it when it refuses the header ("Attribute 'compression' (type 'compression'):
// Invalid value 13 (max allowed 10)"), or -1.
int unknown_compression(const Budget& budget)
{
    static constexpr std::string_view kRefused =
        "Attribute 'compression' (type 'compression'): Invalid value ";
    const std::string_view said = budget.first_error;
    if (said.substr(0, kRefused.size()) != kRefused) return -1;
    int value = 0;
    std::size_t digits = 0;
    for (const char c : said.substr(kRefused.size())) {
        if (c < '0' || c > '9' || digits == 3) break;
        value = value * 10 + (c - '0');
        ++digits;
    }
    return digits > 0 && value >= EXR_COMPRESSION_LAST_TYPE ? value : -1;
}

// OpenEXR's first message, or its text for the result.
std::string reason(const Budget& budget, exr_result_t result)
{
    const std::string text = printable_text(budget.first_error);
    return text.empty() ? exr_get_default_error_message(result) : text;
}

// A refusal of what OpenEXR could not do: the memory it asked for past the budget, or its reason.
[[noreturn]] void refuse(const Budget& budget, exr_result_t result, const std::string& doing)
{
    // OpenEXR may report a refused allocation as another failure it led to.
    if (budget.too_many)
        throw UnreadableImage(
            doing + " needs more than the " + std::to_string(budget.allocation_limit) +
            " allocations OpenEXR may make for them (one or more for each attribute and channel)");
    if (budget.refused != 0)
        throw UnreadableImage(doing + " needs more than the " + std::to_string(budget.limit) +
                              " bytes of memory OpenEXR may hold for it");
    throw UnreadableImage(doing + " failed: " + reason(budget, result));
}

// An OpenEXR core reading context, finished when it goes.
class Context {
public:
    Context() = default;
    Context(const Context&) = delete;
    Context& operator=(const Context&) = delete;
    ~Context()
    {
        if (context_ != nullptr) exr_finish(&context_);
    }
    exr_context_t* out() { return &context_; }

private:
    exr_context_t context_ = nullptr;
};

// OpenEXR's core library reads every part's header with its memory and allocations budgeted: a
// header whose attributes or channels would take more is refused before the C++ library, which
// sets aside what a header states as it reads it, reads it.
void check_headers(const ImageBytes& bytes, const ReadLimits& limits)
{
    static std::once_flag routines;
    std::call_once(routines, [] { exr_set_default_memory_routines(counted_alloc, counted_free); });
    Budget budget;
    budget.limit = limits.max_exr_header_bytes;
    budget.allocation_limit = limits.max_exr_header_allocations;
    const BudgetScope scope(budget);
    exr_context_initializer_t init = EXR_DEFAULT_CONTEXT_INITIALIZER;
    init.error_handler_fn = note_error;
    init.user_data = const_cast<ImageBytes*>(&bytes);  // only read through
    init.read_fn = read_bytes;
    init.size_fn = size_of;
    // Strictly, so that it reads every attribute where the C++ library does: one whose stated size
    // is not what its type holds (a channel list running past its size, say) is refused, not
    // skipped, and so is a header without the attributes a file must have.
    init.flags = EXR_CONTEXT_FLAG_STRICT_HEADER;
    Context context;
    const exr_result_t result = exr_start_read(context.out(), "image", &init);
    if (const int compression = unknown_compression(budget); compression >= 0) {
        int major = 0, minor = 0, patch = 0;
        const char* extra = nullptr;
        exr_get_library_version(&major, &minor, &patch, &extra);
        throw UnreadableImage("its EXR part uses compression " + std::to_string(compression) +
                              ", which OpenEXR " + std::to_string(major) + "." + std::to_string(minor) + "." +
                              std::to_string(patch) + " here does not decode (it knows compressions 0 to " +
                              std::to_string(EXR_COMPRESSION_LAST_TYPE - 1) + ")");
    }
    if (result != EXR_ERR_SUCCESS) refuse(budget, result, "reading its EXR headers");
    if (!budget.first_error.empty()) refuse(budget, EXR_ERR_INVALID_ATTR, "reading its EXR headers");
    // The core library keeps an attribute of a type it does not know unread; the C++ library sets
    // aside the size it states.
    int parts = 0;
    exr_get_count(*context.out(), &parts);
    std::uint64_t unknown_bytes = 0;
    for (int part = 0; part < parts; ++part) {
        std::int32_t count = 0;
        exr_get_attribute_count(*context.out(), part, &count);
        for (std::int32_t i = 0; i < count; ++i) {
            const exr_attribute_t* attribute = nullptr;
            if (exr_get_attribute_by_index(*context.out(), part, EXR_ATTR_LIST_FILE_ORDER, i, &attribute) ==
                    EXR_ERR_SUCCESS &&
                attribute != nullptr && attribute->type == EXR_ATTR_OPAQUE && attribute->opaque != nullptr)
                unknown_bytes += static_cast<std::uint64_t>(std::max(0, attribute->opaque->size));
        }
    }
    if (unknown_bytes > limits.max_exr_attribute_bytes)
        throw UnreadableImage("its EXR headers hold attributes of " + std::to_string(unknown_bytes) +
                              " bytes together, more than the " +
                              std::to_string(limits.max_exr_attribute_bytes) + " they may hold");
}

// The file's bytes as the C++ library's input stream.
class ByteStream final : public Imf::IStream {
public:
    explicit ByteStream(const ImageBytes& bytes) : Imf::IStream("image"), bytes_(bytes) {}
    bool read(char c[], int n) override
    {
        if (n < 0 || !bytes_.read(position_, c, static_cast<std::size_t>(n)))
            throw Iex::InputExc("the file ends before its data");
        position_ += static_cast<std::uint64_t>(n);
        return position_ < bytes_.size();
    }
    std::uint64_t tellg() override { return position_; }
    void seekg(std::uint64_t position) override { position_ = position; }

private:
    const ImageBytes& bytes_;
    std::uint64_t position_ = 0;
};

// The C++ library's reading of every part's header, as its multi-part reader makes it.
std::vector<Imf::Header> read_headers(ByteStream& stream, int& version)
{
    char magic[4] = {};
    stream.read(magic, 4);
    char field[4] = {};
    stream.read(field, 4);
    version =
        static_cast<int>(static_cast<unsigned char>(field[0]) | static_cast<unsigned char>(field[1]) << 8 |
                         static_cast<unsigned char>(field[2]) << 16 |
                         static_cast<unsigned>(static_cast<unsigned char>(field[3])) << 24);
    std::vector<Imf::Header> headers;
    for (;;) {
        Imf::Header header;
        header.readFrom(stream, version);
        if (header.readsNothing()) break;
        if (!Imf::isMultiPart(version)) {
            // The part's type is the version field's, whatever its attribute says, unless the file
            // holds deep data.
            if (!header.hasType() || !Imf::isNonImage(version))
                header.setType(Imf::isTiled(version) ? Imf::TILEDIMAGE : Imf::SCANLINEIMAGE);
            headers.push_back(header);
            break;
        }
        headers.push_back(header);
    }
    if (headers.empty()) throw UnreadableImage("its EXR file holds no part");
    return headers;
}

// The scan lines in a chunk for each compression, as the C++ library buffers them.
int lines_per_chunk(Imf::Compression compression)
{
    switch (compression) {
        case Imf::ZIP_COMPRESSION:
        case Imf::PXR24_COMPRESSION:
            return 16;
        case Imf::PIZ_COMPRESSION:
        case Imf::B44_COMPRESSION:
        case Imf::B44A_COMPRESSION:
        case Imf::DWAA_COMPRESSION:
            return 32;
        case Imf::DWAB_COMPRESSION:
            return 256;
        default:
            return 1;
    }
}

std::uint64_t saturating_product(std::uint64_t a, std::uint64_t b)
{
    return a != 0 && b > UINT64_MAX / a ? UINT64_MAX : a * b;
}

std::uint64_t saturating_sum(std::uint64_t a, std::uint64_t b)
{
    return b > UINT64_MAX - a ? UINT64_MAX : a + b;
}

// What OpenEXR's DWAA/DWAB decompressor sets aside for a chunk of `pixels` (its lines times its
// width, whatever the channels' sampling) in `blocks` of 8x8 pixels, as it sizes its buffers from
// the channels: the chunk decoded, and for each channel by the scheme the chunk's own rules give
// it, its samples kept as they are, their run lengths (twice them) beside them, or its blocks'
// coefficients (63 AC and one DC, two bytes each, and the DC's deflate buffer), whichever is most.
std::uint64_t dwa_decompression_bytes(const Imf::ChannelList& channels, std::uint64_t pixels,
                                      std::uint64_t blocks)
{
    std::uint64_t bytes = 0;
    for (auto channel = channels.begin(); channel != channels.end(); ++channel) {
        const std::uint64_t sample = channel.channel().type == Imf::HALF ? 2 : 4;
        const std::uint64_t decoded = saturating_product(sample, pixels);
        bytes = saturating_sum(bytes, saturating_sum(decoded, std::max(saturating_product(3, decoded),
                                                                       saturating_product(130, blocks))));
    }
    return bytes;
}

// The tiles of a tiled part over all its levels, as its level and rounding modes count them.
std::uint64_t tile_count(std::uint64_t width, std::uint64_t height, const Imf::TileDescription& tiles)
{
    const bool round_up = tiles.roundingMode == Imf::ROUND_UP;
    const auto levels = [&](std::uint64_t length) {
        int log = 0;
        while (log < 63 && (std::uint64_t{1} << (log + 1)) <= length) ++log;
        if (round_up && length > (std::uint64_t{1} << log)) ++log;
        return log + 1;
    };
    const auto level_side = [&](std::uint64_t length, int level) {
        const std::uint64_t scaled =
            round_up ? (length + (std::uint64_t{1} << level) - 1) >> level : length >> level;
        return std::max<std::uint64_t>(1, scaled);
    };
    const auto count = [&](int x_level, int y_level) {
        return saturating_product((level_side(width, x_level) + tiles.xSize - 1) / tiles.xSize,
                                  (level_side(height, y_level) + tiles.ySize - 1) / tiles.ySize);
    };
    std::uint64_t total = 0;
    if (tiles.mode == Imf::ONE_LEVEL) return count(0, 0);
    if (tiles.mode == Imf::MIPMAP_LEVELS) {
        for (int level = 0; level < levels(std::max(width, height)); ++level) total += count(level, level);
        return total;
    }
    for (int y_level = 0; y_level < levels(height); ++y_level)
        for (int x_level = 0; x_level < levels(width); ++x_level) total += count(x_level, y_level);
    return total;
}

// What the C++ library sets aside for a part: its chunk table and the buffer of one chunk (a tile,
// or the scan lines of one block) of every channel, whichever it keeps.
struct PartCost {
    std::uint64_t chunks = 0;
    std::uint64_t chunk_bytes = 0;
    // What decoding the part decompresses: its data window's samples of every channel.
    std::uint64_t decoded_bytes = 0;
    // What its decompressor sets aside for a chunk beside the chunk buffer (which the decoding
    // process's margin allows for).
    std::uint64_t decompression_bytes = 0;
};

PartCost part_cost(const Imf::Header& header, int part)
{
    const IMATH_NAMESPACE::Box2i& window = header.dataWindow();
    const std::uint64_t width = static_cast<std::uint64_t>(
                            std::max<std::int64_t>(0, std::int64_t{window.max.x} - window.min.x + 1)),
                        height = static_cast<std::uint64_t>(
                            std::max<std::int64_t>(0, std::int64_t{window.max.y} - window.min.y + 1));
    const bool tiled = header.hasType() && Imf::isTiled(header.type());
    PartCost cost;
    std::uint64_t pixel_bytes = 0, line_bytes = 0, chunk_width = 0, chunk_lines = 0;
    for (auto channel = header.channels().begin(); channel != header.channels().end(); ++channel) {
        const std::uint64_t sample = channel.channel().type == Imf::HALF ? 2 : 4;
        const std::uint64_t x_sampling = static_cast<std::uint64_t>(std::max(1, channel.channel().xSampling));
        const std::uint64_t y_sampling = static_cast<std::uint64_t>(std::max(1, channel.channel().ySampling));
        const std::uint64_t samples_in_line = (width + x_sampling - 1) / x_sampling;
        pixel_bytes += sample;
        line_bytes += saturating_product(sample, samples_in_line);
        cost.decoded_bytes += saturating_product(saturating_product(sample, samples_in_line),
                                                 (height + y_sampling - 1) / y_sampling);
    }
    if (tiled) {
        if (!header.hasTileDescription())
            throw UnreadableImage("its EXR part " + std::to_string(part) + " is tiled but states no tiles");
        const Imf::TileDescription& tiles = header.tileDescription();
        if (tiles.xSize == 0 || tiles.ySize == 0)
            throw UnreadableImage("its EXR part " + std::to_string(part) + " states tiles of no pixels");
        cost.chunks = tile_count(width, height, tiles);
        // A tile of every channel, and the row of tiles (as wide as the image) of the four float
        // channels kept that the reader assembles them in.
        cost.chunk_bytes =
            std::max(saturating_product(pixel_bytes, saturating_product(tiles.xSize, tiles.ySize)),
                     saturating_product(width * 4 * sizeof(float), tiles.ySize));
        chunk_width = tiles.xSize;
        chunk_lines = tiles.ySize;
    } else {
        const std::uint64_t lines = static_cast<std::uint64_t>(lines_per_chunk(header.compression()));
        cost.chunks = (height + lines - 1) / lines;
        cost.chunk_bytes = saturating_product(line_bytes, lines);
        chunk_width = width;
        chunk_lines = lines;
    }
    switch (header.compression()) {
        case Imf::PIZ_COMPRESSION:
            // Its wavelet buffer and its output, each a chunk's samples.
            cost.decompression_bytes = saturating_product(2, cost.chunk_bytes);
            break;
        case Imf::DWAA_COMPRESSION:
        case Imf::DWAB_COMPRESSION:
            cost.decompression_bytes =
                dwa_decompression_bytes(header.channels(), saturating_product(chunk_width, chunk_lines),
                                        saturating_product((chunk_width + 7) / 8, (chunk_lines + 7) / 8));
            break;
        default:
            break;
    }
    // The chunk count a part states is what the reader sets aside for a part of a type it does not know.
    if (header.hasChunkCount())
        cost.chunks = std::max(cost.chunks, static_cast<std::uint64_t>(std::max(0, header.chunkCount())));
    return cost;
}

// The channels kept of the picture's part: B, G, R (a missing one 0) and A when present, else Y
// and A (a file with Z and no Y reads as a black Y). Luminance and chroma (RY, BY beside Y and no
// R, G or B) are read as BY, Y, RY (and A) in the places of B, G, R (and A), then converted to RGB.
struct Layout {
    std::vector<std::string> names;  // by their place in the pixels
    bool luminance_chroma = false;
    int channels() const { return static_cast<int>(names.size()); }
};

Layout layout_of(const Imf::ChannelList& list)
{
    const auto has = [&](const char* name) {
        return list.findChannel(name) != nullptr;
    };
    Layout layout;
    if (has("R") || has("G") || has("B")) {
        layout.names = {"B", "G", "R"};
    } else if (has("Y") && (has("RY") || has("BY"))) {
        layout.names = {"BY", "Y", "RY"};
        layout.luminance_chroma = true;
    } else if (has("Y") || has("Z")) {
        layout.names = {"Y"};
    } else {
        throw UnreadableImage("its EXR image has no R, G, B, Y or Z channel");
    }
    if (has("A")) layout.names.push_back("A");
    return layout;
}

// Floor division, for sample coordinates left of or above the origin.
int floor_divide(int value, int divisor)
{
    const int quotient = value / divisor;
    return (value % divisor != 0 && (value < 0) != (divisor < 0)) ? quotient - 1 : quotient;
}

// Whether OpenEXR's RGBA interface reads the luminance and chroma of the file's first part: it asks
// for Y and A on every pixel and RY and BY on every second pixel of every second line (as it
// writes them) and refuses other samplings; a tiled part (whose channels are all on every pixel)
// it would read as if its chroma were on every second pixel.
bool rgba_interface_reads(const Imf::Header& header, int part)
{
    if (part != 0 || (header.hasType() && Imf::isTiled(header.type()))) return false;
    for (auto channel = header.channels().begin(); channel != header.channels().end(); ++channel) {
        const std::string_view name = channel.name();
        const int sampling = name == "RY" || name == "BY" ? 2 : 1;
        if ((name == "Y" || name == "A" || sampling == 2) &&
            (channel.channel().xSampling != sampling || channel.channel().ySampling != sampling))
            return false;
    }
    return true;
}

// Luminance and chroma as OpenEXR's RGBA interface reconstructs them, into `image` (the data
// window, B, G, R and A when it has four channels).
void read_by_rgba_interface(const ImageBytes& bytes, const IMATH_NAMESPACE::Box2i& window, cv::Mat& image)
{
    ByteStream stream(bytes);
    Imf::RgbaInputFile file(stream, 0);
    if (file.dataWindow() != window) throw UnreadableImage("its EXR data window changed while it was read");
    const std::size_t width = static_cast<std::size_t>(image.cols);
    // One row at a time, so that only a row of half RGBA is held beside the frame.
    std::vector<Imf::Rgba> row(width);
    const int channels = image.channels();
    for (int y = window.min.y; y <= window.max.y; ++y) {
        // The interface addresses a pixel as base + x + y * yStride; only this row is written.
        Imf::Rgba* const base = row.data() - static_cast<std::ptrdiff_t>(window.min.x) -
                                static_cast<std::ptrdiff_t>(y) * static_cast<std::ptrdiff_t>(width);
        file.setFrameBuffer(base, 1, width);
        file.readPixels(y, y);
        float* out = image.ptr<float>(y - window.min.y);
        for (std::size_t x = 0; x < width; ++x, out += channels) {
            out[0] = row[x].b;
            out[1] = row[x].g;
            out[2] = row[x].r;
            if (channels == 4) out[3] = row[x].a;
        }
    }
}

// The row `y` of `image` (BY, Y, RY and A, each sample spread over the pixels it covers) as the
// half luminance, chroma and alpha (1 without it) the RGBA interface's conversions take.
void luminance_chroma_row(const cv::Mat& image, int y, Imf::Rgba* row)
{
    const int channels = image.channels();
    const float* in = image.ptr<float>(y);
    for (int x = 0; x < image.cols; ++x, in += channels)
        row[x] = Imf::Rgba(in[2], in[1], in[0], channels == 4 ? in[3] : 1.0f);
}

// Puts the RGB of a converted row in place of its luminance and chroma (alpha stays as read).
void put_rgb_row(const Imf::Rgba* row, int y, cv::Mat& image)
{
    const int channels = image.channels();
    float* out = image.ptr<float>(y);
    for (int x = 0; x < image.cols; ++x, out += channels) {
        out[0] = row[x].b;
        out[1] = row[x].g;
        out[2] = row[x].r;
    }
}

// Chroma on every second pixel of every second line beside luminance on every pixel, in `image`
// (the data window, its corner on even coordinates as OpenEXR requires of such channels), as the
// RGBA interface reconstructs it: each chroma line filtered across, the lines between filtered
// down, every line converted to RGB and its saturation evened with its neighbours'. Lines past the
// window repeat its first line above it and its last line but one below it, as the interface reads them.
void reconstruct_chroma(const IMATH_NAMESPACE::V3f& yw, int first_line, cv::Mat& image)
{
    using Imf::RgbaYca::N;
    using Imf::RgbaYca::N2;
    const int width = image.cols, height = image.rows;
    const std::size_t row_length = static_cast<std::size_t>(width);
    // Every line's luminance and chroma, chroma lines filtered across.
    std::vector<Imf::Rgba> lines(row_length * static_cast<std::size_t>(height));
    std::vector<Imf::Rgba> padded(row_length + N - 1, Imf::Rgba(0, 0, 0, 0));  // (Rgba() leaves it unset)
    for (int y = 0; y < height; ++y) {
        Imf::Rgba* const line = lines.data() + static_cast<std::size_t>(y) * row_length;
        if (((first_line + y) & 1) != 0) {
            luminance_chroma_row(image, y, line);
            continue;
        }
        luminance_chroma_row(image, y, padded.data() + N2);
        for (int i = 0; i < N2; ++i) {
            padded[static_cast<std::size_t>(i)] = padded[N2];
            padded[row_length + N2 + static_cast<std::size_t>(i)] = padded[row_length + N2 - 2];
        }
        Imf::RgbaYca::reconstructChromaHoriz(width, padded.data(), line);
    }
    const auto line_at = [&](int y) {  // y from the window's first line
        const int read = y < 0 ? 0 : y >= height ? height - 2 : y;
        return lines.data() + static_cast<std::size_t>(std::max(read, 0)) * row_length;
    };
    // The RGB of line y: a chroma line's own, a line between filtered down from the lines around it.
    const auto rgb_of = [&](int y, Imf::Rgba* rgb) {
        if (((first_line + y) & 1) == 0) {
            Imf::RgbaYca::YCAtoRGBA(yw, width, line_at(y), rgb);
            return;
        }
        std::array<const Imf::Rgba*, N> around{};
        for (int i = 0; i < N; ++i) around[static_cast<std::size_t>(i)] = line_at(y - N2 + i);
        Imf::RgbaYca::reconstructChromaVert(width, around.data(), rgb);
        Imf::RgbaYca::YCAtoRGBA(yw, width, rgb, rgb);
    };
    std::vector<Imf::Rgba> above(row_length), here(row_length), below(row_length), out(row_length);
    for (int y = 0; y < height; ++y) {
        rgb_of(y - 1, above.data());
        rgb_of(y, here.data());
        rgb_of(y + 1, below.data());
        const Imf::Rgba* const three[3] = {above.data(), here.data(), below.data()};
        Imf::RgbaYca::fixSaturation(yw, width, three, out.data());
        put_rgb_row(out.data(), y, image);
    }
}

// Luminance and chroma read into `image` as BY, Y, RY (and A), converted to RGB as the RGBA
// interface defines it: chroma on every second pixel of every second line beside luminance on every
// pixel reconstructed as it does; chroma of any other sampling (on every pixel, say, or with the
// luminance on fewer) each sample spread over the pixels it covers, every pixel then converted.
void convert_luminance_chroma(const Imf::Header& header, cv::Mat& image)
{
    const IMATH_NAMESPACE::V3f yw = Imf::RgbaYca::computeYw(
        Imf::hasChromaticities(header) ? Imf::chromaticities(header) : Imf::Chromaticities());
    const auto sampled = [&](const char* name, int sampling) {
        const Imf::Channel* channel = header.channels().findChannel(name);
        return channel == nullptr || (channel->xSampling == sampling && channel->ySampling == sampling);
    };
    if (sampled("Y", 1) && sampled("RY", 2) && sampled("BY", 2)) {
        reconstruct_chroma(yw, header.dataWindow().min.y, image);
        return;
    }
    std::vector<Imf::Rgba> row(static_cast<std::size_t>(image.cols));
    for (int y = 0; y < image.rows; ++y) {
        luminance_chroma_row(image, y, row.data());
        Imf::RgbaYca::YCAtoRGBA(yw, image.cols, row.data(), row.data());
        put_rgb_row(row.data(), y, image);
    }
}

// The kept channels of `part` into `image`: a channel on every pixel straight into its place, a
// subsampled one into a buffer of its samples, each then spread over the pixels it covers.
void read_channels(Imf::InputPart& part, const Imf::ChannelList& list, const Layout& layout,
                   const IMATH_NAMESPACE::Box2i& window, cv::Mat& image)
{
    const std::size_t x_stride = image.elemSize(), y_stride = image.step[0];
    char* const origin = reinterpret_cast<char*>(image.data) -
                         static_cast<std::ptrdiff_t>(window.min.x) * static_cast<std::ptrdiff_t>(x_stride) -
                         static_cast<std::ptrdiff_t>(window.min.y) * static_cast<std::ptrdiff_t>(y_stride);
    struct Sampled {
        int place, x_sampling, y_sampling, first_x, first_y, columns, rows;
        std::vector<float> samples;
    };
    std::vector<Sampled> sampled;
    Imf::FrameBuffer frame;
    for (int place = 0; place < layout.channels(); ++place) {
        const std::string& name = layout.names[static_cast<std::size_t>(place)];
        const Imf::Channel* channel = list.findChannel(name);
        // A missing colour (or a Y missing beside Z) is filled with 0.
        const int xs = channel != nullptr ? channel->xSampling : 1, ys = channel != nullptr ? channel->ySampling : 1;
        if (xs == 1 && ys == 1) {
            frame.insert(name, Imf::Slice(Imf::FLOAT, origin + place * sizeof(float), x_stride, y_stride, 1, 1, 0.0));
            continue;
        }
        if (xs < 1 || ys < 1) throw UnreadableImage("its EXR channel " + name + " states no sampling");
        // The samples lie on the pixels whose coordinates are multiples of the sampling, within
        // the window (OpenEXR requires its corner to be one).
        Sampled buffer{place, xs, ys, floor_divide(window.min.x + xs - 1, xs), floor_divide(window.min.y + ys - 1, ys),
                       0, 0, {}};
        buffer.columns = floor_divide(window.max.x, xs) - buffer.first_x + 1;
        buffer.rows = floor_divide(window.max.y, ys) - buffer.first_y + 1;
        if (buffer.columns < 1 || buffer.rows < 1)
            throw UnreadableImage("its EXR channel " + name + " has no sample in the data window");
        buffer.samples.assign(static_cast<std::size_t>(buffer.columns) * static_cast<std::size_t>(buffer.rows), 0.0f);
        sampled.push_back(std::move(buffer));
    }
    for (Sampled& buffer : sampled) {
        const std::size_t row_bytes = static_cast<std::size_t>(buffer.columns) * sizeof(float);
        char* const base = reinterpret_cast<char*>(buffer.samples.data()) -
                           static_cast<std::ptrdiff_t>(buffer.first_x) * static_cast<std::ptrdiff_t>(sizeof(float)) -
                           static_cast<std::ptrdiff_t>(buffer.first_y) * static_cast<std::ptrdiff_t>(row_bytes);
        frame.insert(layout.names[static_cast<std::size_t>(buffer.place)],
                     Imf::Slice(Imf::FLOAT, base, sizeof(float), row_bytes, buffer.x_sampling, buffer.y_sampling, 0.0));
    }
    part.setFrameBuffer(frame);
    part.readPixels(window.min.y, window.max.y);
    const int channels = image.channels();
    for (const Sampled& buffer : sampled)
        for (int y = 0; y < image.rows; ++y) {
            const int row = std::clamp(floor_divide(window.min.y + y, buffer.y_sampling) - buffer.first_y, 0,
                                       buffer.rows - 1);
            const float* samples = buffer.samples.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(buffer.columns);
            float* out = image.ptr<float>(y) + buffer.place;
            for (int x = 0; x < image.cols; ++x, out += channels)
                *out = samples[std::clamp(floor_divide(window.min.x + x, buffer.x_sampling) - buffer.first_x, 0,
                                          buffer.columns - 1)];
        }
}

// The part that holds the picture: the first of scan lines or tiles (a multi-part file may hold
// deep parts before it).
std::size_t picture_part(const std::vector<Imf::Header>& headers)
{
    for (std::size_t part = 0; part < headers.size(); ++part)
        if (!headers[part].hasType() || !Imf::isDeepData(headers[part].type())) return part;
    throw UnreadableImage("its EXR parts all hold deep samples, which are not read");
}

}  // namespace

cv::Mat decode_exr(const ImageBytes& bytes, const ReadLimits& limits, FrameStore& frames)
{
    check_headers(bytes, limits);
    try {
        ByteStream stream(bytes);
        int version = 0;
        const std::vector<Imf::Header> headers = read_headers(stream, version);
        const std::size_t picture = picture_part(headers);
        // What every part costs as the C++ library reads it: the channels and chunks of all parts
        // together (it reads every part's chunk table) and each part's chunk buffer; what decoding
        // the picture's part decompresses, and what its decompressor sets aside.
        std::uint64_t channels = 0, chunks = 0;
        PartCost picture_cost;
        for (std::size_t part = 0; part < headers.size(); ++part) {
            for (auto channel = headers[part].channels().begin(); channel != headers[part].channels().end();
                 ++channel)
                ++channels;
            const PartCost cost = part_cost(headers[part], static_cast<int>(part));
            chunks += cost.chunks;
            if (part == picture) picture_cost = cost;
            if (cost.chunk_bytes > limits.max_exr_chunk_bytes)
                throw UnreadableImage("its EXR part " + std::to_string(part) + " needs " +
                                      std::to_string(cost.chunk_bytes) +
                                      " bytes for a chunk of its channels, more than the " +
                                      std::to_string(limits.max_exr_chunk_bytes) + " a chunk may need");
        }
        if (channels > limits.max_exr_channels)
            throw UnreadableImage("its EXR parts hold " + std::to_string(channels) +
                                  " channels together, more than the " +
                                  std::to_string(limits.max_exr_channels) + " a file may hold");
        if (chunks > limits.max_blocks)
            throw UnreadableImage("its EXR parts are stored in " + std::to_string(chunks) +
                                  " chunks together, more than the " + std::to_string(limits.max_blocks) +
                                  " a file may be stored in");
        // Each chunk read is decompressed whole, every channel of it.
        if (picture_cost.decoded_bytes > limits.max_exr_decoded_bytes)
            throw UnreadableImage("decoding its EXR image would decompress " +
                                  std::to_string(picture_cost.decoded_bytes) +
                                  " bytes of its channels, more than the " +
                                  std::to_string(limits.max_exr_decoded_bytes) + " an image may decompress");

        const Imf::Header& header = headers[picture];
        // OpenEXR's DWA decompressor does not survive an allocation refused.
        const bool dwa =
            header.compression() == Imf::DWAA_COMPRESSION || header.compression() == Imf::DWAB_COMPRESSION;
        if (dwa && picture_cost.decompression_bytes > limits.max_exr_dwa_bytes)
            throw UnreadableImage(
                "decompressing a DWA chunk of its EXR part " + std::to_string(picture) + " needs " +
                std::to_string(picture_cost.decompression_bytes) + " bytes of buffers, more than the " +
                std::to_string(limits.max_exr_dwa_bytes) + " a chunk's DWA decompression may take");
        const IMATH_NAMESPACE::Box2i window = header.dataWindow();
        const long long width = static_cast<long long>(window.max.x) - window.min.x + 1;
        const long long height = static_cast<long long>(window.max.y) - window.min.y + 1;
        check_image_size(width, height, limits);
        const cv::Size size(static_cast<int>(width), static_cast<int>(height));

        const Layout layout = layout_of(header.channels());
        const bool by_rgba_interface =
            layout.luminance_chroma && rgba_interface_reads(header, static_cast<int>(picture));

        // Every part's chunk table, as it stands: a table with chunks missing is a file cut short
        // (the library would rebuild it by walking the file, at a cost of its own).
        stream.seekg(0);
        Imf::MultiPartInputFile file(stream, 0, false);
        for (int part = 0; part < file.parts(); ++part)
            if (!file.partComplete(part))
                throw UnreadableImage("it is cut short: the chunk table of its EXR part " +
                                      std::to_string(part) + " lacks chunks");

        // The frame, and beside it a row of half RGBA (the RGBA interface) or the samples of the
        // subsampled channels kept (and for luminance and chroma reconstructed, its every line in
        // half), and the decompressor's buffers.
        const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
        std::uint64_t beside = picture_cost.decompression_bytes;
        if (by_rgba_interface) {
            beside += static_cast<std::uint64_t>(width) * sizeof(Imf::Rgba);
        } else {
            if (layout.luminance_chroma) beside += pixels * sizeof(Imf::Rgba);
            for (const std::string& name : layout.names)
                if (const Imf::Channel* channel = header.channels().findChannel(name);
                    channel != nullptr && (channel->xSampling != 1 || channel->ySampling != 1))
                    beside += (static_cast<std::uint64_t>(width) /
                                   static_cast<std::uint64_t>(std::max(1, channel->xSampling)) +
                               1) *
                              (static_cast<std::uint64_t>(height) /
                                   static_cast<std::uint64_t>(std::max(1, channel->ySampling)) +
                               1) *
                              sizeof(float);
        }
        frames.declare(pixels * static_cast<std::uint64_t>(layout.channels()) * sizeof(float) + beside, pixels);
        cv::Mat image = frames.frame(size, CV_MAKETYPE(CV_32F, layout.channels()));
        if (by_rgba_interface) {
            read_by_rgba_interface(bytes, window, image);
        } else {
            Imf::InputPart part(file, static_cast<int>(picture));
            read_channels(part, header.channels(), layout, window, image);
            if (layout.luminance_chroma) convert_luminance_chroma(header, image);
        }
        return image;
    } catch (const UnreadableImage&) {
        throw;
    } catch (const std::exception& e) {
        throw UnreadableImage("OpenEXR could not read it: " + printable_text(e.what()));
    }
}

}  // namespace ofxhost
