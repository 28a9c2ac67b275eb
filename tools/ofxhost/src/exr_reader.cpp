// EXR files: OpenEXR's core library reads the headers first with its memory budgeted; then the
// C++ library (the one OpenCV decodes EXR with; the core library of this version decodes no DWA)
// reads them, what it will set aside is bounded from its own reading (every part's type, tiles,
// compression, channels and chunk count), and it decodes the first part's kept channels.

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputPart.h>
#include <ImfMultiPartInputFile.h>
#include <ImfPartType.h>
#include <ImfTileDescription.h>
#include <ImfVersion.h>
#include <Iex.h>
#include <openexr.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image_reader.h"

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
    std::uint64_t pixel_bytes = 0, line_bytes = 0;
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
    } else {
        const std::uint64_t lines = static_cast<std::uint64_t>(lines_per_chunk(header.compression()));
        cost.chunks = (height + lines - 1) / lines;
        cost.chunk_bytes = saturating_product(line_bytes, lines);
    }
    // The chunk count a part states is what the reader sets aside for a part of a type it does not know.
    if (header.hasChunkCount())
        cost.chunks = std::max(cost.chunks, static_cast<std::uint64_t>(std::max(0, header.chunkCount())));
    return cost;
}

// The channels kept of part 0, as OpenCV's decoder takes them: B, G, R (a missing one 0) and A
// when present, else Y and A (a file with Z and no Y reads as a black Y, as OpenCV reads it). None
// for an image OpenCV's decoder converts itself: luminance and chroma (RY, BY), or a kept channel
// sampled on fewer pixels than the image's, which it upsamples.
struct Layout {
    std::vector<std::string> names;  // by their place in the pixels
    int channels = 0;
};

std::optional<Layout> layout_of(const Imf::ChannelList& list)
{
    bool converted = false;
    const auto kept = [&](const char* name) {
        const Imf::Channel* channel = list.findChannel(name);
        if (channel != nullptr && (channel->xSampling != 1 || channel->ySampling != 1)) converted = true;
        return channel != nullptr;
    };
    const bool alpha = kept("A");
    Layout layout;
    if (kept("R") || kept("G") || kept("B")) {
        layout.names = {"B", "G", "R"};
    } else if (kept("Y") || list.findChannel("Z") != nullptr) {
        layout.names = {"Y"};
        converted = converted || list.findChannel("RY") != nullptr || list.findChannel("BY") != nullptr;
    } else {
        throw UnreadableImage("its EXR image has no R, G, B, Y or Z channel");
    }
    if (converted) return std::nullopt;
    if (alpha) layout.names.push_back("A");
    layout.channels = static_cast<int>(layout.names.size());
    return layout;
}

}  // namespace

cv::Mat decode_exr(const ImageBytes& bytes, const ReadLimits& limits, FrameStore& frames)
{
    check_headers(bytes, limits);
    try {
        ByteStream stream(bytes);
        int version = 0;
        const std::vector<Imf::Header> headers = read_headers(stream, version);
        // What every part costs as the C++ library reads it: the channels and chunks of all parts
        // together (it reads every part's chunk table) and each part's chunk buffer.
        std::uint64_t channels = 0, chunks = 0, decoded_bytes = 0;
        for (std::size_t part = 0; part < headers.size(); ++part) {
            for (auto channel = headers[part].channels().begin(); channel != headers[part].channels().end();
                 ++channel)
                ++channels;
            const PartCost cost = part_cost(headers[part], static_cast<int>(part));
            chunks += cost.chunks;
            if (part == 0) decoded_bytes = cost.decoded_bytes;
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
        if (decoded_bytes > limits.max_exr_decoded_bytes)
            throw UnreadableImage("decoding its EXR image would decompress " + std::to_string(decoded_bytes) +
                                  " bytes of its channels, more than the " +
                                  std::to_string(limits.max_exr_decoded_bytes) + " an image may decompress");

        // The first part is the image, as OpenCV's decoder takes it.
        const Imf::Header& header = headers.front();
        if (header.hasType() && Imf::isDeepData(header.type()))
            throw UnreadableImage("its first EXR part holds deep samples, which are not read");
        const IMATH_NAMESPACE::Box2i window = header.dataWindow();
        const long long width = static_cast<long long>(window.max.x) - window.min.x + 1;
        const long long height = static_cast<long long>(window.max.y) - window.min.y + 1;
        check_image_size(width, height, limits);
        const cv::Size size(static_cast<int>(width), static_cast<int>(height));

        const std::optional<Layout> kept = layout_of(header.channels());

        // Every part's chunk table, as it stands: a table with chunks missing is a file cut short
        // (the library would rebuild it by walking the file, at a cost of its own).
        stream.seekg(0);
        Imf::MultiPartInputFile file(stream, 0, false);
        for (int part = 0; part < file.parts(); ++part)
            if (!file.partComplete(part))
                throw UnreadableImage("it is cut short: the chunk table of its EXR part " +
                                      std::to_string(part) + " lacks chunks");

        if (!kept) {
            // OpenCV's decoder converts such an image itself (its frames are kept as they were
            // read), into float RGB(A); what the file costs is bounded above as for any other.
            return opencv_decode_checked(bytes, size, 4 * sizeof(float), frames);
        }
        const Layout& layout = *kept;

        const std::uint64_t pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
        frames.declare(pixels * static_cast<std::uint64_t>(layout.channels) * sizeof(float), pixels);
        cv::Mat image = frames.frame(size, CV_MAKETYPE(CV_32F, layout.channels));
        Imf::FrameBuffer frame;
        const std::size_t x_stride = image.elemSize(), y_stride = image.step[0];
        char* const origin =
            reinterpret_cast<char*>(image.data) -
            static_cast<std::ptrdiff_t>(window.min.x) * static_cast<std::ptrdiff_t>(x_stride) -
            static_cast<std::ptrdiff_t>(window.min.y) * static_cast<std::ptrdiff_t>(y_stride);
        for (int place = 0; place < layout.channels; ++place)
            frame.insert(
                layout.names[static_cast<std::size_t>(place)],
                Imf::Slice(Imf::FLOAT, origin + place * sizeof(float), x_stride, y_stride, 1, 1, 0.0));
        Imf::InputPart part(file, 0);
        part.setFrameBuffer(frame);
        part.readPixels(window.min.y, window.max.y);
        return image;
    } catch (const UnreadableImage&) {
        throw;
    } catch (const std::exception& e) {
        throw UnreadableImage("OpenEXR could not read it: " + printable_text(e.what()));
    }
}

}  // namespace ofxhost
