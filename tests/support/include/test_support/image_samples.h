#pragma once

// Image files for the image readers' tests and the fuzz targets' seeds: legal files of every kind
// the readers read, written by the libraries that write them in practice (OpenEXR's C++ library,
// libtiff, OpenCV), and crafted files whose decoding would cost far more than their size.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace image_samples {

namespace fs = std::filesystem;

// OpenEXR pixel types and compressions, by their numbers in the file format.
enum ExrType { kUint = 0, kHalf = 1, kFloat = 2 };
enum ExrCompression { kNone = 0, kRle, kZips, kZip, kPiz, kPxr24, kB44, kB44a, kDwaa, kDwab };

struct ExrChannel {
    std::string name;
    ExrType type = kFloat;
    int x_sampling = 1, y_sampling = 1;  // a subsampled channel holds one sample per x by y pixels
    float scale = 1.0f, offset = 0.0f;   // half and float samples: the pattern scaled, then offset
};

// An EXR image written with OpenEXR's C++ library: the channels hold a pattern of their own
// (negative, above 1, small; unsigned ints in their range), over a data window whose corner is
// (x, y).
struct ExrSpec {
    int width = 0, height = 0;
    std::vector<ExrChannel> channels;
    ExrCompression compression = kZip;
    int x = 0, y = 0;
    int tile_width = 0, tile_height = 0;  // tiled when not 0
    bool mipmaps = false;                 // tiled: every mipmap level, else one level
    bool decreasing_y = false;            // line order
    bool second_part = false;             // a multi-part file with another part after this one
    bool ripmaps = false;                 // tiled: every ripmap level (instead of mipmaps)
    bool deep_second_part = false;        // that other part holds deep scan lines
    bool other_part_first = false;        // the other part comes before this one
    bool random_y = false;                // tiled: line order RANDOM_Y (instead of decreasing_y's)
    bool round_up = false;                // tiled with levels: level sides rounded up, not down
    int display_dx = 0, display_dy = 0;   // the display window: the data window moved by these
};
void write_exr(const fs::path& path, const ExrSpec& spec);

// The channels R, G, B (and A) of one type, then `layers` float channels of render layers
// ("layer0.R", "layer0.G", "layer0.B", "layer1.R", ...).
std::vector<ExrChannel> rgba_channels(ExrType type, bool alpha, int layers = 0);

// A TIFF written with libtiff: 8, 16 (unsigned) or 32 (float) bits per sample, 1, 3 or 4 samples
// (grey, RGB, RGB and alpha), in strips of `rows_per_strip` rows or tiles of tile_side pixels.
struct TiffSpec {
    int width = 0, height = 0;
    int bits = 8;
    int samples = 3;
    std::uint32_t rows_per_strip = 8;
    int tile_side = 0;    // tiled when not 0 (a multiple of 16)
    int compression = 1;  // libtiff's numbers: 1 none, 5 LZW, 7 JPEG, 8 deflate
};
void write_tiff(const fs::path& path, const TiffSpec& spec);

// An image of random samples (depth CV_8U or CV_16U) written by OpenCV's encoder of the name's
// format, with its parameters.
void write_random_image(const fs::path& path, int width, int height, int depth, int channels,
                        const std::vector<int>& params = {});
// An 8-bit palette PNG of 256 colours, each index in turn, its rows unfiltered.
void write_palette_png(const fs::path& path, int width, int height);

// A TIFF compressed as JPEG by libtiff (its tables in JPEGTables, each strip or tile a JPEG
// datastream after them): 8-bit grey, RGB or YCbCr (given RGB, its chroma subsampled h x v) in
// strips or tiles; its strip 1 damaged when asked: its byte count halved, an end-of-image marker
// put in the middle of its data, or its middle third zeroed.
struct JpegTiffSpec {
    int width = 0, height = 0;
    int photometric = 6;  // libtiff's numbers: 1 grey, 2 RGB, 6 YCbCr
    int h_sampling = 2, v_sampling = 2;
    std::uint32_t rows_per_strip = 16;
    int tile_side = 0;  // tiled when not 0 (a multiple of 16)
    enum Damage { kUndamaged, kCut, kEndMarker, kZeroedThird } damage = kUndamaged;
};
void write_jpeg_tiff(const fs::path& path, const JpegTiffSpec& spec);
// A TIFF of one strip holding the JPEG datastream `jpeg` whole: photometric grey (1), RGB (2) or
// YCbCr (6, its subsampling stated 1x1).
void write_jpeg_datastream_tiff(const fs::path& path, const std::string& jpeg, int width, int height,
                                int photometric);
