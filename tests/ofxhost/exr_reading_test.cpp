// EXR forms beyond the plainest, read as OpenEXR defines them in every program that reads images:
// luminance and chroma of every sampling OpenEXR's header accepts (scan lines and tiles) against a
// twin worked out from the written samples by the RGBA interface's conversion (or, where chroma is
// reconstructed, by that interface on the same samples in the sampling it takes); the picture in a
// part after a deep one; DWAB of 64 float channels a 4K line wide, within its bounds, and refused
// beyond them.
#include <gtest/gtest.h>
#include <test_support/file_text.h>
#include <test_support/image_samples.h>
#include <test_support/run_program.h>
#include <test_support/temp_folder.h>

#include <ImfRgbaFile.h>
#include <ImfRgbaYca.h>
#include <half.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <fcntl.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <ofxhost/decoding_service.h>
#include <ofxhost/image_file.h>
#include <platform/file.h>

#include "decoding_process.h"
#include "image_decoders.h"
#include "image_reader.h"

namespace {

namespace fs = std::filesystem;
using image_samples::ExrChannel;
using image_samples::ExrSpec;
using image_samples::kHalf;

// The largest difference between two frames of one type and size (infinity where they are not
// alike, or for NaN).
double largest_difference(const cv::Mat& a, const cv::Mat& b)
{
    if (a.type() != b.type() || a.size() != b.size() || a.depth() != CV_32F) return INFINITY;
    double largest = 0;
    for (int y = 0; y < a.rows; ++y)
        for (int i = 0; i < a.cols * a.channels(); ++i) {
            const double off = std::fabs(double(a.ptr<float>(y)[i]) - double(b.ptr<float>(y)[i]));
            largest = std::max(largest, std::isnan(off) ? INFINITY : off);
        }
    return largest;
}

// A sample of the channel `c` of `spec` (its window at the origin) at the pixel (x, y), as written.
float written(const ExrSpec& spec, std::size_t c, int x, int y)
{
    const ExrChannel& channel = spec.channels[c];
    const float value = image_samples::pattern(x / channel.x_sampling, y / channel.y_sampling, int(c));
    return channel.type == kHalf ? float(half(value)) : value;
}

// The luminance and chroma of `spec` as OpenEXR's RGBA interface converts them pixel by pixel (the
// chroma of each pixel the sample covering it): B, G, R (and A, as written), each colour in half as
// it gives them.
cv::Mat converted_twin(const ExrSpec& spec)
{
    const IMATH_NAMESPACE::V3f yw = Imf::RgbaYca::computeYw(Imf::Chromaticities());
    const auto index_of = [&](const char* name) {
        for (std::size_t c = 0; c < spec.channels.size(); ++c)
            if (spec.channels[c].name == name) return int(c);
        return -1;
    };
    const int luminance = index_of("Y"), red = index_of("RY"), blue = index_of("BY"), alpha = index_of("A");
    cv::Mat twin(spec.height, spec.width, CV_32FC(alpha >= 0 ? 4 : 3));
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x) {
            const auto at = [&](int c) {
                return c >= 0 ? written(spec, std::size_t(c), x, y) : 0.0f;
            };
            // The interface takes luminance and chroma as half, whatever their type.
            const float l = half(at(luminance)), ry = half(at(red)), by = half(at(blue));
            float r = l, g = l, b = l;
            if (ry != 0 || by != 0) {
                r = (ry + 1) * l;
                b = (by + 1) * l;
                g = (l - r * yw.x - b * yw.z) / yw.y;
            }
            float* out = twin.ptr<float>(y) + x * twin.channels();
            out[0] = half(b), out[1] = half(g), out[2] = half(r);
            if (alpha >= 0) out[3] = at(alpha);
        }
    return twin;
}

