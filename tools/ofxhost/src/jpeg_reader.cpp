// JPEG data, decoded here with libjpeg (the library OpenCV's decoder uses): JPEG files, laid out as
// OpenCV's decoder lays them out, and the JPEG-compressed strips and tiles of TIFF files
// (jpeg_decoding.h), as TIFF defines their samples. What libjpeg spends is bounded from its own
// counters, the same for both: the work of a datastream's scans (its progress monitor, as
// libjpeg's maintainers advise), and its whole-image coefficient buffers declared as the decode's
// memory. Corrupt data, which libjpeg would fill in grey with a warning (data that ends before the
// image does, a bad code, a scan that repeats what another gave), or a scan with no data at all, is
// refused, naming why.
//
// libjpeg reports failures by a long jump: the functions that call it hold nothing with a
// destructor.

#include "jpeg_decoding.h"

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include <jpeglib.h>
// After jpeglib.h: its message codes.
#include <jerror.h>

#include "image_decoders.h"

namespace ofxhost {

namespace {

struct JpegReading {
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf failed{};
    char message[512] = {};              // why libjpeg failed, or why the reading was stopped
    bool stopped = false;                // the reading was stopped, not failed
    // The datastream read: the file's bytes, or a TIFF block's, named in refusals.
    jpeg_source_mgr source{};
    const ImageBytes* bytes = nullptr;
    std::uint64_t position = 0;
    std::string data_name = "its JPEG data";
    bool whole_file = true;
    // The work the datastreams and scans read so far ask (scan_work), and what the image's may
    // ask: max_passes passes over every coefficient of the image, and no more than max_total_work.
    int scan = 0;
    std::uint64_t work = 0, max_work = 0;
    int max_passes = 0;
    std::uint64_t max_total_work = 0;
    std::array<JOCTET, 65536> buffer{};
};

JpegReading& reading_of(j_common_ptr info)
{
    return *static_cast<JpegReading*>(info->client_data);
}

// Stops the reading for the reason `why`. The long jump leaves the caller's frame: its text is
// made (and gone) in a full expression of its own, say(reading, ...), before stop(reading).
void say(JpegReading& reading, const std::string& why)
{
    std::snprintf(reading.message, sizeof reading.message, "%s", why.c_str());
}

[[noreturn]] void stop(JpegReading& reading)
{
    reading.stopped = true;
    std::longjmp(reading.failed, 1);
}

void jpeg_failed(j_common_ptr info)
{
    JpegReading& reading = reading_of(info);
    info->err->format_message(info, reading.message);
    std::longjmp(reading.failed, 1);
}

// Whether libjpeg's warning says the data are damaged (it would go on, filling the picture in
// grey): the one list of them, for JPEG files and TIFF blocks alike. A few stray bytes after the
// last scan's data, before the end-of-image marker (some cameras leave one or two), leave the
// picture whole; many are what a scan whose data went wrong leaves when its blocks are done.
bool warns_of_damage(const jpeg_error_mgr& errors)
{
    constexpr int max_stray_bytes = 8;
    switch (errors.msg_code) {
        case JWRN_EXTRANEOUS_DATA:
            return errors.msg_parm.i[1] != 0xd9 || errors.msg_parm.i[0] > max_stray_bytes;  // 0xd9: JPEG_EOI
        case JWRN_ARITH_BAD_CODE:
        case JWRN_BOGUS_PROGRESSION:
        case JWRN_HIT_MARKER:
        case JWRN_HUFF_BAD_CODE:
        case JWRN_JPEG_EOF:
        case JWRN_MUST_RESYNC:
        case JWRN_NOT_SEQUENTIAL:
        case JWRN_TOO_MUCH_DATA:
            return true;
        default:
            return false;
    }
}

// libjpeg's warnings of damage are refusals; its other warnings (an unknown JFIF revision, say)
// and its trace messages are dropped.
void jpeg_message(j_common_ptr info, int level)
{
    if (level >= 0 || !warns_of_damage(*info->err)) return;
    JpegReading& reading = reading_of(info);
    char said[JMSG_LENGTH_MAX] = {};
    info->err->format_message(info, said);
    say(reading, reading.data_name + " is corrupt (libjpeg: " + printable_text(said) + ")");
    stop(reading);
}

// The blocks of the components of the current scan (of every component when `all`).
std::uint64_t blocks_of(const jpeg_decompress_struct& info, bool all)
{
    std::uint64_t blocks = 0;
    const int count = all ? info.num_components : info.comps_in_scan;
    for (int i = 0; i < count; ++i) {
        const jpeg_component_info* component = all ? &info.comp_info[i] : info.cur_comp_info[i];
        blocks += std::uint64_t{component->width_in_blocks} * component->height_in_blocks;
    }
    return blocks;
}

// A scan as its header states it: the blocks of its components, its coefficients Ss to Se, and
// whether it refines bits a scan before gave (Ah).
struct ScanShape {
    std::uint64_t blocks = 0;
    int first = 0, last = 0;
    bool refinement = false;
};

ScanShape current_scan(const jpeg_decompress_struct& info)
{
    return {blocks_of(info, false), info.Ss, info.Se, info.Ah != 0};
}

// What libjpeg spends on a datastream, in the cost of one coefficient of a Huffman-coded scan of
// real data (a pass over every coefficient of a block: DCTSIZE2), measured on a 2048x2048 grey
// image, such a coefficient costing 6.07 ns (of a quality 75 picture). Measured by
// bench/ofxhost/jpeg_scan_cost on pictures at quality 75 and on noise at quality 100 (every
// coefficient non-zero, the most a crafted file's scans can hold), the larger kept: a scan's own
// cost, its header read and its Huffman tables made (186 ns with tables of one code; counted as
// for tables of 256); a datastream's, its header, its modules set up and its end (1.6 to 3.8 us).
constexpr std::uint64_t scan_cost = 48;
constexpr std::uint64_t datastream_cost = 640;
// The bytes libjpeg reads one by one (the segments it parses: tables, frame and scan headers,
// restart interval, number of lines; and fill bytes before a marker: 1.6 ns a byte of a table of
// 256 codes read alone, some twice that for a TIFF's tiles, each a datastream of its own), and
// those it skips or the decode copies and walks (comments and application data, a scan's data:
// 0.1 ns), in bytes a unit.
constexpr std::uint64_t parsed_bytes_per_unit = 2;
constexpr std::uint64_t passed_bytes_per_unit = 64;
// The scans whose own cost a datastream may ask beyond its passes: a progression of every
// coefficient's every bit in a scan of its own (jpegtran's scripts), 704 scans a component.
constexpr std::uint64_t scans_of_fixed_cost = 4096;

// A scan's cost a block, in sixteenths of a unit: the block's visit, which reads its first
// coefficient, and each further coefficient the scan carries. Measured a block (ns, picture at
// quality 75 / noise at quality 100; a scan of one coefficient for a visit):
//   Huffman      DC first 18 / 43, DC refinement 11 / 34, AC first 4.8 / 6.4 and 0.5 / 9.7 a
//                further coefficient, AC refinement 9.4 / 16.5 and 1.5 / 5.1 a further one;
//   arithmetic   DC first 98 / 172, DC refinement 30 / 35, AC first 7.0 / 6.7, AC refinement
//                25.6 / 31.6 and 8.7 a further one (picture).
//                (arithmetic picture: a further coefficient of a first scan 5.6, of a refinement
//                10.7).
// A visit is counted at the denser data's cost: a file of few bytes can ask it of every block of
// every scan. A further coefficient is counted at a picture's cost: a coefficient that costs more
// (noise's, up to 10 ns Huffman-coded, 110 ns arithmetic-coded) brings bytes of its own to the
// file, and the decode's CPU time, which grows with the image, bounds what they cost. A
// sequential scan counts a pass. libjpeg's standard progression then counts some 1.2 passes
// (arithmetic-coded, 5), a file sending each coefficient's every bit in a scan of its own some 29
// (arithmetic-coded, 54).
struct BlockCost {
    std::uint64_t visit, per_coefficient;
};

BlockCost block_cost(const jpeg_decompress_struct& info, const ScanShape& scan)
{
    if (!info.progressive_mode) return {16, 16};
    const bool dc = scan.first == 0;
    if (!info.arith_code) {
        if (dc) return {scan.refinement ? 96u : 112u, 0};
        return scan.refinement ? BlockCost{44, 6} : BlockCost{16, 2};
    }
    if (dc) return {scan.refinement ? 96u : 448u, 0};
    return scan.refinement ? BlockCost{84, 28} : BlockCost{20, 16};
}

std::uint64_t visit_cost_per_block(const jpeg_decompress_struct& info, const ScanShape& scan)
{
    return block_cost(info, scan).visit;
}

// What the coefficients a scan carries beyond the one its visit reads cost a block.
std::uint64_t coefficient_cost_per_block(const jpeg_decompress_struct& info, const ScanShape& scan)
{
    const int coefficients = info.progressive_mode ? std::max(scan.last - scan.first + 1, 1) : DCTSIZE2;
    return static_cast<std::uint64_t>(coefficients - 1) * block_cost(info, scan).per_coefficient;
}

// What a scan of `scan`'s shape costs, saturating.
std::uint64_t scan_work(const jpeg_decompress_struct& info, const ScanShape& scan)
{
    const std::uint64_t per_block = visit_cost_per_block(info, scan) + coefficient_cost_per_block(info, scan);
    if (scan.blocks > (UINT64_MAX - scan_cost) / per_block) return UINT64_MAX;
    const std::uint64_t sixteenths = scan.blocks * per_block;
    return scan_cost + sixteenths / 16 + (sixteenths % 16 != 0 ? 1 : 0);
}

// ---- the datastream's bytes, as libjpeg's source ----

void jpeg_start_source(j_decompress_ptr) {}

boolean jpeg_fill(j_decompress_ptr info)
{
    JpegReading& reading = reading_of(reinterpret_cast<j_common_ptr>(info));
    const std::uint64_t left = reading.bytes->size() - std::min(reading.position, reading.bytes->size());
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(left, reading.buffer.size()));
    if (count == 0 || !reading.bytes->read(reading.position, reading.buffer.data(), count)) {
        say(reading, (reading.whole_file ? "it is cut short: " : "") + reading.data_name +
                         " ends before its end-of-image marker");
        stop(reading);
    }
    reading.position += count;
    info->src->next_input_byte = reading.buffer.data();
    info->src->bytes_in_buffer = count;
    return TRUE;
}

// Makes at least `count` bytes of the datastream readable at the source's next byte, where the
// data hold them (fewer at their end).
void peek(JpegReading& reading, jpeg_source_mgr& source, std::size_t count)
{
    if (source.bytes_in_buffer >= count) return;
    // The bytes left move to the buffer's start, the data's next bytes after them.
    const std::size_t kept = source.bytes_in_buffer;
    if (kept > 0) std::memmove(reading.buffer.data(), source.next_input_byte, kept);
    const std::uint64_t left = reading.bytes->size() - std::min(reading.position, reading.bytes->size());
    const std::size_t more =
        static_cast<std::size_t>(std::min<std::uint64_t>(left, reading.buffer.size() - kept));
    if (more > 0 && reading.bytes->read(reading.position, reading.buffer.data() + kept, more)) {
        reading.position += more;
        source.bytes_in_buffer = kept + more;
    }
    source.next_input_byte = reading.buffer.data();
}

// Skips without reading what is skipped (a segment may be 64 KB of comment): the data's place
// moves on, where the next fill reads (and finds their end, if they end before it).
void jpeg_skip(j_decompress_ptr info, long count)
{
    if (count <= 0) return;
    const auto remaining = static_cast<std::uint64_t>(count);
    jpeg_source_mgr& source = *info->src;
    if (remaining <= source.bytes_in_buffer) {
        source.next_input_byte += remaining;
        source.bytes_in_buffer -= static_cast<std::size_t>(remaining);
        return;
    }
    JpegReading& reading = reading_of(reinterpret_cast<j_common_ptr>(info));
    const std::uint64_t beyond = remaining - source.bytes_in_buffer;
    reading.position = beyond > UINT64_MAX - reading.position ? UINT64_MAX : reading.position + beyond;
    source.bytes_in_buffer = 0;
    jpeg_fill(info);
}

void jpeg_end_source(j_decompress_ptr) {}

// Whether `work` more is beyond what the image's scans may ask.
bool beyond_allowance(const JpegReading& reading, std::uint64_t work)
{
    return work > reading.max_work - std::min(reading.work, reading.max_work);
}

[[noreturn]] void refuse_work(JpegReading& reading)
{
    say(reading, "its JPEG scans ask more work than the " + std::to_string(reading.max_passes) +
                     " passes over every coefficient of its image that an image may ask, or " +
                     std::to_string(reading.max_total_work) + " coefficients' work in all");
    stop(reading);
}

// Counts `work` the datastream asks, refusing it beyond the image's allowance.
void ask_work(JpegReading& reading, std::uint64_t work)
{
    if (beyond_allowance(reading, work)) refuse_work(reading);
    reading.work += work;
}

// libjpeg's arithmetic coder writes a scan of no data for a picture of a few blocks (up to 6 seen,
// grey and colour, among some 1600 pictures of 1 to 1024 pixels a side).
constexpr std::uint64_t max_blocks_of_empty_arithmetic_scan = 64;

// Refuses scan `scan`, libjpeg at its first data (its header read, nothing of it decoded), where
// it holds no data at all: it is decoded as zeros over the whole image (Huffman coding warns of
// it, arithmetic coding does not, as its data may end early), an arithmetic-coded one over more
// than a few blocks.
void refuse_scan_without_data(JpegReading& reading, jpeg_decompress_struct& info, int scan)
{
    jpeg_source_mgr& source = *info.src;
    peek(reading, source, 2);
    // A marker (not a restart marker: an arithmetic-coded interval may be empty).
    const JOCTET* next = source.next_input_byte;
    const bool marker = source.bytes_in_buffer >= 2 && next[0] == 0xff && next[1] != 0 && next[1] != 0xff &&
                        (next[1] < 0xd0 || next[1] > 0xd7);
    if (marker && (!info.arith_code || blocks_of(info, false) > max_blocks_of_empty_arithmetic_scan)) {
        say(reading, reading.data_name + " is corrupt: its scan " + std::to_string(scan) + " holds no data");
        stop(reading);
    }
}

// Called as the data is read, at least once a scan: a file may repeat scans without end, each
// decoded over the whole image whatever it holds, so the work they ask is counted as each begins.
void jpeg_progress(j_common_ptr info)
{
    JpegReading& reading = reading_of(info);
    if (!info->is_decompressor) return;
    auto& decompress = *reinterpret_cast<j_decompress_ptr>(info);
    if (decompress.input_scan_number == reading.scan) return;
    reading.scan = decompress.input_scan_number;
    ask_work(reading, scan_work(decompress, current_scan(decompress)));
    refuse_scan_without_data(reading, decompress, reading.scan);
}

// The memory libjpeg sets aside for the whole image's coefficients when a datastream has more than
// one scan (jdcoefct.c: each component's blocks, rounded up to its sampling factors, of DCTSIZE2
// coefficients each).
std::uint64_t coefficient_buffer_bytes(jpeg_decompress_struct& info)
{
    if (!jpeg_has_multiple_scans(&info)) return 0;
    std::uint64_t bytes = 0;
    for (int i = 0; i < info.num_components; ++i) {
        const jpeg_component_info& component = info.comp_info[i];
        const auto rounded = [](std::uint64_t blocks, int factor) {
            const auto f = static_cast<std::uint64_t>(std::max(factor, 1));
            return (blocks + f - 1) / f * f;
        };
        bytes += rounded(component.width_in_blocks, component.h_samp_factor) *
                 rounded(component.height_in_blocks, component.v_samp_factor) * sizeof(JBLOCK);
    }
    return bytes;
}

// Lets the image's scans ask max_passes passes over its `coefficients`, and each of its
// `datastreams` its own cost and that of scans_of_fixed_cost scans, at most max_total_work.
void allow_work(JpegReading& reading, std::uint64_t coefficients, std::uint64_t datastreams)
{
    const auto passes = static_cast<std::uint64_t>(reading.max_passes);
    const std::uint64_t fixed = datastream_cost + scans_of_fixed_cost * scan_cost;
    const std::uint64_t most = reading.max_total_work;
    reading.max_work = coefficients > most / passes || datastreams > most / fixed
                           ? most
                           : std::min(most, coefficients * passes + datastreams * fixed);
}

// Reads the next datastream from `bytes`: its header (false: a datastream of tables alone). False,
// with the reason in reading.message, when libjpeg fails.
bool read_header(JpegReading& reading, jpeg_decompress_struct& info, bool require_image)
{
    if (setjmp(reading.failed) != 0) return false;
    reading.source.bytes_in_buffer = 0;
    reading.source.next_input_byte = nullptr;
    reading.scan = 0;
    jpeg_read_header(&info, require_image ? TRUE : FALSE);
    return true;
}

// The datastream's bytes from a place on, read ahead of libjpeg (its own buffer left alone).
class ByteWalk {
public:
    ByteWalk(const ImageBytes& bytes, std::uint64_t at) : bytes_(bytes), at_(at), start_(at) {}
    // The next byte, or -1 where the data end.
    int next() { return next_ < count_ || fill() ? buffer_[next_++] : -1; }
    // Passes the bytes before the next 0xFF (false: the data end first).
    bool find_ff()
    {
        while (next_ < count_ || fill()) {
            const void* found = std::memchr(buffer_.data() + next_, 0xff, count_ - next_);
            if (found != nullptr) {
                next_ = static_cast<std::size_t>(static_cast<const std::uint8_t*>(found) - buffer_.data());
                return true;
            }
            next_ = count_;
        }
        return false;
    }
    // A big-endian number of two bytes, or -1.
    int next_pair()
    {
        const int high = next(), low = next();
        return high < 0 || low < 0 ? -1 : high << 8 | low;
    }
    // Passes `count` bytes without reading them (false: the data end first).
    bool skip(int count)
    {
        const auto wanted = static_cast<std::uint64_t>(std::max(count, 0));
        if (wanted <= count_ - next_) {
            next_ += static_cast<std::size_t>(wanted);
            return true;
        }
        at_ += wanted - (count_ - next_);
        next_ = count_ = 0;
        return at_ <= bytes_.size();
    }
    // The bytes passed from the walk's start.
    std::uint64_t walked() const { return at_ - (count_ - next_) - start_; }

private:
    bool fill()
    {
        const std::uint64_t left = bytes_.size() - std::min(at_, bytes_.size());
        count_ = static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer_.size()));
        next_ = 0;
        if (count_ == 0 || !bytes_.read(at_, buffer_.data(), count_)) count_ = 0;
        at_ += count_;
        return count_ > 0;
    }

    const ImageBytes& bytes_;
    std::uint64_t at_, start_;
    std::array<std::uint8_t, 16384> buffer_{};
    std::size_t next_ = 0, count_ = 0;
};

