// Image files: float round trips, orientation (files top row first, images bottom row first),
// channel expansion and the refusals, among them files whose header declares a size (or tiles or
// strips) beyond what the host reads, refused from the header alone with the reason (the files
// here hold nothing to decode), and what is not a regular file; a write that fails keeps the
// older file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <test_support/child_process.h>
#include <test_support/file_size_limit.h>
#include <test_support/file_text.h>
#include <test_support/temp_folder.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <tuple>
#include <vector>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <ofxhost/errors.h>
#include <ofxhost/image.h>

namespace {

namespace fs = std::filesystem;
using ofxhost::Image;

class ImageIoTest : public testing::Test {
protected:
    // Writes the file and returns the text of read_image's refusal of it (empty when it was read).
    std::string refusal(const char* name, const std::string& content) const
    {
        std::ofstream(folder_ / name, std::ios::binary) << content;
        try {
            ofxhost::read_image(folder_ / name);
        } catch (const ofxhost::HostError& e) {
            return e.what();
        }
        ADD_FAILURE() << name << " was read";
        return {};
    }
    const test_support::temp_folder temp_folder_{"ofxhost-image-io"};
    const fs::path& folder_ = temp_folder_.path();
};

Image sample()
{
    Image image(5, 3);
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x) {
            float* p = image.pixel(x, y);
            p[0] = 0.1f * float(x);
            p[1] = 0.25f * float(y);
            p[2] = 0.75f;
            p[3] = 0.5f;
        }
    return image;
}

TEST_F(ImageIoTest, FloatFilesRoundTripExactly)
{
    const Image image = sample();
    for (const char* name : {"a.exr", "a.tif", "a.TIFF"}) {
        ofxhost::write_image(folder_ / name, image);
        const Image back = ofxhost::read_image(folder_ / name);
        EXPECT_EQ(back.width, 5) << name;
        EXPECT_EQ(back.height, 3) << name;
        EXPECT_EQ(back.rgba, image.rgba) << name;
    }
}

TEST_F(ImageIoTest, PngKeepsSixteenBitsAndClamps)
{
    Image image = sample();
    image.pixel(0, 0)[0] = 1.5f;
    image.pixel(1, 0)[0] = -0.5f;
    ofxhost::write_image(folder_ / "a.png", image);
    const Image back = ofxhost::read_image(folder_ / "a.png");
    EXPECT_FLOAT_EQ(back.pixel(0, 0)[0], 1.0f);
    EXPECT_FLOAT_EQ(back.pixel(1, 0)[0], 0.0f);
    EXPECT_NEAR(back.pixel(2, 1)[1], 0.25f, 1.0 / 65535);
}

TEST_F(ImageIoTest, FileRowsRunTopDownAndChannelsAreExpanded)
{
    // An 8-bit grey file, 1 wide and 2 high: top row 255, bottom row 0.
    cv::Mat grey(2, 1, CV_8UC1);
    grey.at<unsigned char>(0, 0) = 255;
    grey.at<unsigned char>(1, 0) = 0;
    ASSERT_TRUE(cv::imwrite((folder_ / "grey.png").string(), grey));
    const Image image = ofxhost::read_image(folder_ / "grey.png");
    EXPECT_EQ(image.pixel(0, 0)[0], 0.0f);  // the bottom row comes first
    EXPECT_EQ(image.pixel(0, 1)[2], 1.0f);
    EXPECT_EQ(image.pixel(0, 1)[3], 1.0f);  // no alpha: opaque
    // A BGR file becomes RGB.
    cv::Mat colour(1, 1, CV_8UC3, cv::Scalar(255, 0, 0));
    ASSERT_TRUE(cv::imwrite((folder_ / "blue.png").string(), colour));
    const Image blue = ofxhost::read_image(folder_ / "blue.png");
    EXPECT_EQ(blue.pixel(0, 0)[0], 0.0f);
    EXPECT_EQ(blue.pixel(0, 0)[2], 1.0f);
}

TEST_F(ImageIoTest, RefusesWhatItCannotReadOrWrite)
{
    EXPECT_THROW(ofxhost::read_image(folder_ / "missing.exr"), ofxhost::HostError);
    EXPECT_THROW(ofxhost::write_image(folder_ / "a.jpg", sample()), ofxhost::HostError);
    EXPECT_THROW(ofxhost::write_image(folder_ / "no-folder" / "a.exr", sample()), ofxhost::HostError);
    EXPECT_THROW(Image(0, 4), ofxhost::HostError);
    EXPECT_THROW(Image(4, Image::kMaxSide + 1), ofxhost::HostError);
    EXPECT_THROW(Image(Image::kMaxSide, Image::kMaxSide), ofxhost::HostError);  // too many pixels
}

// An image file is replaced only once its successor is whole: a write that fails (the disk fills
// up at its start, its middle or its last byte, here through a file size limit; an image with no
// pixels) keeps the older file's bytes and leaves no other file behind; one that succeeds
// replaces the older file and keeps its mode.
TEST_F(ImageIoTest, AFailedWriteKeepsTheOlderFile)
{
    for (const char* name : {"a.exr", "a.tif", "a.png"}) {
        const fs::path whole = folder_ / name;
        const fs::path dir = folder_ / fs::path(name).extension().string().substr(1);
        const fs::path target = dir / name;
        fs::create_directory(dir);
        ofxhost::write_image(whole, sample());
        const std::string expected = test_support::read_text(whole);
        test_support::write_text(target, "older");
        ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
        const auto fails = [&](const std::string& why, const std::string& reason, auto&& write) {
            try {
                write();
                ADD_FAILURE() << name << " was written " << why;
            } catch (const ofxhost::HostError& e) {
                EXPECT_EQ(std::string(e.what()), "cannot write image " + target.string() + ": " + reason);
            }
            EXPECT_EQ(test_support::read_text(target), "older") << name << " " << why;
            EXPECT_EQ(test_support::folder_entries(dir), std::vector<std::string>{name})
                << name << " " << why;
        };
        for (const std::size_t limit : {std::size_t{0}, expected.size() / 2, expected.size() - 1}) {
            fails("up to " + std::to_string(limit) + " of " + std::to_string(expected.size()) + " bytes",
                  "File too large (beyond the writing process's file-size limit, ulimit -f, or the file "
                  "system's largest file)",
                  [&] {
                      const test_support::file_size_limit full_disk(limit);
                      ofxhost::write_image(target, sample());
                  });
        }
        fails("with no pixels", "the encoder could not encode it",
              [&] { ofxhost::write_image(target, Image()); });

        ofxhost::write_image(target, sample());
        EXPECT_EQ(test_support::read_text(target), expected) << name;
        EXPECT_EQ(fs::status(target).permissions(), fs::perms(0640)) << name;
        EXPECT_EQ(test_support::folder_entries(dir), std::vector<std::string>{name});
    }
}

