// What libjpeg spends on each kind of JPEG scan, the figures the JPEG reader's cost model weighs
// scans by (jpeg_reader.cpp); run by hand:
//   build/release/bench/ofxhost/jpeg_scan_cost
// Grey 2048x2048 pictures, a smooth one with detail at quality 75 and noise at quality 100 (every
// coefficient non-zero: the most a crafted file's scans can hold), are written sequential, in
// libjpeg's standard progression and sending each coefficient's every bit in a scan of its own,
// Huffman- and arithmetic-coded, then read scan by scan (libjpeg's buffered-image mode): the time
// of each scan, over its blocks, by kind (DC or AC, first or refinement) and by the coefficients it
// carries. Then what a scan costs whatever its blocks: a 16x16 grey datastream of 85 scans read
// over and over, bare and with a table of 256 codes defined before each scan.

#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include <algorithm>
#include <chrono>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <jpeglib.h>

namespace {

using Clock = std::chrono::steady_clock;

double ns_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

enum class Script { sequential, standard, every_bit };

std::string encode(int side, bool noise, int quality, Script script, bool arithmetic)
{
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(side);
    info.image_height = JDIMENSION(side);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.arith_code = arithmetic ? TRUE : FALSE;
    std::vector<jpeg_scan_info> every_bit;
    for (int bit = 10; bit >= 0; --bit)
        for (int k = 0; k < 64; ++k) every_bit.push_back({1, {0}, k, k, bit == 10 ? 0 : bit + 1, bit});
    if (script == Script::standard) jpeg_simple_progression(&info);
    if (script == Script::every_bit) {
        info.scan_info = every_bit.data();
        info.num_scans = int(every_bit.size());
    }
    jpeg_start_compress(&info, TRUE);
    std::mt19937 random(7);
    std::vector<unsigned char> row(static_cast<std::size_t>(side));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x)
            row[std::size_t(x)] = noise ? static_cast<unsigned char>(random())
                                        : static_cast<unsigned char>((x * 3 + y * 5 + (((x / 3) ^ (y / 2)) & 7) * 9) & 255);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    std::string bytes(reinterpret_cast<const char*>(out), size);
    std::free(out);
    jpeg_destroy_compress(&info);
    return bytes;
}

// A scan's kind and the coefficients it carries.
using Kind = std::tuple<bool, bool, int>;  // AC, refinement, coefficients

struct Totals {
    double ns = 0;
    double blocks = 0;
    int scans = 0;
};

// Reads `bytes` scan by scan, adding each scan's time to its kind's; the whole decode's time.
double read_by_scans(const std::string& bytes, std::map<Kind, Totals>& kinds, double& output_ns)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    const Clock::time_point start = Clock::now();
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    jpeg_read_header(&info, TRUE);
    info.buffered_image = TRUE;
    jpeg_start_decompress(&info);
    Clock::time_point scan_start = Clock::now();
    for (;;) {
        const Kind kind{info.Ss > 0, info.Ah > 0, info.Se - info.Ss + 1};
        std::uint64_t blocks = 0;
        for (int i = 0; i < info.comps_in_scan; ++i)
            blocks += std::uint64_t(info.cur_comp_info[i]->width_in_blocks) * info.cur_comp_info[i]->height_in_blocks;
        int status;
        do status = jpeg_consume_input(&info);
        while (status != JPEG_SCAN_COMPLETED && status != JPEG_REACHED_EOI);
        if (info.progressive_mode) {
            Totals& totals = kinds[kind];
            totals.ns += ns_since(scan_start);
            totals.blocks += double(blocks);
            ++totals.scans;
        }
        if (status == JPEG_REACHED_EOI) break;
        scan_start = Clock::now();
        do status = jpeg_consume_input(&info);
        while (status != JPEG_REACHED_SOS && status != JPEG_REACHED_EOI);
        if (status == JPEG_REACHED_EOI) break;
    }
    const Clock::time_point output_start = Clock::now();
    jpeg_start_output(&info, info.input_scan_number);
    std::vector<unsigned char> row(info.output_width);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[] = {row.data()};
        jpeg_read_scanlines(&info, rows, 1);
    }
    jpeg_finish_output(&info);
    output_ns = ns_since(output_start);
    jpeg_finish_decompress(&info);
    const double total = ns_since(start);
    jpeg_destroy_decompress(&info);
    return total;
}

// Reads `bytes` whole, `times` over; ns a decode.
double read_whole(const std::string& bytes, int times)
{
    jpeg_decompress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&info);
    std::vector<unsigned char> row(65536);
    const Clock::time_point start = Clock::now();
    for (int i = 0; i < times; ++i) {
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
        jpeg_read_header(&info, TRUE);
        jpeg_start_decompress(&info);
        while (info.output_scanline < info.output_height) {
            JSAMPROW rows[] = {row.data()};
            jpeg_read_scanlines(&info, rows, 1);
        }
        jpeg_finish_decompress(&info);
    }
    const double each = ns_since(start) / times;
    jpeg_destroy_decompress(&info);
    return each;
}