// The marker after the entropy-coded data at `walk` (0 where the data end), the fill bytes before
// it (which libjpeg reads one by one) added to `parsed`.
int marker_after_data(ByteWalk& walk, std::uint64_t& parsed)
{
    while (walk.find_ff()) {
        int byte = walk.next();
        do byte = walk.next(), ++parsed;
        while (byte == 0xff);
        // A stuffed zero and a restart marker belong to the data.
        if (byte < 0) return 0;
        if (byte != 0 && (byte < 0xd0 || byte > 0xd7)) return byte;
    }
    return 0;
}

// The marker at `walk` after a segment (0 where there is none), the fill bytes before it added to
// `parsed`.
int marker_at(ByteWalk& walk, std::uint64_t& parsed)
{
    if (walk.next() != 0xff) return 0;
    int marker = 0;
    do marker = walk.next(), ++parsed;
    while (marker == 0xff);
    return std::max(marker, 0);
}

// The shape of the scan whose header follows its SOS marker at `walk`, its header passed; false
// where the header is not one libjpeg reads (it refuses it itself).
bool read_scan_header(ByteWalk& walk, const jpeg_decompress_struct& info, ScanShape& scan)
{
    const int length = walk.next_pair(), components = walk.next();
    if (length < 0 || components < 1 || components > MAX_COMPS_IN_SCAN || length < 6 + 2 * components) return false;
    scan.blocks = 0;
    for (int i = 0; i < components; ++i) {
        const int id = walk.next();
        if (walk.next() < 0) return false;
        const jpeg_component_info* begin = info.comp_info;
        const jpeg_component_info* end = begin + info.num_components;
        const jpeg_component_info* component =
            std::find_if(begin, end, [&](const jpeg_component_info& c) { return c.component_id == id; });
        if (component == end) return false;
        scan.blocks += std::uint64_t{component->width_in_blocks} * component->height_in_blocks;
    }
    scan.first = walk.next();
    scan.last = walk.next();
    const int approximation = walk.next();
    scan.refinement = approximation >= 16;
    return approximation >= 0 && walk.skip(length - 6 - 2 * components);
}

