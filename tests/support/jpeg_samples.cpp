// JPEG datastreams written by libjpeg (of any coding and progression), and JPEG data inside TIFF
// files: written by libtiff's own JPEG compression, or a JPEG datastream put in a TIFF strip whole;
// the TIFF forms' twins decoded from each block's data by libjpeg's plain decoding.
#include <test_support/image_samples.h>

#include <tiffio.h>

#include <algorithm>
#include <cstdio>  // before jpeglib.h, which uses FILE
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

#include <jpeglib.h>

namespace image_samples {

namespace {

// libjpeg's errors as exceptions (its default handler ends the process); its warnings dropped.
struct JpegErrors {
    // info->err points at this manager, so a JpegErrors must outlive the libjpeg object it is
    // given to; both callers declare one in the same scope as that object.
    jpeg_error_mgr manager{};
    // Must run before jpeg_create_compress or jpeg_create_decompress, which report their own
    // failures through info->err.
    explicit JpegErrors(j_common_ptr info)
    {
        info->err = jpeg_std_error(&manager);
        // Replaces the default error_exit, so a libjpeg failure throws out of the jpeg_* call that
        // met it and reaches the caller.
        manager.error_exit = [](j_common_ptr failed) {
            char text[JMSG_LENGTH_MAX];
            failed->err->format_message(failed, text);
            throw std::runtime_error(std::string("libjpeg: ") + text);
        };
        // Takes every warning and trace message, whatever its level, and prints nothing.
        manager.emit_message = [](j_common_ptr, int) {
        };
    }
};

std::string file_bytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_bytes(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The samples of pixel (x, y) the JPEG TIFFs hold: smooth, with detail (so that JPEG keeps them
// close), every sample different.
unsigned char jpeg_sample(int x, int y, int s)
{
    // Worked example: pixel (4, 2) gives 4*3 + 2*5 + ((1^1)&7)*9 = 22 in sample 0 and 4*4 + 2*4 +
    // 0 = 24 in sample 1; the final & 255 wraps larger sums into a byte.
    return static_cast<unsigned char>((x * (3 + s) + y * (5 - s) + (((x / 3) ^ (y / 2)) & 7) * 9) & 255);
}

// Strip `index`'s place in a little-endian classic TIFF's StripByteCounts (libtiff writes them as
// LONGs, an array when there are more than one).
std::size_t strip_byte_count_at(const std::string& file, std::uint32_t index)
{
    // Reads `count` bytes at `at`, least significant first; file.at throws std::out_of_range on a
    // file too short for the header or directory.
    const auto read = [&](std::size_t at, int count) {
        std::uint32_t v = 0;
        for (int i = count - 1; i >= 0; --i)
            v = (v << 8) | static_cast<unsigned char>(file.at(at + std::size_t(i)));
        return v;
    };
    // A classic TIFF keeps its first directory's offset in bytes 4 to 7; only that first directory
    // is searched.
    const std::size_t ifd = read(4, 4);
    const std::uint32_t entries = read(ifd, 2);
    for (std::uint32_t e = 0; e < entries; ++e) {
        // Each directory entry is 12 bytes (tag, type, count, value or offset) after a 2-byte
        // count, so with the directory at 8 entry 3 starts at 8 + 2 + 36 = 46.
        const std::size_t entry = ifd + 2 + 12 * e;
        if (read(entry, 2) != TIFFTAG_STRIPBYTECOUNTS) continue;
        if (read(entry + 2, 2) != TIFF_LONG) throw std::runtime_error("strip byte counts not LONG");
        // A single count lies inline at entry + 8, whatever `index` is; several lie in an array at
        // the offset stored there, 4 bytes apiece.
        return read(entry + 4, 4) == 1 ? entry + 8 : read(entry + 8, 4) + 4 * index;
    }
    throw std::runtime_error("no strip byte counts");
}

}  // namespace

void write_jpeg_tiff(const fs::path& path, const JpegTiffSpec& spec)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) throw std::runtime_error("cannot write " + path.string());
    // Grey is stored as one sample per pixel; RGB and YCbCr are both fed as three.
    const int samples = spec.photometric == PHOTOMETRIC_MINISBLACK ? 1 : 3;
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, spec.width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, spec.height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, spec.photometric);
    TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 90);
    if (spec.photometric == PHOTOMETRIC_YCBCR) {
        TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, spec.h_sampling, spec.v_sampling);
        // The rows written below are RGB even for a YCbCr picture; libtiff's JPEG codec converts
        // and subsamples them.
        TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);  // given RGB, libjpeg converts
    }
    const auto row_of = [&](int x0, int count, int y) {
        std::vector<unsigned char> row(std::size_t(count) * std::size_t(samples));
        for (int x = 0; x < count; ++x)
            for (int s = 0; s < samples; ++s) row[std::size_t(x * samples + s)] = jpeg_sample(x0 + x, y, s);
        return row;
    };
    // Once a write fails, the && skips every later one, yet the file is still closed before the
    // error is thrown.
    bool written = true;
    if (spec.tile_side != 0) {
        TIFFSetField(tiff, TIFFTAG_TILEWIDTH, spec.tile_side);
        TIFFSetField(tiff, TIFFTAG_TILELENGTH, spec.tile_side);
        for (int ty = 0; ty < spec.height; ty += spec.tile_side)
            for (int tx = 0; tx < spec.width; tx += spec.tile_side) {
                // Past the picture: its last row and column repeated.
                std::vector<unsigned char> tile;
                // Worked example for 75x53 with tile side 32: tiles start at x 0, 32, 64 and y 0,
                // 32, and in the last tile column x 75 to 95 all repeat column 74.
                for (int y = ty; y < ty + spec.tile_side; ++y)
                    for (int x = tx; x < tx + spec.tile_side; ++x) {
                        const std::vector<unsigned char> pixel =
                            row_of(std::min(x, spec.width - 1), 1, std::min(y, spec.height - 1));
                        tile.insert(tile.end(), pixel.begin(), pixel.end());
                    }
                written = written &&
                          TIFFWriteTile(tiff, tile.data(), std::uint32_t(tx), std::uint32_t(ty), 0, 0) >= 0;
            }
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, spec.rows_per_strip);
        for (int y = 0; y < spec.height; ++y) {
            std::vector<unsigned char> row = row_of(0, spec.width, y);
            written = written && TIFFWriteScanline(tiff, row.data(), std::uint32_t(y), 0) >= 0;
        }
    }
    TIFFClose(tiff);
    if (!written) throw std::runtime_error("cannot write " + path.string());
    // Damage needs a strip or tile 1, so the picture must have at least two of them.
    if (spec.damage == JpegTiffSpec::kUndamaged) return;
    // Strip 1's data damaged where they lie (its byte count too when cut).
    TIFF* written_tiff = TIFFOpen(path.c_str(), "r");
    if (written_tiff == nullptr) throw std::runtime_error("cannot read " + path.string());
    const std::uint64_t offset = TIFFGetStrileOffset(written_tiff, 1),
                        count = TIFFGetStrileByteCount(written_tiff, 1);
    TIFFClose(written_tiff);
    std::string file = file_bytes(path);
    switch (spec.damage) {
        case JpegTiffSpec::kCut: {
            // strip_byte_count_at looks only for StripByteCounts, so a cut of a tiled file throws
            // there.
            const std::size_t at = strip_byte_count_at(file, 1);
            const auto half = static_cast<std::uint32_t>(count / 2);
            // Writes half the count back as a little-endian LONG, so a reader sees only the
            // strip's first half.
            for (int i = 0; i < 4; ++i) file[at + std::size_t(i)] = static_cast<char>(half >> (8 * i));
            break;
        }
        case JpegTiffSpec::kEndMarker:
            // Puts FF D9, JPEG's end-of-image marker, in the middle of strip 1's data.
            file[offset + count / 2] = '\xff';
            file[offset + count / 2 + 1] = '\xd9';
            break;
        default:
            // Zeroes the middle third: with a count of 900, bytes 300 to 599 of the strip become
            // zero.
            std::fill_n(file.begin() + std::ptrdiff_t(offset + count / 3), count / 3, '\0');
    }
    write_bytes(path, file);
}