std::string segment(unsigned char marker, const std::string& data)
{
    const std::size_t length = data.size() + 2;
    return std::string{'\xff', char(marker), char(length >> 8), char(length & 255)} + data;
}

// A 16x16 grey progression of `scans` zero scans (a DC scan, then AC scans of one coefficient,
// first then refinement), each after `before` (a segment or nothing).
std::string zero_scans(int scans, const std::string& before)
{
    std::string file = "\xff\xd8" + segment(0xdb, std::string(1, '\0') + std::string(64, '\x01')) +
                       segment(0xc2, std::string("\x08\x00\x10\x00\x10\x01\x01\x11\x00", 9)) +
                       segment(0xc4, std::string(1, '\0') + '\x01' + std::string(15, '\0') + '\0') +
                       segment(0xc4, std::string(1, '\x10') + '\x01' + std::string(15, '\0') + '\xe0');
    file += before + segment(0xda, std::string("\x01\x01\x00\x00\x00\x00", 6)) + '\x0f';
    for (int i = 1; i < scans; ++i) {
        const int k = (i - 1) % 63 + 1, ah = (i - 1) / 63;
        // 2^14 ends of block: the code 0 (of 8 bits in a table of 256 codes, else 1) and 14 zero bits.
        file += before + segment(0xda, std::string("\x01\x01\x00", 3) + char(k) + char(k) + char(ah == 0 ? 0x01 : 0x10)) +
                std::string("\x00\x00\x03", 3);
    }
    return file + "\xff\xd9";
}

// An AC table of 256 codes (255 of 8 bits, one of 9), the code of 2^14 ends of block first.
std::string table_of_256_codes()
{
    std::string counts(16, '\0');
    counts[7] = char(255);
    counts[8] = 1;
    std::string symbols(1, '\xe0');
    for (int s = 0; s < 256; ++s)
        if (s != 0xe0) symbols += char(s);
    return segment(0xc4, '\x10' + counts + symbols);
}

}  // namespace

int main()
{
    const int side = 2048;
    const double blocks = double(side / 8) * (side / 8);
    std::printf("unit: one Huffman coefficient of a sequential scan, ns (whole decode / coefficients)\n");
    for (const auto& [noise, quality] : {std::pair{false, 75}, std::pair{true, 100}}) {
        const std::string bytes = encode(side, noise, quality, Script::sequential, false);
        std::printf("  %-12s q%-3d %.3f ns\n", noise ? "noise" : "picture", quality,
                    read_whole(bytes, 5) / (blocks * 64));
    }
    std::printf("\nscans by kind: ns a block (ns a block and coefficient)\n");
    for (const bool arithmetic : {false, true})
        for (const auto& [noise, quality] : {std::pair{false, 75}, std::pair{true, 100}})
            for (const Script script : {Script::standard, Script::every_bit}) {
                std::map<Kind, Totals> kinds;
                double output_ns = 0, total = 0;
                const std::string bytes = encode(side, noise, quality, script, arithmetic);
                for (int run = 0; run < 3; ++run) total += read_by_scans(bytes, kinds, output_ns);
                std::printf("%s %s q%d %s: %.1f ms a decode (output pass %.1f ms), %zu bytes\n",
                            arithmetic ? "arithmetic" : "huffman", noise ? "noise" : "picture", quality,
                            script == Script::standard ? "standard" : "every-bit", total / 3e6, output_ns / 1e6,
                            bytes.size());
                for (const auto& [kind, totals] : kinds) {
                    const auto& [ac, refinement, coefficients] = kind;
                    const double per_block = totals.ns / totals.blocks;
                    std::printf("  %s %-10s %2d coefficients: %7.2f ns a block (%.2f a coefficient), %d scans\n",
                                ac ? "AC" : "DC", refinement ? "refinement" : "first", coefficients, per_block,
                                per_block / coefficients, totals.scans / 3);
                }
            }
    std::printf("\na scan whatever its blocks: a 16x16 grey datastream of 85 scans, ns a scan\n");
    const int times = 20000;
    const double one = read_whole(zero_scans(1, ""), times);
    const double bare = read_whole(zero_scans(85, ""), times);
    const double tables = read_whole(zero_scans(85, table_of_256_codes()), times);
    const double comments = read_whole(zero_scans(85, segment(0xfe, std::string(1000, 'x'))), times);
    std::printf("  datastream of one scan %.0f ns\n  a scan %.0f ns\n  a table of 256 codes before each "
                "scan %.0f ns more (%zu bytes)\n  a comment of 1000 bytes before each %.0f ns more\n",
                one, (bare - one) / 84, (tables - bare) / 85, table_of_256_codes().size(), (comments - bare) / 85);
    return 0;
}