// The segments libjpeg reads, a byte at a time, before its first scan and between scans: frame
// headers (before the first), tables, restart interval, number of lines.
bool parsed_segment(int marker, bool before_first_scan)
{
    const bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    return (frame && before_first_scan) || marker == 0xc4 || marker == 0xcc || (marker >= 0xdb && marker <= 0xdd);
}

// Refuses a datastream whose scans, as its markers state them, ask more work than the image may,
// before libjpeg decodes any (its header read, at its first scan's data): a scan is decoded over
// the whole image, whose coefficients libjpeg holds, so that a 15 KB file of scans over a large
// image would have it fill some 800 MB and decode for minutes before its scans were counted. (The
// scans libjpeg goes on to read are counted again as they begin, jpeg_progress.) The markers are
// walked from the datastream's start as libjpeg reads them, to its first scan when it has only
// that one; the walk ends at the first it would refuse. What the datastream's bytes cost is
// counted here: those libjpeg parses and the fill bytes it reads one by one, and every byte
// walked (a TIFF's blocks may all point at one datastream of 64 KB segments).
void refuse_costly_datastream(JpegReading& reading, jpeg_decompress_struct& info)
{
    ask_work(reading, datastream_cost);
    const bool multiple_scans = jpeg_has_multiple_scans(&info) != 0;
    ByteWalk walk(*reading.bytes, 0);
    std::uint64_t parsed = 0, scans = 0;
    const auto bytes_work = [&] {
        return (parsed + parsed_bytes_per_unit - 1) / parsed_bytes_per_unit +
               (walk.walked() + passed_bytes_per_unit - 1) / passed_bytes_per_unit;
    };
    const auto check = [&] {
        const std::uint64_t bytes = bytes_work();
        if (scans > UINT64_MAX - bytes || beyond_allowance(reading, scans + bytes)) refuse_work(reading);
    };
    bool first_scan = true;
    int marker = walk.next() == 0xff && walk.next() == 0xd8 ? marker_at(walk, parsed) : 0;
    while (marker != 0 && marker != 0xd9) {
        if (marker == 0xda) {
            ScanShape scan;
            const std::uint64_t header_at = walk.walked();
            if (!read_scan_header(walk, info, scan)) break;
            parsed += walk.walked() - header_at + 2;
            const std::uint64_t more = scan_work(info, scan);
            scans = more > UINT64_MAX - scans ? UINT64_MAX : scans + more;
            check();
            first_scan = false;
            // A datastream of one scan has no other (libjpeg refuses a second).
            if (!multiple_scans) break;
            marker = marker_after_data(walk, parsed);
            continue;
        }
        // The segments libjpeg reads or skips: those it parses, comments and application data.
        const bool parsed_one = parsed_segment(marker, first_scan);
        if (!parsed_one && !(marker >= 0xe0 && marker <= 0xef) && marker != 0xfe) break;
        const int length = walk.next_pair();
        if (length < 2 || !walk.skip(length - 2)) break;
        if (parsed_one) parsed += static_cast<std::uint64_t>(length) + 2;
        check();
        marker = marker_at(walk, parsed);
    }
    check();
    ask_work(reading, bytes_work());
}