// Bytes of an integer, least significant first or, with big_endian, most significant first.
std::string bytes(std::uint64_t value, int count, bool big_endian = false)
{
    std::string out(static_cast<std::size_t>(count), '\0');
    for (int i = 0; i < count; ++i)
        out[static_cast<std::size_t>(big_endian ? count - 1 - i : i)] = static_cast<char>(value >> (8 * i));
    return out;
}

// A JPEG's start, its frame header (baseline, one grey component) and its scan header: what
// libjpeg reads of the header.
std::string jpeg_header(std::uint16_t width, std::uint16_t height)
{
    return std::string("\xff\xd8\xff\xc0\x00\x0b\x08", 7) + bytes(height, 2, true) + bytes(width, 2, true) +
           std::string("\x01\x01\x11\x00\xff\xda\x00\x08\x01\x01\x00\x00\x3f\x00", 14);
}

std::string png_header(std::uint32_t width, std::uint32_t height)
{
    return std::string("\x89PNG\r\n\x1a\n", 8) + bytes(13, 4, true) + "IHDR" + bytes(width, 4, true) +
           bytes(height, 4, true) + std::string("\x08\x06\0\0\0", 5) + bytes(0, 4);
}

// One directory entry of a TIFF file: its tag, field type (3 SHORT, 4 LONG, 16 LONG8), value and
// number of values (the value stands for all).
struct TiffEntry {
    int tag;
    int type;
    std::uint64_t value;
    std::uint64_t count = 1;
};
constexpr int kWidth = 256, kLength = 257, kShort = 3, kLong = 4, kLong8 = 16;
constexpr int kBitsPerSample = 258, kCompression = 259, kPhotometric = 262, kStripOffsets = 273,
              kSamplesPerPixel = 277, kRowsPerStrip = 278, kStripByteCounts = 279, kTileWidth = 322,
              kTileLength = 323, kTileOffsets = 324, kTileByteCounts = 325;
// An entry value that stands for the offset of the pixel data given to tiff_file.
constexpr std::uint64_t kDataOffset = ~std::uint64_t{0};