// The colour the RGBA interface reconstructs of the file `spec` would be with every channel but its
// chroma on every pixel and no other part (the sampling and the part it takes), and the alpha of
// `spec` spread.
cv::Mat reconstructed_twin(const ExrSpec& spec, const fs::path& folder)
{
    ExrSpec taken = spec;
    taken.second_part = taken.other_part_first = taken.deep_second_part = false;
    for (ExrChannel& channel : taken.channels)
        if (channel.name != "RY" && channel.name != "BY") channel.x_sampling = channel.y_sampling = 1;
    const fs::path path = folder / "taken.exr";
    image_samples::write_exr(path, taken);
    Imf::RgbaInputFile file(path.c_str(), 0);
    std::vector<Imf::Rgba> pixels(std::size_t(spec.width) * std::size_t(spec.height));
    file.setFrameBuffer(pixels.data(), 1, std::size_t(spec.width));
    file.readPixels(0, spec.height - 1);
    cv::Mat twin = converted_twin(spec);
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x) {
            const Imf::Rgba& in = pixels[std::size_t(y) * std::size_t(spec.width) + std::size_t(x)];
            float* out = twin.ptr<float>(y) + x * twin.channels();
            out[0] = in.b, out[1] = in.g, out[2] = in.r;
        }
    return twin;
}

// `twin` as the host writes its frame: B, G, R, A (1 where it has none).
cv::Mat with_alpha(const cv::Mat& twin)
{
    if (twin.channels() == 4) return twin;
    cv::Mat out;
    cv::merge(std::vector<cv::Mat>{twin, cv::Mat::ones(twin.size(), CV_32F)}, out);
    return out;
}

struct LuminanceChroma {
    const char* name;
    ExrSpec spec;
    bool reconstructed;  // its chroma on every second pixel of every second line, luminance on every pixel
};

std::vector<ExrChannel> channels(int luminance, int chroma, int alpha, image_samples::ExrType type = kHalf)
{
    std::vector<ExrChannel> list = {
        {"Y", type, luminance, luminance}, {"RY", type, chroma, chroma}, {"BY", type, chroma, chroma}};
    if (alpha > 0) list.push_back({"A", type, alpha, alpha});
    return list;
}

std::vector<LuminanceChroma> luminance_chroma_forms()
{
    using image_samples::kDwab;
    using image_samples::kPiz;
    using image_samples::kZip;
    using image_samples::kZips;
    ExrSpec tiled{16, 12, channels(1, 1, 0), kZip, 0, 0, 8, 4};
    ExrSpec tiled_alpha{16, 12, channels(1, 1, 1, image_samples::kFloat), kPiz, 0, 0, 8, 8};
    tiled_alpha.mipmaps = true;
    ExrSpec after_deep{16, 12, channels(1, 2, 1), kZips};
    after_deep.second_part = after_deep.deep_second_part = after_deep.other_part_first = true;
    return {
        {"yc-1x1.exr", {16, 12, channels(1, 1, 0), kZip}, false},
        {"yca-1x1-float.exr", {16, 12, channels(1, 1, 1, image_samples::kFloat), kPiz}, false},
        {"yc-2x2-all.exr", {16, 12, channels(2, 2, 0), kZip}, false},
        {"yca-2x2-all.exr", {16, 12, channels(2, 2, 2), kDwab}, false},
        {"yc-chroma-4x4.exr", {16, 12, channels(1, 4, 0), kZip}, false},
        {"yca-chroma-4x4-alpha-2x2.exr", {16, 12, channels(1, 4, 2), kZips}, false},
        {"yca-alpha-2x2.exr", {16, 12, channels(1, 2, 2), kZip}, true},
        {"yca-alpha-2x2-tall.exr", {14, 40, channels(1, 2, 2), kZip}, true},
        {"yc-tiled.exr", tiled, false},
        {"yca-tiled-mipmaps-float.exr", tiled_alpha, false},
        {"yca-after-deep.exr", after_deep, true},
    };
}

class ExrReadingTest : public testing::Test {
protected:
    static void SetUpTestSuite() { ofxhost::start_image_decoding_service(); }
    const test_support::temp_folder temp_folder_{"ofxhost-exr-reading"};
    const fs::path& folder_ = temp_folder_.path();
};