// Starts the decompression: a multi-scan datastream is read whole here. A component no scan of a
// progressive datastream gave data is no image.
void start_decompress(JpegReading& reading, jpeg_decompress_struct& info)
{
    refuse_scan_without_data(reading, info, 1);
    refuse_costly_datastream(reading, info);
    jpeg_start_decompress(&info);
    if (info.progressive_mode)
        for (int i = 0; i < info.num_components; ++i)
            if (info.coef_bits[i][0] < 0) {
                say(reading, reading.data_name + " gives no data of one of its components");
                stop(reading);
            }
}

// Decodes into `pixels` (rows `step` apart) as OpenCV's decoder does: grey as it is, RGB as BGR,
// CMYK (as Adobe writes it, inverted) to BGR by OpenCV's formula.
bool read_pixels(JpegReading& reading, jpeg_decompress_struct& info, unsigned char* pixels, std::size_t step,
                 JSAMPROW line)
{
    if (setjmp(reading.failed) != 0) return false;
    start_decompress(reading, info);
    const JDIMENSION width = info.output_width;
    for (JDIMENSION y = 0; y < info.output_height; ++y) {
        unsigned char* out = pixels + y * step;
        const bool grey = info.out_color_components == 1;
        jpeg_read_scanlines(&info, grey ? &out : &line, 1);
        if (grey) continue;
        for (JDIMENSION x = 0; x < width; ++x, out += 3) {
            if (info.out_color_components == 3) {
                const JSAMPLE* in = line + 3 * x;
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
            } else {
                const JSAMPLE* in = line + 4 * x;
                const int k = in[3];
                out[2] = static_cast<unsigned char>(k - ((255 - in[0]) * k >> 8));
                out[1] = static_cast<unsigned char>(k - ((255 - in[1]) * k >> 8));
                out[0] = static_cast<unsigned char>(k - ((255 - in[2]) * k >> 8));
            }
        }
    }
    jpeg_finish_decompress(&info);
    return true;
}