void write_jpeg_datastream_tiff(const fs::path& path, const std::string& jpeg, int width, int height,
                                int photometric)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) throw std::runtime_error("cannot write " + path.string());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, photometric == PHOTOMETRIC_MINISBLACK ? 1 : 3);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
    // Declares 1x1 subsampling, so only a datastream without chroma subsampling matches the tags.
    if (photometric == PHOTOMETRIC_YCBCR) TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, 1, 1);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
    // The whole datastream goes into strip 0 raw; no JPEGTables are written, so jpeg_tiff_twin
    // decodes the strip on its own.
    const bool written =
        TIFFWriteRawStrip(tiff, 0, const_cast<char*>(jpeg.data()), tmsize_t(jpeg.size())) >= 0;
    TIFFClose(tiff);
    if (!written) throw std::runtime_error("cannot write " + path.string());
}

std::string libjpeg_datastream(const JpegSpec& spec)
{
    jpeg_compress_struct info{};
    const JpegErrors errors(reinterpret_cast<j_common_ptr>(&info));
    jpeg_create_compress(&info);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // jpeg_mem_dest allocates `out` and sets `size` when compression finishes; it is copied and
    // then freed with std::free below.
    jpeg_mem_dest(&info, &out, &size);
    info.image_width = JDIMENSION(spec.width);
    info.image_height = JDIMENSION(spec.height);
    info.input_components = spec.components;
    // One component is grey, four CMYK, any other count RGB.
    info.in_color_space = spec.components == 1 ? JCS_GRAYSCALE : spec.components == 4 ? JCS_CMYK : JCS_RGB;
    jpeg_set_defaults(&info);
    // jpeg_set_defaults chose the stored colour space (YCbCr for RGB); setting it to the input's
    // stores RGB or CMYK without transform.
    if (spec.rgb_stored) jpeg_set_colorspace(&info, info.in_color_space);
    if (info.jpeg_color_space == JCS_YCbCr)
        info.comp_info[0].h_samp_factor = info.comp_info[0].v_samp_factor = spec.chroma_sampling;
    // TRUE forces baseline-compatible quantisation tables.
    jpeg_set_quality(&info, spec.quality, TRUE);
    info.arith_code = spec.arithmetic ? TRUE : FALSE;
    // Every bit: each component's DC (together) and AC coefficients, their top bit (of 11) first,
    // then each lower bit in a refinement scan of its own.
    std::vector<jpeg_scan_info> every_bit;
    for (int bit = 10; bit >= 0; --bit) {
        // Fields: components in scan, their indexes (only the first count are used), Ss, Se, Ah,
        // Al; the first scan at bit 10 has Ah 0, each later one refines with Ah = bit + 1 and Al =
        // bit.
        jpeg_scan_info dc{spec.components, {0, 1, 2, 3}, 0, 0, bit == 10 ? 0 : bit + 1, bit};
        every_bit.push_back(dc);
        // Gives 11 * (1 + components) scans: 44 for three components.
        for (int c = 0; c < spec.components; ++c)
            every_bit.push_back({1, {c}, 1, 63, bit == 10 ? 0 : bit + 1, bit});
    }
    // Each coefficient's every bit: as above, each AC coefficient in a scan of its own.
    std::vector<jpeg_scan_info> each_coefficient;
    for (int bit = 10; bit >= 0; --bit) {
        each_coefficient.push_back({spec.components, {0, 1, 2, 3}, 0, 0, bit == 10 ? 0 : bit + 1, bit});
        for (int c = 0; c < spec.components; ++c)
            for (int k = 1; k < 64; ++k) each_coefficient.push_back({1, {c}, k, k, bit == 10 ? 0 : bit + 1, bit});
    }
    // The vectors stay in scope until jpeg_finish_compress, which reads them through scan_info.
    if (spec.scans == JpegSpec::kStandardProgression) jpeg_simple_progression(&info);
    if (spec.scans == JpegSpec::kEveryBitOfEachCoefficient) {
        info.scan_info = each_coefficient.data();
        info.num_scans = int(each_coefficient.size());
    }
    if (spec.scans == JpegSpec::kEveryBit) {
        info.scan_info = every_bit.data();
        info.num_scans = int(every_bit.size());
    }
    jpeg_start_compress(&info, TRUE);
    std::vector<unsigned char> row(std::size_t(spec.width) * std::size_t(spec.components));
    // Fixed seed 7, so the noise pixels are the same in every run; the cast keeps each draw's low
    // 8 bits.
    std::mt19937 random(7);
    for (int y = 0; y < spec.height; ++y) {
        for (int x = 0; x < spec.width; ++x)
            for (int s = 0; s < spec.components; ++s)
                row[std::size_t(x * spec.components + s)] = spec.flat    ? 128
                                                            : spec.noise ? static_cast<unsigned char>(random())
                                                                         : jpeg_sample(x, y, s);
        JSAMPROW rows[] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    // Copies the encoded bytes before `out` is freed.
    std::string bytes(reinterpret_cast<const char*>(out), size);
    std::free(out);
    jpeg_destroy_compress(&info);
    return bytes;
}

void write_libjpeg_file(const fs::path& path, const JpegSpec& spec)
{
    write_bytes(path, libjpeg_datastream(spec));
}

Twin jpeg_tiff_twin(const fs::path& path)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "r");
    if (tiff == nullptr) throw std::runtime_error("cannot read " + path.string());
    std::uint32_t width = 0, height = 0, block_width = 0, block_height = 0;
    std::uint16_t photometric = 0;
    TIFFGetField(tiff, TIFFTAG_IMAGEWIDTH, &width);
    TIFFGetField(tiff, TIFFTAG_IMAGELENGTH, &height);
    TIFFGetField(tiff, TIFFTAG_PHOTOMETRIC, &photometric);
    const bool tiled = TIFFIsTiled(tiff) != 0;
    if (tiled) {
        TIFFGetField(tiff, TIFFTAG_TILEWIDTH, &block_width);
        TIFFGetField(tiff, TIFFTAG_TILELENGTH, &block_height);
    } else {
        block_width = width;
        // RowsPerStrip defaults to a number above any height when absent, hence the clamp to the
        // picture.
        TIFFGetFieldDefaulted(tiff, TIFFTAG_ROWSPERSTRIP, &block_height);
        block_height = std::min(block_height, height);
    }
    // The tables, without their end-of-image marker, before each block's data without its start.
    std::string tables;
    std::uint32_t table_count = 0;
    const void* table_data = nullptr;
    // JPEGTables holds an abbreviated stream from its start-of-image to its end-of-image marker; 4
    // bytes or fewer are treated as none.
    if (TIFFGetField(tiff, TIFFTAG_JPEGTABLES, &table_count, &table_data) && table_count > 4)
        tables.assign(static_cast<const char*>(table_data), table_count - 2);
    // Every value starts at 1.0, so alpha stays 1 and only the three colour channels are
    // overwritten.
    Twin twin{int(width), int(height), std::vector<float>(std::size_t(width) * height * 4, 1.0f),
              1.0 / 255.0};
    const std::uint32_t blocks = tiled ? TIFFNumberOfTiles(tiff) : TIFFNumberOfStrips(tiff);
    // Strips are as wide as the picture, so there `across` is 1 and strip b starts at row b * rows
    // per strip.
    const std::uint32_t across = (width + block_width - 1) / block_width;
    for (std::uint32_t b = 0; b < blocks; ++b) {
        std::string data(
            std::size_t(tiled ? TIFFGetStrileByteCount(tiff, b) : TIFFGetStrileByteCount(tiff, b)), '\0');
        const tmsize_t read = tiled ? TIFFReadRawTile(tiff, b, data.data(), tmsize_t(data.size()))
                                    : TIFFReadRawStrip(tiff, b, data.data(), tmsize_t(data.size()));
        // Any short read fails the twin instead of decoding a partial block.
        if (read != tmsize_t(data.size())) throw std::runtime_error("cannot read " + path.string());
        const std::string stream = tables.empty() ? data : tables + data.substr(2);
        jpeg_decompress_struct info{};
        const JpegErrors errors(reinterpret_cast<j_common_ptr>(&info));
        jpeg_create_decompress(&info);
        jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(stream.data()), stream.size());
        jpeg_read_header(&info, TRUE);
        // YCbCr TIFFs are decoded with a forced YCbCr-to-RGB conversion; RGB and grey are read
        // with no colour conversion.
        if (photometric == PHOTOMETRIC_YCBCR) {
            info.jpeg_color_space = JCS_YCbCr;
            info.out_color_space = JCS_RGB;
        } else {
            info.jpeg_color_space = info.out_color_space = info.num_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
        }
        jpeg_start_decompress(&info);
        const int components = info.output_components;
        std::vector<unsigned char> row(std::size_t(info.output_width) * std::size_t(components));
        // Worked example for 75 wide with tiles of 32: `across` is 3, so tile 4 sits at left 32,
        // top 32.
        const std::uint32_t left = (b % across) * block_width, top = (b / across) * block_height;
        for (std::uint32_t y = 0; y < info.output_height; ++y) {
            JSAMPROW rows[] = {row.data()};
            jpeg_read_scanlines(&info, rows, 1);
            for (std::uint32_t x = 0; x < info.output_width; ++x) {
                // Drops the parts of edge tiles and of a last strip that lie past the picture.
                if (top + y >= height || left + x >= width) continue;
                float* out = &twin.rgba[(std::size_t(top + y) * width + left + x) * 4];
                for (int c = 0; c < 3; ++c)
                    out[c] = float(row[std::size_t(x) * std::size_t(components) +
                                       std::size_t(components == 1 ? 0 : c)]) /
                             255.0f;
            }
        }
        jpeg_finish_decompress(&info);
        jpeg_destroy_decompress(&info);
    }
    TIFFClose(tiff);
    return twin;
}