// The entries with an offset and a byte count of the (first) strip, or tile, added when absent:
// libtiff reads no directory without them.
std::vector<TiffEntry> with_offsets(std::vector<TiffEntry> entries, int offset_type = kLong)
{
    bool tiled = false, offsets = false;
    for (const TiffEntry& e : entries) {
        tiled = tiled || e.tag == kTileWidth || e.tag == kTileLength;
        offsets = offsets || e.tag == kStripOffsets || e.tag == kTileOffsets;
    }
    if (!offsets) {
        entries.push_back({tiled ? kTileOffsets : kStripOffsets, offset_type, kDataOffset});
        entries.push_back({tiled ? kTileByteCounts : kStripByteCounts, offset_type, 1});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
    return entries;
}

// A classic TIFF whose first directory holds the entries (with_offsets), each value left-aligned
// in its field or, a LONG8, after the directory at the offset its field holds; then the pixel data
// (one byte when none is given).
std::string tiff_file(bool big_endian, const std::vector<TiffEntry>& given, std::string data = {})
{
    const std::vector<TiffEntry> entries = with_offsets(given);
    if (data.empty()) data = std::string(1, '\0');
    const std::size_t directory_end = 8 + 2 + 12 * entries.size() + 4;
    std::size_t long_values = 0;
    for (const TiffEntry& e : entries) long_values += e.type == kLong8 ? 8 : 0;
    std::string out = std::string(big_endian ? "MM" : "II") + bytes(42, 2, big_endian) +
                      bytes(8, 4, big_endian) + bytes(entries.size(), 2, big_endian);
    std::string after;
    for (const TiffEntry& e : entries) {
        const std::uint64_t value = e.value == kDataOffset ? directory_end + long_values : e.value;
        out += bytes(e.tag, 2, big_endian) + bytes(e.type, 2, big_endian) + bytes(e.count, 4, big_endian);
        if (e.type == kLong8) {
            out += bytes(directory_end + after.size(), 4, big_endian);
            after += bytes(value, 8, big_endian);
        } else {
            const int value_bytes = e.type == kShort ? 2 : 4;
            out += bytes(value, value_bytes, big_endian) + std::string(4 - value_bytes, '\0');
        }
    }
    return out + bytes(0, 4, big_endian) + after + data;
}

// A TIFF whose first directory holds the width as a LONG and the height as a SHORT.
std::string tiff_header(bool big_endian, std::uint32_t width, std::uint16_t height)
{
    return tiff_file(big_endian, {{kWidth, kLong, width}, {kLength, kShort, height}});
}

// A little-endian BigTIFF whose first directory holds the entries (with_offsets), each in an
// 8-byte value field, then a byte of pixel data.
std::string big_tiff_file(const std::vector<TiffEntry>& given)
{
    const std::vector<TiffEntry> entries = with_offsets(given, kLong8);
    const std::size_t directory_end = 16 + 8 + 20 * entries.size() + 8;
    std::string out = std::string("II") + bytes(43, 2) + bytes(8, 2) + bytes(0, 2) + bytes(16, 8) +
                      bytes(entries.size(), 8);
    for (const TiffEntry& e : entries)
        out += bytes(e.tag, 2) + bytes(e.type, 2) + bytes(e.count, 8) +
               bytes(e.value == kDataOffset ? directory_end : e.value, 8);
    return out + bytes(0, 8) + '\0';
}

std::string big_tiff_header(std::uint64_t width, std::uint64_t height)
{
    return big_tiff_file({{kWidth, kLong8, width}, {kLength, kLong8, height}});
}

// An OpenEXR data window attribute: xMin, yMin, xMax, yMax, the maxima inclusive.
std::string data_window(std::int32_t x_min, std::int32_t y_min, std::int32_t x_max, std::int32_t y_max)
{
    const auto coordinate = [](std::int32_t v) {
        return bytes(static_cast<std::uint32_t>(v), 4);
    };
    return std::string("dataWindow\0box2i\0", 17) + bytes(16, 4) + coordinate(x_min) + coordinate(y_min) +
           coordinate(x_max) + coordinate(y_max);
}

// OpenEXR compressions, by the number of scan lines in their chunks.
constexpr int kNoCompression = 0, kZip = 3, kDwab = 9;

// One part's OpenEXR header: a compression attribute, the given attributes, then those OpenEXR
// requires that they lack (one float channel R, the display window, line order, pixel aspect
// ratio, screen window; in a multi-part file the part's name, type and one chunk).
std::string exr_part(const std::string& attributes, int compression, bool multi_part);

// A single-part OpenEXR file of one header (exr_part); `flags` are the version field's (0x200
// tiled, 0x1000 multi-part: its header is then the first of several, their end not yet written).
// No chunk table follows: a file whose header is read is refused by the decoder.
std::string exr_file(const std::string& attributes, int compression = kZip, std::uint32_t flags = 0)
{
    return std::string("\x76\x2f\x31\x01", 4) + bytes(2 | flags, 4) +
           exr_part(attributes, compression, (flags & 0x1000) != 0);
}

// One OpenEXR attribute: its name, type name, the value's size and the value.
std::string exr_attribute(const std::string& name, const std::string& type, const std::string& value)
{
    return name + '\0' + type + '\0' + bytes(value.size(), 4) + value;
}

// An OpenEXR channel: its name, pixel type (0 unsigned int, 1 half, 2 float) and x and y sampling.
struct ExrChannel {
    std::string name;
    int type = 2;
    int x_sampling = 1, y_sampling = 1;
};

std::string exr_channels(const std::vector<ExrChannel>& channels)
{
    std::string value;
    for (const ExrChannel& c : channels)
        value += c.name + '\0' + bytes(c.type, 4) + std::string(4, '\0') + bytes(c.x_sampling, 4) +
                 bytes(c.y_sampling, 4);
    return exr_attribute("channels", "chlist", value + '\0');
}

std::string exr_part(const std::string& attributes, int compression, bool multi_part)
{
    const auto lacks = [&](const char* name) {
        return attributes.find(std::string(name) + '\0') == std::string::npos;
    };
    std::string header = std::string("compression\0compression\0", 24) + bytes(1, 4) +
                         static_cast<char>(compression) + attributes;
    if (lacks("channels")) header += exr_channels({{"R"}});
    header += std::string("displayWindow\0box2i\0", 20) + bytes(16, 4) + bytes(0, 8) + bytes(7, 4) +
              bytes(7, 4) + exr_attribute("lineOrder", "lineOrder", std::string(1, '\0')) +
              exr_attribute("pixelAspectRatio", "float", bytes(0x3f800000, 4)) +
              exr_attribute("screenWindowCenter", "v2f", bytes(0, 8)) +
              exr_attribute("screenWindowWidth", "float", bytes(0x3f800000, 4));
    if (multi_part) {
        if (lacks("chunkCount")) header += exr_attribute("chunkCount", "int", bytes(1, 4));
        header += exr_attribute("name", "string", "part" + std::to_string(attributes.size())) +
                  exr_attribute("type", "string", lacks("tiles") ? "scanlineimage" : "tiledimage");
    }
    return header + '\0';
}

// `count` channels of one pixel type and sampling, named C00000, C00001, ...
std::vector<ExrChannel> many_channels(int count, int type = 2, int x_sampling = 1)
{
    std::vector<ExrChannel> channels;
    for (int i = 0; i < count; ++i) {
        std::string name = std::to_string(i);
        channels.push_back(
            {"C" + std::string(5 - std::min<std::size_t>(5, name.size()), '0') + name, type, x_sampling, 1});
    }
    return channels;
}

// An OpenEXR tile description attribute: the tiles' width and height, one level.
// `levels` is the level and rounding modes' byte (0 one level, 1 mipmaps, 2 ripmaps).
std::string exr_tiles(std::uint32_t width, std::uint32_t height, char levels = 0)
{
    return std::string("tiles\0tiledesc\0", 15) + bytes(9, 4) + bytes(width, 4) + bytes(height, 4) + levels;
}

std::string exr_header(std::int32_t x_min, std::int32_t y_min, std::int32_t x_max, std::int32_t y_max)
{
    return exr_file(data_window(x_min, y_min, x_max, y_max));
}

// The CRC of a PNG chunk's type and data.
std::uint32_t png_crc(const std::string& type_and_data)
{
    std::uint32_t crc = 0xffffffffu;
    for (const unsigned char c : type_and_data) {
        crc ^= c;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

TEST_F(ImageIoTest, RefusesAnOversizedImageFromItsHeaderAlone)
{
    struct Case {
        const char* name;
        std::string content;
        const char* declared;  // the size the refusal names
    };
    const std::vector<Case> cases = {
        {"huge.png", png_header(30000, 30000), "30000x30000"},
        {"wide.png", png_header(Image::kMaxSide + 1, 1), "32769x1"},
        {"little.tif", tiff_header(false, 40000, 8), "40000x8"},
        {"wide.jpg", jpeg_header(40000, 8), "40000x8"},
        {"big-endian.tif", tiff_header(true, 20000, 20000), "20000x20000"},
        {"huge.exr", exr_header(-10, 0, 29989, 29999), "30000x30000"},
        // A classic TIFF's LONG8 lies at the offset its field holds, where decoders read it.
        {"offset-height.tif", tiff_file(false, {{kWidth, kShort, 8}, {kLength, kLong8, 40000}}), "8x40000"},
    };
    for (const Case& c : cases) {
        const std::string text = refusal(c.name, c.content);
        EXPECT_NE(text.find(std::string(" is ") + c.declared + ","), std::string::npos)
            << c.name << ": " << text;
    }
}

// Refused from the header, before anything is decoded, with the reason: the decoder's own (libtiff's,
// OpenEXR's) where it reads none. A header that states a size twice is refused by OpenEXR; libtiff
// takes one of the two, for the check as for the decode (these files hold no pixels for it: libtiff
// warns that their strips' sizes are bogus, which the reader refuses as damaged data).
TEST_F(ImageIoTest, RefusesFilesWithoutAReadableHeader)
{
    struct Case {
        const char* name;
        std::string content;
        const char* reason;
    };
    const std::vector<Case> cases = {
        {"cut.png", png_header(4, 4).substr(0, 20), "its PNG header is cut short"},
        {"no-header-chunk.png",
         std::string("\x89PNG\r\n\x1a\n", 8) + bytes(13, 4, true) + "IDAT" + bytes(8, 8),
         "its first PNG chunk is not IHDR"},
        {"no-directory.tif", tiff_header(false, 4, 4).substr(0, 12), "Can not read TIFF directory"},
        {"far-directory.tif", "II" + bytes(42, 2) + bytes(4000, 4), "Can not read TIFF directory count"},
        {"version.tif", "MM" + bytes(41, 2, true) + bytes(8, 4, true), "bad version number 41"},
        {"no-window.exr", std::string("\x76\x2f\x31\x01", 4) + bytes(2, 4) + '\0',
         "reading its EXR headers failed"},
        {"picture.bmp", "BM" + std::string(60, '\0'), "it is not an EXR, TIFF, PNG or JPEG file"},
        {"tiny.png", "\x89PNG", "it is too short to be an EXR, TIFF, PNG or JPEG file"},
        {"width-twice.tif",
         tiff_file(false, {{kWidth, kLong, 30000}, {kWidth, kShort, 8}, {kLength, kShort, 8}}),
         "libtiff found its TIFF data damaged"},
        {"height-twice.tif",
         tiff_file(true, {{kWidth, kShort, 8}, {kLength, kLong, 8}, {kLength, kLong, 30000}}),
         "libtiff found its TIFF data damaged"},
        {"height-twice-big.tif",
         big_tiff_file({{kWidth, kLong8, 8}, {kLength, kLong8, 30000}, {kLength, kLong8, 8}}),
         "libtiff found its TIFF data damaged"},
        {"tile-twice.tif",
         tiff_file(
             false,
             {{kWidth, kShort, 8}, {kLength, kShort, 8}, {kTileWidth, kShort, 16}, {kTileWidth, kShort, 16}}),
         "Cannot handle zero number of tiles"},
        {"no-height.tif", tiff_file(false, {{kWidth, kShort, 8}}),
         "libtiff could not read its first TIFF directory"},
        {"byte-width.tif", tiff_file(false, {{kWidth, 1, 8}, {kLength, kShort, 8}}),
         "libtiff found its TIFF data damaged"},
        {"two-widths.tif", tiff_file(false, {{kWidth, kShort, 8, 2}, {kLength, kShort, 8}}),
         "Incorrect count for \"ImageWidth\""},
        {"big.tif", big_tiff_header(1, 5000000000ULL), "Incorrect value for \"ImageLength\""},
        {"window-twice.exr", exr_file(data_window(0, 0, 7, 7) + data_window(0, 0, 29999, 29999)),
         "Duplicate copy of required attribute 'dataWindow'"},
        {"inverted.exr", exr_header(5, 5, 0, 9),
         "reading its EXR headers failed: Invalid data window (5, 5 - 0, 9)"},
        {"window-type.exr",
         exr_file(std::string("dataWindow\0box2f\0", 17) + bytes(16, 4) + std::string(16, '\0')),
         "reading its EXR headers failed"},
        {"tiles-twice.exr", exr_file(data_window(0, 0, 7, 7) + exr_tiles(16, 16) + exr_tiles(16, 16)),
         "reading its EXR headers failed"},
        {"cut.exr", exr_header(0, 0, 7, 7).substr(0, 56), "reading its EXR headers failed"},
    };
    for (const Case& c : cases) {
        const std::string text = refusal(c.name, c.content);
        EXPECT_EQ(text.rfind("cannot read image " + (folder_ / c.name).string() + ": ", 0), 0u) << text;
        EXPECT_NE(text.find(c.reason), std::string::npos) << c.name << ": " << text;
    }
}

// A decoder reads a tile whole, so tiles are refused where they hold more than the image needs,
// before anything is decoded (an EXR tile by the bytes of its channels). Tiles of a usual fixed
// size on a small image, tiles within the frame's bytes a tile may take (1024x1040) and one tile
// covering the image pass the check, and so does a strip naming more rows than the image has, as
// libtiff counts a strip's rows within the image's (they are then refused as these files hold no
// pixels: a tile short of its rows, or strips whose sizes libtiff warns are bogus). libtiff's own
// refusals name its reason.
TEST_F(ImageIoTest, RefusesTilesAndStripsLargerThanTheImageNeeds)
{
    const auto eight_by_eight = [](std::vector<TiffEntry> more) {
        more.insert(more.begin(), {{kWidth, kShort, 8}, {kLength, kShort, 8}});
        return more;
    };
    const char* const short_tile = "its TIFF tile 0 holds 1 bytes where its rows need";
    const char* const damaged = "libtiff found its TIFF data damaged: Bogus \"StripByteCounts\"";
    const std::vector<std::tuple<const char*, std::string, const char*>> cases = {
        {"tile.tif",
         tiff_file(false, eight_by_eight({{kTileWidth, kShort, 16384}, {kTileLength, kShort, 16000}})),
         "its TIFF tiles are 16384x16000 pixels, more than its 8x8 image needs"},
        {"tile-big-endian.tif",
         tiff_file(true, eight_by_eight({{kTileWidth, kLong, 1024}, {kTileLength, kLong, 1040}})),
         short_tile},
        {"tile-width-only.tif", tiff_file(false, eight_by_eight({{kTileWidth, kLong, 1u << 20}})),
         "Cannot handle zero number of tiles"},
        {"tile-big.tif",
         big_tiff_file(eight_by_eight({{kTileWidth, kLong8, 16384}, {kTileLength, kLong8, 1ULL << 40}})),
         "Incorrect value for \"TileLength\""},
        {"tiles.exr", exr_file(data_window(0, 0, 7, 7) + exr_tiles(16384, 16000), kZip, 0x200),
         "its EXR part 0 needs 1048576000 bytes for a chunk of its channels"},
        // The reader assembles a row of tiles as wide as the image.
        {"tall-tiles.exr", exr_file(data_window(0, 0, 32767, 0) + exr_tiles(1, 1u << 20), kZip, 0x200),
         "its EXR part 0 needs 549755813888 bytes"},
        {"strip.tif", tiff_file(false, eight_by_eight({{kRowsPerStrip, kLong, 1u << 24}})), damaged},
        {"wide-strip.tif",
         tiff_file(false, {{kWidth, kShort, 32768}, {kLength, kShort, 1}, {kRowsPerStrip, kShort, 32767}}),
         damaged},
        {"tile-256.tif",
         tiff_file(false, eight_by_eight({{kTileWidth, kShort, 256}, {kTileLength, kShort, 256}})), short_tile},
        {"tile-1024.tif",
         tiff_file(false, eight_by_eight({{kTileWidth, kShort, 1024}, {kTileLength, kShort, 1024}})),
         short_tile},
        {"one-tile.tif",
         tiff_file(false, {{kWidth, kShort, 1000},
                           {kLength, kShort, 1100},
                           {kTileWidth, kShort, 1008},
                           {kTileLength, kShort, 1104}}),
         short_tile},
        {"rows.tif", tiff_file(false, eight_by_eight({{kRowsPerStrip, kLong, 8192}})), damaged},
        {"whole-strip.tif", tiff_file(false, eight_by_eight({{kRowsPerStrip, kLong, 0xffffffffu}})), damaged},
        {"tiles-64.exr", exr_file(data_window(0, 0, 7, 7) + exr_tiles(64, 64), kZip, 0x200),
         "OpenEXR could not read it"},
    };
    for (const auto& [name, content, reason] : cases) {
        const std::string text = refusal(name, content);
        EXPECT_NE(text.find(reason), std::string::npos) << name << ": " << text;
    }
}

// An OpenEXR decoder reads every channel of a chunk at once, whichever it keeps, every part's chunk
// table and every attribute's value: headers whose channels, chunks or attributes need more bytes
// than the host allows are refused from the header, with OpenEXR's reason where it reads none.
// Those allowed pass on to the channels the image is made of (these have none of R, G, B or Y).
TEST_F(ImageIoTest, RefusesExrHeadersThatNeedTooManyBytes)
{
    const std::string widest = data_window(0, 0, 32767, 15);
    const std::string opaque_1_5_gb = std::string("comment\0opaque\0", 15) + bytes(1610612736, 4);
    // A multi-part file: a small first part, then the given second part, then the empty header.
    const auto two_parts = [](const std::string& second) {
        return exr_file(exr_channels({{"R"}}) + data_window(0, 0, 7, 7), kZip, 0x1000) +
               exr_part(second, kZip, true) + '\0';
    };
    const char* const past_the_checks = "its EXR image has no R, G, B, Y or Z channel";
    const std::vector<std::tuple<const char*, std::string, const char*>> cases = {
        {"channels-1000.exr", exr_file(exr_channels(many_channels(1000)) + widest),
         "its EXR part 0 needs 2097152000 bytes for a chunk of its channels, more than the 268435456 a "
         "chunk may need"},
        {"channels-300.exr", exr_file(exr_channels(many_channels(300)) + widest),
         "its EXR part 0 needs 629145600 bytes for a chunk of its channels"},
        {"dwab-9.exr", exr_file(exr_channels(many_channels(9)) + widest, kDwab),
         "its EXR part 0 needs 301989888 bytes for a chunk of its channels"},
        {"sampled-2.exr", exr_file(exr_channels(many_channels(300, 2, 2)) + widest),
         "its EXR part 0 needs 314572800 bytes"},
        {"tile-channels.exr",
         exr_file(exr_channels(many_channels(70)) + data_window(0, 0, 2047, 2047) + exr_tiles(1024, 1024),
                  kZip, 0x200),
         "its EXR part 0 needs 293601280 bytes for a chunk of its channels"},
        {"second-part-channels.exr", two_parts(exr_channels(many_channels(300)) + widest),
         "its EXR part 1 needs 629145600 bytes"},
        {"attribute.exr", exr_file(data_window(0, 0, 7, 7) + opaque_1_5_gb),
         "reading its EXR headers failed: Attribute 'comment', type 'opaque': Invalid size 1610612736"},
        {"second-part-attribute.exr", two_parts(data_window(0, 0, 7, 7) + opaque_1_5_gb),
         "Invalid size 1610612736"},
        {"second-part-chunks.exr",
         two_parts(data_window(0, 0, 7, 7) + exr_attribute("chunkCount", "int", bytes(0x7fffffff, 4))),
         "reading its EXR headers failed: Invalid chunk count (2147483647)"},
        {"tiny-tiles.exr",
         exr_file(exr_channels({{"Y", 1}}) + data_window(0, 0, 8191, 8191) + exr_tiles(1, 1, 2), kZip, 0x200),
         "chunks together, more than the 16777216 a file may be stored in"},
        {"channels-5000.exr", exr_file(exr_channels(many_channels(5000, 1)) + data_window(0, 0, 0, 0)),
         "its EXR parts hold 5000 channels together, more than the 4096 a file may hold"},
        {"channels-20000.exr", exr_file(exr_channels(many_channels(20000, 1)) + data_window(0, 0, 0, 0)),
         "reading its EXR headers needs more than the 16384 allocations OpenEXR may make for them"},
        {"compression.exr", exr_file(data_window(0, 0, 7, 7), 10),
         "its EXR part uses compression 10, which OpenEXR"},
        {"pixel-type.exr", exr_file(exr_channels({{"R", 3}}) + data_window(0, 0, 7, 7)),
         "Invalid pixel type specified (3)"},
        {"sampling.exr", exr_file(exr_channels({{"R", 2, 0, 1}}) + data_window(0, 0, 7, 7)),
         "Invalid pixel sampling (x 0 y 1)"},
        {"channels-cut.exr",
         exr_file(exr_attribute("channels", "chlist", std::string("R\0", 2) + bytes(2, 4)) +
                  data_window(0, 0, 7, 7)),
         "Out of data parsing 'channels'"},
        // OpenEXR reads a value of a type it knows as that type has it, and the next attribute
        // where that ends, so a larger size would hide attributes (a huge data window) from the check.
        {"hidden-window.exr",
         exr_file(data_window(0, 0, 7, 7) +
                  exr_attribute("z", "int", bytes(7, 4) + data_window(0, 0, 29999, 29999))),
         "Attribute 'z': Invalid size 41"},
        {"short-window.exr",
         exr_file(exr_attribute("dataWindow", "box2i", bytes(0, 8)) + data_window(0, 0, 29999, 29999)),
         "Attribute 'dataWindow': Invalid size 8"},
        {"float-vector.exr",
         exr_file(data_window(0, 0, 7, 7) + exr_attribute("v", "floatvector", bytes(0, 5))),
         "Attribute 'v': Invalid size 5"},
        {"other-channel-list.exr",
         exr_file(data_window(0, 0, 7, 7) +
                  exr_attribute("more", "chlist",
                                std::string("R\0", 2) + bytes(2, 4) + std::string(4, '\0') + bytes(1, 4) +
                                    bytes(1, 4) + '\0' + "hidden")),
         "reading its EXR headers failed"},
        // Found by the fuzzer with the core library's strict reading off: the channel list runs past
        // the size it states, and the C++ library, reading on, takes the bytes after it as an
        // attribute of an unknown type stating 1.8 GB, which it sets aside before reading it.
        {"channel-list-past-its-size.exr",
         std::string(
             "\x76\x2f\x31\x01\x02\x00\x00\x00\x63\x68\x61\x6e\x6e\x65\x6c\x73\x00\x63\x68\x6c\x69\x73\x74"
             "\x00"
             "\x39\x00\x00\x00\x42\x59\x00\x01\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x02\x00\x00\x00"
             "\x52"
             "\xa7\x59\x00\x01\x00\x00\x00\x01\x00\x00\x00\x02\x00\x00\x00\x02\x00\x00\x00\x59\x00\x01\x00"
             "\x00"
             "\x00\x00\x00\x00\x00\x01\x00\x00\x00\x01\x00\x00\x00\x00\x63\x6f\x6d\x70\x72\x65\x73\x73\x69"
             "\x6f"
             "\x6e\x00\x63\x6f\x6d\x70\x72\x65\x73\x73\x69\x6f\x6e\x00\x01\x00\x00\x00\x04\x64\x61\x74\x61"
             "\x57"
             "\x69\x6e\x64\x6f\x77\x00\x62\x6f\x78\x32\x69\x00\x10\x00\x00\x00\x00\x00\x00\x01\x00\x00\x00"
             "\x01"
             "\x00\x00\x00\x00\x63\x6f\x6d\x70\x72\x65\x73\x73\x65\x72\x00\x6c\x69\x6e\x65\x4f\x72\x64\x65"
             "\x72"
             "\x00\x01\x00\x00\x00\x00\x70\x69\x6e\x65\x4f\x72\x64\x65\x72\x00\x01\x00\x00\x00\x00\x70\x69"
             "\x78"
             "\x65\x6c\x41\x73\x70\x65\x63\x74\x00\x00\x00\x00\x00\x00\xff\xfd\x00\x00\x00\x13\x00\x00\xa0"
             "\xb1"
             "\x80\xbe\x8f\x78\x65\x6c\x41\x73\x70\x65\x63\x74\x00\x00\x00\x00\x00\x00\xff\xfd\x00\x00\x00"
             "\x13"
             "\x00\x00\xa0\xb1\x80\xbe\x8f\x1a\xd6\x3f\x0b\xcf\xc3\xbf\x0d\xd7\xa4\x3e\x48\x1d\x0b\x40\x0b"
             "\xaf"
             "\x83\xbf\x86\xab\xf5\x98\xdc\x3f\xa4\x50\xbd\xbf\xa5\xb0\x38\x70\x40\x00\x00\x58\x3c\x30\x38",
             287),
         "reading its EXR headers failed"},
        {"channels-twice.exr",
         exr_file(exr_channels({{"R"}}) + exr_channels(many_channels(1000)) + data_window(0, 0, 7, 7)),
         "Duplicate copy of required attribute 'channels'"},
        // At the limits: eight float channels of the widest image in DWAB's chunks of 256 lines,
        // many half channels, channels sampled on every eighth pixel, an image of many channels
        // (decoded a chunk at a time), 4096 channels.
        {"dwab-8.exr", exr_file(exr_channels(many_channels(8)) + widest, kDwab), past_the_checks},
        {"half-channels.exr", exr_file(exr_channels(many_channels(1000, 1)) + data_window(0, 0, 4095, 15)),
         past_the_checks},
        {"sampled-8.exr", exr_file(exr_channels(many_channels(300, 2, 8)) + widest), past_the_checks},
        {"tiles-mipmaps.exr",
         exr_file(exr_channels(many_channels(4)) + data_window(0, 0, 8191, 8191) + exr_tiles(64, 64, 1), kZip,
                  0x200),
         past_the_checks},
        {"image-bytes.exr",
         exr_file(exr_channels(many_channels(9)) + data_window(0, 0, 8191, 8191), kNoCompression),
         past_the_checks},
        {"channels-4096.exr", exr_file(exr_channels(many_channels(4096, 1)) + data_window(0, 0, 0, 0)),
         past_the_checks},
    };
    for (const auto& [name, content, reason] : cases) {
        const std::string text = refusal(name, content);
        EXPECT_EQ(text.rfind("cannot read image " + (folder_ / name).string() + ": ", 0), 0u) << text;
        EXPECT_NE(text.find(reason), std::string::npos) << name << ": " << text;
    }
}

// The attributes of a header count together: two of 20 MiB each of a type OpenEXR does not know
// (whose bytes the C++ reader sets aside) are refused as one of 40 MiB would be.
TEST_F(ImageIoTest, RefusesExrAttributesThatHoldTooManyBytesTogether)
{
    constexpr std::uint64_t kValue = 20u << 20;
    const std::string start = exr_file(data_window(0, 0, 7, 7));
    {
        std::ofstream out(folder_ / "two.exr", std::ios::binary);
        out << start.substr(0, start.size() - 1) << "first" << '\0' << "opaque" << '\0' << bytes(kValue, 4);
        out.seekp(static_cast<std::streamoff>(kValue), std::ios::cur);
        out << "second" << '\0' << "opaque" << '\0' << bytes(kValue, 4);
        out.seekp(static_cast<std::streamoff>(kValue), std::ios::cur);
        out << '\0';
    }
    try {
        ofxhost::read_image(folder_ / "two.exr");
        ADD_FAILURE() << "two.exr was read";
    } catch (const ofxhost::HostError& e) {
        EXPECT_NE(std::string(e.what()).find(
                      "its EXR headers hold attributes of 41943040 bytes together, more than the "
                      "33554432 they may hold"),
                  std::string::npos)
            << e.what();
    }
}

// A whole uncompressed scan-line file of many channels, float and half, among them R, G, B and A:
// the image holds those four.
TEST_F(ImageIoTest, ReadsAnExrOfManyChannels)
{
    constexpr int kW = 4, kH = 2;
    std::vector<ExrChannel> channels = {{"A"}, {"B"}, {"G"}, {"R"}, {"depth.Z", 1}};
    for (const ExrChannel& more : many_channels(12)) channels.push_back({"n" + more.name});
    const auto value = [](const std::string& channel, int x, int y) {
        if (channel == "R") return 0.125f * float(x) + float(y);
        if (channel == "G") return 0.5f;
        if (channel == "B") return 0.25f * float(y);
        if (channel == "A") return 0.75f;
        return 1000.0f;
    };
    std::string header = exr_file(exr_channels(channels) + data_window(0, 0, kW - 1, kH - 1), kNoCompression);
    std::vector<std::string> chunks;
    for (int y = 0; y < kH; ++y) {
        std::string line;
        for (const ExrChannel& c : channels)  // in the order of their names
            for (int x = 0; x < kW; ++x) {
                if (c.type == 1) {
                    line += bytes(0x3c00, 2);  // 1.0 as a half
                } else {
                    const float v = value(c.name, x, y);
                    std::uint32_t raw = 0;
                    std::memcpy(&raw, &v, 4);
                    line += bytes(raw, 4);
                }
            }
        chunks.push_back(bytes(static_cast<std::uint32_t>(y), 4) + bytes(line.size(), 4) + line);
    }
    std::string file = header;
    std::uint64_t offset = header.size() + 8 * chunks.size();
    for (const std::string& chunk : chunks) {
        file += bytes(offset, 8);
        offset += chunk.size();
    }
    for (const std::string& chunk : chunks) file += chunk;
    std::ofstream(folder_ / "many.exr", std::ios::binary) << file;

    const Image image = ofxhost::read_image(folder_ / "many.exr");
    ASSERT_EQ(image.width, kW);
    ASSERT_EQ(image.height, kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            const float* p = image.pixel(x, kH - 1 - y);  // the file's top row first
            EXPECT_FLOAT_EQ(p[0], value("R", x, y)) << x << "," << y;
            EXPECT_FLOAT_EQ(p[1], value("G", x, y));
            EXPECT_FLOAT_EQ(p[2], value("B", x, y));
            EXPECT_FLOAT_EQ(p[3], value("A", x, y));
        }
}

// A strip may name more rows than the image has (one strip then holds it all), as writers do
// whatever the image's size: 256x16 grey files with RowsPerStrip 100 and 65536 read whole.
// Pixel (x, y) of the file, top row first, holds x + 3 y modulo 256.
TEST_F(ImageIoTest, ReadsAStripThatNamesMoreRowsThanTheImage)
{
    constexpr int kW = 256, kH = 16;
    std::string data(static_cast<std::size_t>(kW * kH), '\0');
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x)
            data[static_cast<std::size_t>(y * kW + x)] = static_cast<char>(x + 3 * y);
    for (const TiffEntry rows :
         {TiffEntry{kRowsPerStrip, kShort, 100}, TiffEntry{kRowsPerStrip, kLong, 65536}}) {
        const std::string name = "strip-" + std::to_string(rows.value) + ".tif";
        std::ofstream(folder_ / name, std::ios::binary) << tiff_file(false,
                                                                     {{kWidth, kShort, kW},
                                                                      {kLength, kShort, kH},
                                                                      {kBitsPerSample, kShort, 8},
                                                                      {kCompression, kShort, 1},
                                                                      {kPhotometric, kShort, 1},
                                                                      {kStripOffsets, kLong, kDataOffset},
                                                                      {kSamplesPerPixel, kShort, 1},
                                                                      rows,
                                                                      {kStripByteCounts, kLong, kW * kH}},
                                                                     data);
        const Image image = ofxhost::read_image(folder_ / name);
        ASSERT_EQ(image.width, kW) << name;
        ASSERT_EQ(image.height, kH) << name;
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x)
                ASSERT_FLOAT_EQ(image.pixel(x, kH - 1 - y)[0], float((x + 3 * y) % 256) / 255.0f)
                    << name << " " << x << "," << y;
    }
}

// Whole 8x8 grey files laid out as libtiff writers make them by default: one 256x256 tile, or one
// strip of 8192 rows. Pixel (x, y) of the file, top row first, holds 16 y + x.
TEST_F(ImageIoTest, ReadsTilesAndStripsLargerThanTheImage)
{
    const auto grey = [](std::vector<TiffEntry> layout) {
        layout.insert(layout.end(), {{kWidth, kShort, 8},
                                     {kLength, kShort, 8},
                                     {kBitsPerSample, kShort, 8},
                                     {kCompression, kShort, 1},
                                     {kPhotometric, kShort, 1},
                                     {kSamplesPerPixel, kShort, 1}});
        std::sort(layout.begin(), layout.end(),
                  [](const TiffEntry& a, const TiffEntry& b) { return a.tag < b.tag; });
        return layout;
    };
    // The pixels in rows of `row_length` bytes, `rows` of them.
    const auto pixels = [](int row_length, int rows) {
        std::string data(static_cast<std::size_t>(row_length * rows), '\0');
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                data[static_cast<std::size_t>(y * row_length + x)] = static_cast<char>(16 * y + x);
        return data;
    };
    const std::vector<std::pair<const char*, std::string>> files = {
        {"tiled.tif", tiff_file(false,
                                grey({{kTileWidth, kShort, 256},
                                      {kTileLength, kShort, 256},
                                      {kTileOffsets, kLong, kDataOffset},
                                      {kTileByteCounts, kLong, 256 * 256}}),
                                pixels(256, 256))},
        {"strip.tif", tiff_file(true,
                                grey({{kStripOffsets, kLong, kDataOffset},
                                      {kRowsPerStrip, kShort, 8192},
                                      {kStripByteCounts, kLong, 64}}),
                                pixels(8, 8))},
    };
    for (const auto& [name, content] : files) {
        std::ofstream(folder_ / name, std::ios::binary) << content;
        const Image image = ofxhost::read_image(folder_ / name);
        ASSERT_EQ(image.width, 8) << name;
        ASSERT_EQ(image.height, 8) << name;
        EXPECT_FLOAT_EQ(image.pixel(0, 7)[0], 0.0f) << name;  // the file's top row comes last
        EXPECT_FLOAT_EQ(image.pixel(3, 0)[1], (16 * 7 + 3) / 255.0f) << name;
        EXPECT_FLOAT_EQ(image.pixel(7, 6)[2], (16 + 7) / 255.0f) << name;
    }
}

// Only regular files are read or written: a FIFO with no writer (or reader) is refused at once
// instead of waited on, and so are folders and devices.
TEST_F(ImageIoTest, RefusesWhatIsNotARegularFile)
{
    const fs::path fifo = folder_ / "fifo.exr";
    const fs::path folder = folder_ / "folder.exr";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directory(folder);
    const test_support::child_end end = test_support::run_in_child(
        [&] {
            for (const fs::path& path : {fifo, folder, fs::path("/dev/null")}) {
                try {
                    ofxhost::read_image(path);
                    ADD_FAILURE() << path << " was read";
                } catch (const ofxhost::HostError& e) {
                    EXPECT_EQ(std::string(e.what()),
                              "cannot read image " + path.string() + ": it is not a regular file");
                }
            }
            for (const fs::path& path : {fifo, folder}) {
                try {
                    ofxhost::write_image(path, sample());
                    ADD_FAILURE() << path << " was written";
                } catch (const ofxhost::HostError& e) {
                    EXPECT_EQ(std::string(e.what()),
                              "cannot write image " + path.string() + ": it is not a regular file");
                }
            }
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(end.passed()) << end.describe();
}

// A PNG's size is its first chunk, IHDR; the decoder refuses a second one before it allocates,
// so the size checked is the size decoded.
TEST_F(ImageIoTest, APngWithASecondHeaderChunkIsRefusedByTheDecoder)
{
    ASSERT_TRUE(cv::imwrite((folder_ / "small.png").string(), cv::Mat(1, 1, CV_8UC3, cv::Scalar(1, 2, 3))));
    std::ifstream in(folder_ / "small.png", std::ios::binary);
    std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string huge =
        "IHDR" + bytes(30000, 4, true) + bytes(30000, 4, true) + std::string("\x08\x06\0\0\0", 5);
    constexpr std::size_t kAfterFirstHeader = 8 + 4 + 4 + 13 + 4;
    file.insert(kAfterFirstHeader, bytes(13, 4, true) + huge + bytes(png_crc(huge), 4, true));
    std::ofstream(folder_ / "twice.png", std::ios::binary) << file;
    EXPECT_THROW(ofxhost::read_image(folder_ / "twice.png"), ofxhost::HostError);
}

}  // namespace