// A decompression object, destroyed when it goes.
class Decompression {
public:
    explicit Decompression(JpegReading& reading, const ReadLimits& limits)
    {
        info.err = jpeg_std_error(&reading.errors);
        reading.errors.error_exit = jpeg_failed;
        reading.errors.emit_message = jpeg_message;
        if (setjmp(reading.failed) == 0) {
            jpeg_create_decompress(&info);
            created_ = true;
        }
        info.client_data = &reading;
        reading.progress.progress_monitor = jpeg_progress;
        info.progress = &reading.progress;
        reading.source.init_source = jpeg_start_source;
        reading.source.fill_input_buffer = jpeg_fill;
        reading.source.skip_input_data = jpeg_skip;
        reading.source.resync_to_restart = jpeg_resync_to_restart;
        reading.source.term_source = jpeg_end_source;
        info.src = &reading.source;
        reading.max_passes = std::max(limits.max_jpeg_passes, 1);
        reading.max_total_work = limits.max_jpeg_work;
    }
    Decompression(const Decompression&) = delete;
    Decompression& operator=(const Decompression&) = delete;
    ~Decompression()
    {
        if (created_) jpeg_destroy_decompress(&info);
    }
    bool created() const { return created_; }

    jpeg_decompress_struct info{};

private:
    bool created_ = false;
};

