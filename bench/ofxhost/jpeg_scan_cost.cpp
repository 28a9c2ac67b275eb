// What libjpeg spends on each kind of JPEG scan, the figures the JPEG reader's cost model weighs
// scans by (jpeg_reader.cpp); run by hand:
//   build/release/bench/ofxhost/jpeg_scan_cost
// Grey 2048x2048 pictures, the image samples' pattern at quality 75 and noise at quality 100 (every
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
#include <string>
#include <tuple>
#include <vector>

#include <jpeglib.h>

#include <test_support/image_samples.h>

namespace {

using Clock = std::chrono::steady_clock;

double ns_since(Clock::time_point start)
{
    return std::chrono::duration<double, std::nano>(Clock::now() - start).count();
}

using image_samples::JpegSpec;

// A 2048x2048 grey picture (the samples' pattern) at quality 75, or noise at quality 100, written
// as `scans` says.
std::string encode(bool noise, JpegSpec::Scans scans, bool arithmetic)
{
    return image_samples::libjpeg_datastream({.width = 2048,
                                              .height = 2048,
                                              .components = 1,
                                              .arithmetic = arithmetic,
                                              .scans = scans,
                                              .quality = noise ? 100 : 75,
                                              .noise = noise});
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

// A 16x16 grey datastream of the first `scans` scans of the 85-scan progression, each after
// `before` (a segment or nothing).
std::string zero_scans(int scans, const std::string& before)
{
    std::vector<image_samples::ProgressiveScan> progression = image_samples::progression_of_85_scans();
    progression.resize(std::size_t(scans));
    return image_samples::zero_progression(16, 16, progression, before);
}

}  // namespace

int main()
{
    const double blocks = 256.0 * 256.0;
    std::printf("unit: one Huffman coefficient of a sequential scan, ns (whole decode / coefficients)\n");
    for (const auto& [noise, quality] : {std::pair{false, 75}, std::pair{true, 100}}) {
        const std::string bytes = encode(noise, JpegSpec::kSequential, false);
        std::printf("  %-12s q%-3d %.3f ns\n", noise ? "noise" : "picture", quality,
                    read_whole(bytes, 5) / (blocks * 64));
    }
    std::printf("\nscans by kind: ns a block (ns a block and coefficient)\n");
    for (const bool arithmetic : {false, true})
        for (const auto& [noise, quality] : {std::pair{false, 75}, std::pair{true, 100}})
            for (const JpegSpec::Scans script : {JpegSpec::kStandardProgression, JpegSpec::kEveryBitOfEachCoefficient}) {
                std::map<Kind, Totals> kinds;
                double output_ns = 0, total = 0;
                const std::string bytes = encode(noise, script, arithmetic);
                for (int run = 0; run < 3; ++run) total += read_by_scans(bytes, kinds, output_ns);
                std::printf("%s %s q%d %s: %.1f ms a decode (output pass %.1f ms), %zu bytes\n",
                            arithmetic ? "arithmetic" : "huffman", noise ? "noise" : "picture", quality,
                            script == JpegSpec::kStandardProgression ? "standard" : "every-bit", total / 3e6, output_ns / 1e6,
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
    const double tables = read_whole(zero_scans(85, image_samples::table_of_256_codes()), times);
    const double comments = read_whole(zero_scans(85, image_samples::jpeg_segment('\xfe', std::string(1000, 'x'))), times);
    std::printf("  datastream of one scan %.0f ns\n  a scan %.0f ns\n  a table of 256 codes before each "
                "scan %.0f ns more (%zu bytes)\n  a comment of 1000 bytes before each %.0f ns more\n",
                one, (bare - one) / 84, (tables - bare) / 85, image_samples::table_of_256_codes().size(), (comments - bare) / 85);
    return 0;
}