// A JPEG datastream written by libjpeg (jpeg_samples.cpp), grey, colour (stored as YCbCr, its
// chroma subsampled `chroma_sampling` x `chroma_sampling`, or as RGB) or CMYK (4 components), of
// the pattern or flat grey; Huffman- or arithmetic-coded; sequential, in libjpeg's standard
// progression, sending each coefficient band's every bit in a scan of its own, or each single
// coefficient's every bit in a scan of its own (704 scans a component, as jpegtran's scripts can).
struct JpegSpec {
    int width = 0, height = 0;
    int components = 3;
    bool rgb_stored = false;
    bool flat = false;
    bool arithmetic = false;
    enum Scans { kSequential, kStandardProgression, kEveryBit, kEveryBitOfEachCoefficient } scans = kSequential;
    int chroma_sampling = 2;
    int quality = 90;
    bool noise = false;  // random samples (at quality 100, every coefficient non-zero) for the pattern
};
std::string libjpeg_datastream(const JpegSpec& spec);
void write_libjpeg_file(const fs::path& path, const JpegSpec& spec);

// JPEG datastreams made byte by byte, for what libjpeg's writer never writes.
// A segment: 0xFF, `marker`, its length and `data`.
std::string jpeg_segment(char marker, const std::string& data);
// A scan of a progressive grey JPEG: its coefficients first to last, the bits it refines (Ah) and
// those it leaves for later (Al).
struct ProgressiveScan {
    int first, last, ah, al;
};
// A progressive grey JPEG datastream, width x height, of `scans`, each of which gives every
// block's coefficients as zeros (a DC scan a bit a block, an AC scan one run of ends of block for
// each 2^14 blocks: a few bytes), which libjpeg decodes over every block of the image.
// `before_each_scan` goes before every scan's header: a table of 256 AC codes (table_of_256_codes,
// whose code of 2^14 ends of block has 8 bits) or other segments.
std::string zero_progression(int width, int height, const std::vector<ProgressiveScan>& scans,
                             const std::string& before_each_scan = "");
// A Huffman table of 256 AC codes (255 of 8 bits, one of 9), the code of 2^14 ends of block first
// (all zeros): the largest table a scan may bring.
std::string table_of_256_codes();
// A conforming grey progression of 85 scans: the DC coefficients, each AC coefficient's upper
// bits in a scan of its own, their last bit in bands of three.
std::vector<ProgressiveScan> progression_of_85_scans();

// The pattern the written files hold: float samples of channel `c` at (x, y) (negative, above 1
// and small values, varying everywhere), and integers of every bit.
float pattern(int x, int y, int c);
std::uint32_t uint_pattern(int x, int y, int c);
// The sample an EXR holds at (x, y) of channel `c`'s own sampling, as a float (a half rounded).
float exr_sample(const ExrChannel& channel, int x, int y, int c);

// A named file and how to write it.
struct Sample {
    std::string name;
    std::function<void(const fs::path&)> write;
};

// Small legal files of every kind: EXR (half, float, uint; RGB, RGBA, one colour, grey, grey and
// alpha; luminance and chroma; scan lines and tiles, mipmaps and ripmaps; every compression; a data
// window away from the origin; decreasing lines; a second part, flat or deep; render layers), TIFF
// (8, 16, float; grey, RGB, RGBA; strips, one strip of 65536 rows, tiles; compressions, JPEG among
// them), PNG (8 and 16 bits; grey, grey and alpha, BGR, BGRA) and JPEG (baseline, progressive;
// arithmetic-coded sequential, progressive and sending every bit in a scan of its own, Huffman-coded
// too; an arithmetic-coded 8x8 grey picture some of whose scans hold no data).
std::vector<Sample> legal_samples();

// The legal files of the reader's limits at full size: a 1920x1080 TIFF in one strip of 65536
// rows, 3840x2160 EXRs of RGBA half in PIZ and of RGBA and 36 float layers in DWAB.
std::vector<Sample> large_legal_samples();