// Why the reading failed: the reason it was stopped, or libjpeg's message after `failed`.
UnreadableImage refusal(const JpegReading& reading, const std::string& failed)
{
    return UnreadableImage(reading.stopped ? std::string(reading.message)
                                           : failed + printable_text(reading.message));
}

}  // namespace

cv::Mat decode_jpeg(const ImageBytes& bytes, const ReadLimits& limits, FrameStore& frames)
{
    const auto reading = std::make_unique<JpegReading>();
    reading->bytes = &bytes;
    Decompression decompression(*reading, limits);
    jpeg_decompress_struct& info = decompression.info;
    if (!decompression.created() || !read_header(*reading, info, true))
        throw refusal(*reading, "libjpeg could not read its JPEG header: ");
    check_image_size(info.image_width, info.image_height, limits);
    // As OpenCV's decoder: grey for one component, RGB for three, CMYK for four.
    info.out_color_space = info.num_components == 1   ? JCS_GRAYSCALE
                           : info.num_components == 4 ? JCS_CMYK
                                                      : JCS_RGB;

    const int channels = info.num_components == 1 ? 1 : 3;
    const std::uint64_t pixels = std::uint64_t{info.image_width} * info.image_height;
    allow_work(*reading, blocks_of(info, true) * DCTSIZE2, 1);
    frames.declare(pixels * static_cast<std::uint64_t>(channels) + coefficient_buffer_bytes(info), pixels);
    cv::Mat image =
        frames.frame(cv::Size(static_cast<int>(info.image_width), static_cast<int>(info.image_height)),
                     CV_MAKETYPE(CV_8U, channels));
    // One line of libjpeg's output (four samples at most) before it is laid out.
    std::vector<JSAMPLE> line(static_cast<std::size_t>(info.image_width) * 4);
    if (!read_pixels(*reading, info, image.data, image.step[0], line.data()))
        throw refusal(*reading, "libjpeg could not decode it: ");
    return image;
}

