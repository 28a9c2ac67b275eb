// JPEG inside TIFF reads as the same JPEG data read alone: each form of it (image_samples::
// jpeg_tiff_forms: YCbCr subsampled, RGB, grey; strips and tiles partly past the picture) decodes
// to its twin, libjpeg's plain decoding of each block's data after the file's tables, within 1/255;
// damaged or costly JPEG data, in a JPEG file or a TIFF, is refused as it is decoded.
#include <gtest/gtest.h>
#include <test_support/image_samples.h>
#include <test_support/temp_folder.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <tiffio.h>

#include "guarded_frames.h"
#include "image_decoders.h"
#include "jpeg_decoding.h"

namespace {

TEST(JpegInTiff, EveryFormDecodesToItsTwin)
{
    const test_support::temp_folder folder("jpeg-in-tiff");
    for (const image_samples::Form& form : image_samples::jpeg_tiff_forms()) {
        SCOPED_TRACE(form.sample.name);
        const auto path = folder.path() / form.sample.name;
        form.sample.write(path);
        const image_samples::Twin twin = form.twin(path);
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        const cv::Mat decoded = ofxhost::decode_image(ofxhost::MemoryBytes(bytes));
        ASSERT_EQ(decoded.depth(), CV_8U);
        ASSERT_EQ(decoded.cols, twin.width);
        ASSERT_EQ(decoded.rows, twin.height);
        double largest = 0;
        for (int y = 0; y < decoded.rows; ++y)
            for (int x = 0; x < decoded.cols; ++x)
                for (int c = 0; c < 3; ++c) {
                    // The frame's B, G, R (or grey) against the twin's R, G, B.
                    const int channel = decoded.channels() == 1 ? 0 : 2 - c;
                    const double value =
                        decoded.ptr<std::uint8_t>(y)[x * decoded.channels() + channel] / 255.0;
                    const double off = std::fabs(
                        value - twin.rgba[(std::size_t(y) * std::size_t(twin.width) + std::size_t(x)) * 4 +
                                          std::size_t(c)]);
                    largest = std::max(largest, off);
                }
        EXPECT_LE(largest, twin.tolerance + 1e-6);
    }
}

// The crafted JPEG files and JPEG-compressed TIFFs, at a quarter of their sides, decoded in this
// process (where a sanitizer sees what libjpeg's long jumps leave): each refused naming why, or read.
TEST(JpegInTiff, CraftedJpegDataIsRefusedInProcessNamingWhy)
{
    const test_support::temp_folder folder("jpeg-crafted");
    int decoded = 0;
    for (const image_samples::Crafted& crafted : image_samples::crafted_samples({0.25})) {
        const std::string& name = crafted.sample.name;
        if (name.find(".jpg") == std::string::npos && name.rfind("jpeg-tiff-", 0) != 0) continue;
        SCOPED_TRACE(name);
        ++decoded;
        const auto path = folder.path() / name;
        crafted.sample.write(path);
        std::ifstream in(path, std::ios::binary);
        const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                              std::istreambuf_iterator<char>()};
        try {
            ofxhost::decode_image(ofxhost::MemoryBytes(bytes));
            EXPECT_EQ(crafted.reason, "") << "read";
        } catch (const ofxhost::UnreadableImage& refused) {
            EXPECT_NE(crafted.reason, "") << refused.what();
            EXPECT_NE(std::string(refused.what()).find(crafted.reason), std::string::npos) << refused.what();
        }
    }
    EXPECT_EQ(decoded, 21);
}

// A last strip's JPEG image may be a whole strip tall though the image ends sooner: the rows past
// the image are decoded (their data checked) but not kept, even where the strips are decoded into
// the frame itself (RGB of 8 bits, upright): the frame is the strips' rows within the image.
TEST(JpegInTiff, ALastStripTallerThanTheImageKeepsOnlyItsRowsWithin)
{
    const test_support::temp_folder folder("jpeg-last-strip");
    const auto path = folder.path() / "last-strip-whole.tif";
    const std::string strips[2] = {
        image_samples::libjpeg_datastream({.width = 16, .height = 16, .rgb_stored = true}),
        image_samples::libjpeg_datastream({.width = 16, .height = 16, .rgb_stored = true, .flat = true})};
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    ASSERT_NE(tiff, nullptr);
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, 16);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 20);
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    for (int strip = 0; strip < 2; ++strip)
        ASSERT_GE(TIFFWriteRawStrip(tiff, static_cast<std::uint32_t>(strip), const_cast<char*>(strips[strip].data()),
                                    static_cast<tmsize_t>(strips[strip].size())),
                  0);
    TIFFClose(tiff);

    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // Flush against a page no one may write: libjpeg, which writes the rows, is not built with the
    // sanitizers.
    test_support::GuardedFrames guarded(true);
    const cv::Mat frame = ofxhost::decode_image(ofxhost::MemoryBytes(bytes), {}, guarded);
    ASSERT_EQ(frame.size(), cv::Size(16, 20));
    for (int strip = 0; strip < 2; ++strip) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(strips[strip].data());
        const cv::Mat alone = ofxhost::decode_image(ofxhost::MemoryBytes({data, strips[strip].size()}));
        const int rows = strip == 0 ? 16 : 4;
        EXPECT_EQ(cv::norm(frame.rowRange(16 * strip, 16 * strip + rows), alone.rowRange(0, rows), cv::NORM_INF), 0)
            << "strip " << strip;
    }
}