std::vector<Form> jpeg_tiff_forms()
{
    std::vector<Form> forms;
    const auto add = [&](const std::string& name, const JpegTiffSpec& spec) {
        forms.push_back({{name,
                          [spec](const fs::path& path) {
                              write_jpeg_tiff(path, spec);
                          }},
                         [](const fs::path& path) { return jpeg_tiff_twin(path); },
                         ""});
    };
    // YCbCr subsampled 2x2, 2x1 and 1x1; RGB; grey: in strips (the last one short) and in tiles
    // (the right and bottom ones partly past the picture).
    const struct {
        const char* name;
        int photometric, h, v;
    } kinds[] = {{"ycbcr-2x2", PHOTOMETRIC_YCBCR, 2, 2},
                 {"ycbcr-2x1", PHOTOMETRIC_YCBCR, 2, 1},
                 {"ycbcr-1x1", PHOTOMETRIC_YCBCR, 1, 1},
                 {"rgb", PHOTOMETRIC_RGB, 1, 1},
                 {"grey", PHOTOMETRIC_MINISBLACK, 1, 1}};
    for (const auto& kind : kinds) {
        // A 75x53 picture: 32-pixel tiles make 3 by 2 of them, partly past its right and bottom
        // edges.
        JpegTiffSpec spec{75, 53, kind.photometric, kind.h, kind.v};
        add(std::string("jpeg-tiff-") + kind.name + "-strips.tif", spec);
        spec.tile_side = 32;
        add(std::string("jpeg-tiff-") + kind.name + "-tiles.tif", spec);
    }
    // Five kinds, each in strips and in tiles: ten forms.
    return forms;
}

}  // namespace image_samples