// Every form reads to its twin decoded in this process (a write outside the frame is a sanitizer
// report), read by the host (through its decoding process) and rendered by it with the probe bundle
// as a plain copy; the contact sheet takes it.
TEST_F(ExrReadingTest, LuminanceAndChromaOfEverySamplingReadAsTheRgbaInterfaceDefinesThem)
{
    for (const LuminanceChroma& form : luminance_chroma_forms()) {
        SCOPED_TRACE(form.name);
        const fs::path path = folder_ / form.name;
        image_samples::write_exr(path, form.spec);
        const cv::Mat twin =
            form.reconstructed ? reconstructed_twin(form.spec, folder_) : converted_twin(form.spec);

        const std::vector<std::uint8_t> bytes =
            BrellixCore::platform::read_file_bytes(path, std::size_t{1} << 24);
        EXPECT_LE(largest_difference(ofxhost::decode_image(ofxhost::MemoryBytes(bytes)), twin), 1e-3)
            << "decoded";
        EXPECT_LE(largest_difference(ofxhost::read_image_file(path), twin), 1e-3) << "read";

        const fs::path out = folder_ / (std::string(form.name) + ".out.exr"), errors = folder_ / "errors.txt";
        ASSERT_EQ(test_support::run_program(OFXHOST_PROGRAM,
                                            {"--bundle", HOST_PROBE_BUNDLE, "--in", path.string(), "--out",
                                             out.string(), "--param", "Mode=Plain"},
                                            errors),
                  0)
            << test_support::read_text(errors);
        EXPECT_LE(largest_difference(ofxhost::read_image_file(out), with_alpha(twin)), 1e-3) << "rendered";
        EXPECT_EQ(test_support::run_program(CONTACTSHEET_PROGRAM,
                                            {(folder_ / "sheet.png").string(), "1", path.string() + "=form"},
                                            errors),
                  0)
            << test_support::read_text(errors);
    }
}

// The reconstruction the reader makes where the RGBA interface does not take the file is the
// interface's own: on the files it takes, the two read alike.
TEST_F(ExrReadingTest, ReconstructsChromaAsTheRgbaInterfaceDoes)
{
    for (const auto& [width, height] : {std::pair{16, 12}, {30, 2}, {2, 34}, {64, 40}}) {
        ExrSpec spec{width, height, channels(1, 2, 2), image_samples::kZip};
        const fs::path path = folder_ / "alpha-2x2.exr";
        image_samples::write_exr(path, spec);
        const cv::Mat read = ofxhost::read_image_file(path);
        const cv::Mat twin = reconstructed_twin(spec, folder_);
        EXPECT_EQ(largest_difference(read, twin), 0.0) << width << "x" << height;
    }
}

// 64 float channels of a 4K line in DWAB: its chunk of 256 lines is within the reader's bound, and
// what OpenEXR's DWA decompressor sets aside for it (which it does not survive being refused) is
// declared beside the frame, so that it reads; a bound lower than those buffers refuses it, naming them.
TEST_F(ExrReadingTest, ReadsDwaWithinItsDecompressionBuffersAndRefusesThemPastTheirBound)
{
    const fs::path path = folder_ / "dwab-64-float.exr";
    image_samples::write_exr(path, {3840, 512, image_samples::rgba_channels(image_samples::kFloat, true, 60),
                                    image_samples::kDwab});
    const BrellixCore::platform::unique_fd file = BrellixCore::platform::open_file(path, O_RDONLY);
    ASSERT_TRUE(file);
    const cv::Mat opencv = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
    EXPECT_EQ(largest_difference(ofxhost::decode_image_in_child(file.get()), opencv), 0.0);
    // In this process too, where a write outside OpenEXR's buffers is a sanitizer report.
    EXPECT_EQ(largest_difference(ofxhost::decode_image(ofxhost::FileBytes(file.get())), opencv), 0.0);

    ofxhost::ReadLimits small_buffers;
    small_buffers.max_exr_dwa_bytes = std::uint64_t{512} << 20;
    try {
        ofxhost::decode_image_in_child(file.get(), small_buffers);
        ADD_FAILURE() << "read past its DWA bound";
    } catch (const ofxhost::UnreadableImage& e) {
        EXPECT_NE(std::string(e.what()).find("decompressing a DWA chunk of its EXR part 0 needs"),
                  std::string::npos)
            << e.what();
    }
}

}  // namespace