using image_samples::JpegSpec;

// A JPEG sending each coefficient's every bit in a scan of its own (704 scans a component) reads,
// grey, colour 4:4:4 and 4:2:0, as OpenCV's decoder reads it (within JPEG's rounding).
TEST(JpegScanCost, EveryBitOfEachCoefficientReads)
{
    const JpegSpec cases[] = {{.width = 256, .height = 256, .components = 1},
                              {.width = 512, .height = 512, .chroma_sampling = 1},
                              {.width = 1000, .height = 750, .chroma_sampling = 2}};
    for (JpegSpec spec : cases) {
        spec.scans = JpegSpec::kEveryBitOfEachCoefficient;
        SCOPED_TRACE(std::to_string(spec.width) + "x" + std::to_string(spec.height));
        const std::string jpeg = image_samples::libjpeg_datastream(spec);
        const std::vector<std::uint8_t> bytes(jpeg.begin(), jpeg.end());
        const cv::Mat read = ofxhost::decode_image(ofxhost::MemoryBytes(bytes));
        const cv::Mat decoded = cv::imdecode(bytes, cv::IMREAD_UNCHANGED);
        ASSERT_EQ(read.size(), decoded.size());
        EXPECT_LE(cv::norm(read, decoded, cv::NORM_INF), 1);
    }
}

// `jpeg`, progressive, stating width x height in its frame header (its scans' markers unchanged).
std::vector<std::uint8_t> stating_size(const std::string& jpeg, int width, int height)
{
    std::vector<std::uint8_t> bytes(jpeg.begin(), jpeg.end());
    const std::size_t huffman = jpeg.find("\xff\xc2"), arithmetic = jpeg.find("\xff\xca");
    const std::size_t frame = huffman != std::string::npos ? huffman : arithmetic;
    bytes.at(frame + 5) = std::uint8_t(height >> 8), bytes[frame + 6] = std::uint8_t(height);
    bytes[frame + 7] = std::uint8_t(width >> 8), bytes[frame + 8] = std::uint8_t(width);
    return bytes;
}

// The cost of libjpeg's standard progression, counted from its markers, is within what an image
// may ask at the largest sizes the reader takes, in every colour form (arithmetic-coded, which
// costs four times as much, below where it stops reading); the every-bit progression is within it
// below where it stops reading and refused above.
TEST(JpegScanCost, ProgressionsAskWhatTheirSizeAllows)
{
    const struct {
        JpegSpec spec;
        int width, height;
        bool read;
    } cases[] = {
        {{.components = 1, .scans = JpegSpec::kStandardProgression}, 11585, 11585, true},
        {{.components = 1, .scans = JpegSpec::kStandardProgression}, 32768, 4096, true},
        {{.scans = JpegSpec::kStandardProgression, .chroma_sampling = 2}, 11585, 11585, true},
        {{.scans = JpegSpec::kStandardProgression, .chroma_sampling = 1}, 11585, 11585, true},
        {{.rgb_stored = true, .scans = JpegSpec::kStandardProgression}, 11585, 11585, true},
        {{.components = 4, .scans = JpegSpec::kStandardProgression}, 11585, 11585, true},
        {{.components = 4, .scans = JpegSpec::kStandardProgression}, 4097, 32760, true},
        {{.components = 4, .arithmetic = true, .scans = JpegSpec::kStandardProgression}, 7200, 7200, true},
        {{.components = 4, .arithmetic = true, .scans = JpegSpec::kStandardProgression}, 7400, 7400, false},
        {{.components = 1, .scans = JpegSpec::kEveryBitOfEachCoefficient}, 6000, 6000, true},
        {{.components = 1, .scans = JpegSpec::kEveryBitOfEachCoefficient}, 6100, 6100, false},
        {{.scans = JpegSpec::kEveryBitOfEachCoefficient, .chroma_sampling = 1}, 3500, 3500, true},
        {{.scans = JpegSpec::kEveryBitOfEachCoefficient, .chroma_sampling = 1}, 3600, 3600, false},
        {{.scans = JpegSpec::kEveryBitOfEachCoefficient, .chroma_sampling = 2}, 4900, 4900, true},
        {{.scans = JpegSpec::kEveryBitOfEachCoefficient, .chroma_sampling = 2}, 5000, 5000, false},
    };
    for (const auto& each : cases) {
        JpegSpec spec = each.spec;
        spec.width = spec.height = 16;
        SCOPED_TRACE(std::to_string(spec.components) + " components, scans " + std::to_string(spec.scans) + ", " +
                     std::to_string(each.width) + "x" + std::to_string(each.height));
        const std::string refusal =
            ofxhost::jpeg_scans_refusal(stating_size(image_samples::libjpeg_datastream(spec), each.width, each.height));
        EXPECT_EQ(refusal.empty(), each.read) << refusal;
    }
}

}  // namespace