std::string jpeg_scans_refusal(std::span<const std::uint8_t> data, const ReadLimits& limits)
{
    const auto reading = std::make_unique<JpegReading>();
    const MemoryBytes bytes(data);
    reading->bytes = &bytes;
    Decompression decompression(*reading, limits);
    jpeg_decompress_struct& info = decompression.info;
    if (!decompression.created() || !read_header(*reading, info, true))
        throw refusal(*reading, "libjpeg could not read its JPEG header: ");
    allow_work(*reading, blocks_of(info, true) * DCTSIZE2, 1);
    if (setjmp(reading->failed) != 0) return reading->message;
    refuse_costly_datastream(*reading, info);
    return "";
}

// ---- JPEG datastreams in a TIFF file ----

struct JpegBlocks::State {
    JpegReading reading;
    Decompression decompression;
    JpegSamples samples;
    int components;

    State(JpegSamples given, int components_in_block, const ReadLimits& limits)
        : decompression(reading, limits), samples(given), components(components_in_block)
    {
        reading.whole_file = false;
    }
};

namespace {

// Reads a block's header and chooses its output: YCbCr converted to RGB, else its samples as
// stored (libjpeg's colour spaces of the same name in and out: no conversion, whatever an Adobe
// marker says).
bool read_block_header(JpegReading& reading, jpeg_decompress_struct& info, JpegSamples samples,
                       int components)
{
    if (!read_header(reading, info, true)) return false;
    if (setjmp(reading.failed) != 0) return false;
    if (info.num_components != components) {
        say(reading, reading.data_name + " holds " + std::to_string(info.num_components) +
                         " components, not the " + std::to_string(components) +
                         " samples a pixel of its TIFF image");
        stop(reading);
    }
    if (samples == JpegSamples::ycbcr_as_rgb) {
        info.jpeg_color_space = JCS_YCbCr;
        info.out_color_space = JCS_RGB;
    } else {
        info.jpeg_color_space = components == 1   ? JCS_GRAYSCALE
                                : components == 3 ? JCS_RGB
                                : components == 4 ? JCS_CMYK
                                                  : JCS_UNKNOWN;
        info.out_color_space = info.jpeg_color_space;
    }
    return true;
}

// Decodes every row of the block's datastream, `step` bytes apart.
bool read_block_rows(JpegReading& reading, jpeg_decompress_struct& info, unsigned char* out, std::size_t step,
                     JDIMENSION rows, unsigned char* spare_row)
{
    if (setjmp(reading.failed) != 0) return false;
    start_decompress(reading, info);
    for (JDIMENSION y = 0; y < info.output_height; ++y) {
        JSAMPROW row = y < rows ? out + y * step : spare_row;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

}  // namespace

JpegBlocks::JpegBlocks(std::span<const std::uint8_t> tables, JpegSamples samples, int components,
                       std::uint64_t image_samples, std::uint64_t blocks, const ReadLimits& limits)
    : state_(std::make_unique<State>(samples, components, limits))
{
    JpegReading& reading = state_->reading;
    if (!state_->decompression.created()) throw refusal(reading, "libjpeg could not start: ");
    allow_work(reading, image_samples, blocks);
    if (tables.empty()) return;
    const MemoryBytes bytes(tables);
    reading.bytes = &bytes;
    reading.position = 0;
    reading.data_name = "the JPEG tables of its TIFF image";
    const bool read = read_header(reading, state_->decompression.info, false);
    reading.bytes = nullptr;
    if (!read) throw refusal(reading, "libjpeg could not read the JPEG tables of its TIFF image: ");
}

JpegBlocks::~JpegBlocks() = default;

std::uint64_t JpegBlocks::coefficient_bytes(std::uint32_t width, std::uint32_t height, int components)
{
    // Each component's blocks rounded up to sampling factors of 4 at most: its sides to 32 pixels.
    const auto rounded = [](std::uint64_t side) {
        return (side + 31) / 32 * 32;
    };
    return rounded(width) * rounded(height) / DCTSIZE2 * sizeof(JBLOCK) *
           static_cast<std::uint64_t>(components);
}

void JpegBlocks::decode(std::span<const std::uint8_t> data, const std::string& name, std::uint32_t width,
                        std::uint32_t height, std::uint32_t columns, std::uint32_t rows, unsigned char* out,
                        std::size_t step)
{
    JpegReading& reading = state_->reading;
    jpeg_decompress_struct& info = state_->decompression.info;
    const MemoryBytes bytes(data);
    reading.bytes = &bytes;
    reading.position = 0;
    reading.data_name = "the JPEG data of its TIFF " + name;
    const std::string failed = "libjpeg could not decode its TIFF " + name + ": ";
    if (!read_block_header(reading, info, state_->samples, state_->components))
        throw refusal(reading, failed);
    if (info.image_width > width || info.image_height > height || info.image_width < columns ||
        info.image_height < rows)
        throw UnreadableImage("its TIFF " + name + " holds a JPEG image of " +
                              std::to_string(info.image_width) + "x" + std::to_string(info.image_height) +
                              " pixels, not the " + std::to_string(columns) + "x" + std::to_string(rows) +
                              " of the image it lies in (up to " + std::to_string(width) + "x" +
                              std::to_string(height) + ")");
    // Within what the decode declared for a block (coefficient_bytes), its sides being the block's.
    if (coefficient_buffer_bytes(info) > coefficient_bytes(width, height, state_->components))
        throw UnreadableImage("its TIFF " + name +
                              " holds JPEG data whose sampling needs more memory than a block may");
    // Rows past the image (a last strip's, an edge tile's) are decoded, for their data's checks,
    // but not kept: `out` may be the frame itself.
    std::vector<unsigned char> spare_row(step);
    if (!read_block_rows(reading, info, out, step, rows, spare_row.data())) throw refusal(reading, failed);
    reading.bytes = nullptr;
}

}  // namespace ofxhost