// Crafted files, named by what they do: an EXR whose multi-part scan-line part carries a tiles
// attribute over 900 (and 300) float channels 32768 wide (stating one chunk, as the C++ library
// counts them, or none, as the core library does); the same as a single-part file whose type says
// tiled (its version field does not), with its one 16-line ZIP chunk of zeros; 16 parts of 2^24
// chunks after a small one; two parts of 4096x4096 1x1 tiles; a small part followed by 16,777,000
// 1x1 tiles whose chunk table is zeros; 1024 DWAA chunks of 4096 half channels 1024 wide, each
// 256 MiB decoded; 1.3 million half channels on one pixel; 32768x4096 RGBA float with one bogus
// chunk; a 64-bit float TIFF of 8192x8192 whose strips are one; TIFFs whose tables of strips are
// short of the image, a palette TIFF without a colour map, a TIFF header pointing to no directory,
// 8-bit TIFFs of 1024 samples a pixel (2048x2048 in one strip whose data end after a row, 1x1 in a
// 1024x1024 tile, read), and of 8200 in a row 32768 wide; uncompressed TIFFs whose last strip, a
// strip or tile stored before another, or a strip of a plane states fewer bytes than its rows need; a progressive JPEG of nothing but
// 20,000 (and 60,000) empty DC scans, and one of 499 such scans declaring 11585x11585; a progressive
// grey JPEG of 4096x4096 whose 1000 (and 5000) AC scans each give every block anew (legal scans,
// 1000 times the work of the image's coefficients); arithmetic-coded progressive JPEGs of 10 DC
// scans with no data declaring 11585x11585, and of 1000 DC scans of one byte each over 4096x4096;
// JPEG inside TIFF: a YCbCr TIFF of 256x193 whose strip 1 is cut short, holds an end marker in its
// middle or has its middle third zeroed, and a grey TIFF of 8192x8192 whose one strip holds 90 AC
// scans; a JPEG with 6 stray bytes before its end marker (read); JPEG, EXR, TIFF and PNG files cut
// to half their length (a JPEG also with its end marker put back); palette PNGs whose indices run
// past the palette (or only the last of each row); an EXR stating compression 13 (past what this
// OpenEXR knows); PNGs
// 1 pixel wide and 4, 2048 or 32768 tall. With the text their refusal names (empty: read).
struct Crafted {
    Sample sample;
    std::string reason;
};
// How the crafted files are scaled (the fuzz targets' seeds cross smaller limits): their sides and
// counts of chunks, their channel count where it is what they are made of; the chunk tables a
// decoder would read are in the file (as a hole) unless they take more than max_table_bytes.
struct CraftedScale {
    double sides = 1.0;
    double channels = 1.0;
    std::uint64_t max_table_bytes = UINT64_MAX;
};
std::vector<Crafted> crafted_samples(const CraftedScale& scale = {});

// The frame a legal form reads to in the host: float RGBA, top row first (alpha 1 where the file
// has none), and how closely a reading must match it.
struct Twin {
    int width = 0, height = 0;
    std::vector<float> rgba;
    // Half and float forms match within 1e-3; integer forms exactly after the host's conversion
    // (v / 255, v / 65535): within a fraction of one 16-bit step.
    double tolerance = 1e-3;
};
inline constexpr double kIntegerTolerance = 0.25 / 65535.0;

// A legal form of a format: its file, its twin (the file's pixels in the plainest form, worked out
// from the values the writer was given, by each format's own definition, or where the format's
// decoding is lossy or reconstructs pixels, by its reference library's plain decoding of the file
// written at `path`), and for a legal form the host does not take, the text its refusal names.
struct Form {
    Sample sample;
    std::function<Twin(const fs::path& path)> twin;
    std::string refusal;  // empty: read
    // The format ("exr", "tiff", "png", "jpeg") and the value of each of its dimensions the form
    // has a choice in (a dimension the format fixes for the form's other values is left out).
    std::string format;
    std::map<std::string, std::string> dimensions;
};

// A dimension of a format's forms: the values the generator picks from, in the names it records.
struct FormDimension {
    std::string format, name;
    std::vector<std::string> values;
};
std::vector<FormDimension> form_dimensions();

// The legal forms as a table over each format's dimensions (form_dimensions), every value at least
// once and no two dimensions tied, in small pictures of odd sides: EXR channels (RGB, RGBA, Y, YA,
// layers, A alone subsampled 2x1, 1x2, 2x2, B alone 2x2, luminance and chroma at every sampling with
// alpha at none, 1x1, 2x2) x pixel type (half, float, uint, mixed) x compression x scan lines or
// tiles (one level, mipmaps, ripmaps, levels rounded down or up) x line order x data window at,
// off and before the origin x display window; TIFF sample type and depth (unsigned integers of
// every depth from 1 to 16 bits, and 32) x photometric (YCbCr too, in data units, in planes and in
// JPEG) x extra samples (alpha at every place) x planar configuration x strips, tiles (also tiles
// far larger than the picture: 5000x100 in 4096x4096, 1500x1500 in 2048x2048, 1000x1000 in
// 1040x1040) or one strip x compression x predictor x byte order x classic or BigTIFF x
// orientation x 8- or 16-bit colour maps (and the types the host refuses: signed 16-bit, 64-bit
// float); PNG colour type x depth x tRNS x interlace x 13x7, 1x1 or one row; JPEG grey, YCbCr,
// Adobe RGB, CMYK, YCCK x subsampling (4:4:4, 4:2:2, 4:2:0, 4:1:1, 4:4:0) x baseline,
// progressive, arithmetic x restart markers. Written with each format's reference library
// (OpenEXR, libtiff, libpng, libjpeg).
std::vector<Form> legal_forms();

// The forms of JPEG inside TIFF (jpeg_samples.cpp): YCbCr subsampled 2x2, 2x1 and 1x1, RGB and
// grey, in strips and in tiles partly past the picture, written by libtiff's JPEG compression;
// their twins libjpeg's plain decoding of each block's data after the tables (within 1/255).
std::vector<Form> jpeg_tiff_forms();

}  // namespace image_samples
