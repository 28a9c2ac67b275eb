// Every legal form of every format (image_samples::legal_forms) reads as its format defines it: its
// frame equals its twin (the written values in the plainest form, by an independent writer and
// conversion), decoded in this process (so that a write outside the frame is a sanitizer report or a
// fault, not a frame) and rendered by the host with the probe bundle. A form the host does not
// take is refused naming it. (The other programs read them in reading/reading_bounds_test.cpp.)
// The table itself reaches every value it lists and ties no two dimensions, and each twin agrees
// with its reference library's own reading where that library reads the form another way.
#include <gtest/gtest.h>
#include <test_support/child_process.h>
#include <test_support/file_text.h>
#include <test_support/image_samples.h>
#include <test_support/run_program.h>
#include <test_support/temp_folder.h>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfChromaticities.h>
#include <ImfRgbaFile.h>
#include <ImfRgbaYca.h>
#include <tiffio.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>
#include <opencv2/core.hpp>

#include <ofxhost/errors.h>
#include <ofxhost/image.h>
#include <platform/file.h>

#include "guarded_frames.h"
#include "image_decoders.h"
#include "image_reader.h"

namespace {

using test_support::GuardedFrames;

namespace fs = std::filesystem;
using image_samples::Form;
using image_samples::Twin;

// The largest difference of a frame (RGBA, top row first) from the twin, or why they cannot be
// compared; NaN counts as a difference of infinity.
struct Difference {
    double largest = 0;
    std::string where;  // the first place beyond the twin's tolerance
    std::string mismatch;
};

Difference difference(const Twin& twin, int width, int height, const std::vector<float>& rgba)
{
    Difference d;
    if (width != twin.width || height != twin.height) {
        d.mismatch = std::to_string(width) + "x" + std::to_string(height) + ", twin " +
                     std::to_string(twin.width) + "x" + std::to_string(twin.height);
        d.largest = INFINITY;
        return d;
    }
    for (std::size_t i = 0; i < twin.rgba.size(); ++i) {
        const double off = std::fabs(double(rgba[i]) - double(twin.rgba[i]));
        const double counted = std::isnan(off) ? INFINITY : off;
        if (counted > twin.tolerance && d.where.empty()) {
            const std::size_t pixel = i / 4;
            std::ostringstream text;
            text << "pixel (" << pixel % std::size_t(width) << ", " << pixel / std::size_t(width)
                 << ") channel " << i % 4 << ": " << rgba[i] << ", twin " << twin.rgba[i];
            d.where = text.str();
        }
        d.largest = std::max(d.largest, counted);
    }
    return d;
}

// One line of the forms' table: the form, how the reading ended, its largest difference.
void report(const char* path, const std::string& form, const std::string& outcome, double largest = NAN)
{
    std::printf("%-9s %-52s %-10s %s\n", path, form.c_str(), outcome.c_str(),
                std::isnan(largest) ? "-" : std::to_string(largest).c_str());
    std::fflush(stdout);
}

::testing::AssertionResult equals_twin(const Twin& twin, int width, int height,
                                       const std::vector<float>& rgba, const char* path,
                                       const std::string& form)
{
    const Difference d = difference(twin, width, height, rgba);
    report(path, form, "read", d.largest);
    if (!d.mismatch.empty()) return ::testing::AssertionFailure() << "size " << d.mismatch;
    if (d.largest > twin.tolerance)
        return ::testing::AssertionFailure() << "largest difference " << d.largest << " (tolerance "
                                             << twin.tolerance << "), first at " << d.where;
    return ::testing::AssertionSuccess();
}

// The host's image top row first, as a twin is.
std::vector<float> top_first(const ofxhost::Image& image)
{
    std::vector<float> rgba;
    rgba.reserve(image.rgba.size());
    for (int y = image.height - 1; y >= 0; --y)
        rgba.insert(rgba.end(), image.pixel(0, y), image.pixel(0, y) + std::size_t(image.width) * 4);
    return rgba;
}

// The float RGBA of an EXR the host wrote (its frame, top row first).
std::vector<float> exr_frame(const fs::path& path, int& width, int& height)
{
    namespace Imf = OPENEXR_IMF_NAMESPACE;
    Imf::InputFile file(path.c_str());
    const IMATH_NAMESPACE::Box2i window = file.header().dataWindow();
    width = window.max.x - window.min.x + 1;
    height = window.max.y - window.min.y + 1;
    std::vector<float> rgba(std::size_t(width) * std::size_t(height) * 4);
    Imf::FrameBuffer buffer;
    const std::ptrdiff_t origin = (std::ptrdiff_t(window.min.x) + std::ptrdiff_t(window.min.y) * width) * 4;
    for (int c = 0; c < 4; ++c)
        buffer.insert(
            std::string(1, "RGBA"[c]),
            Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(rgba.data() - origin + c), 4 * sizeof(float),
                       4 * sizeof(float) * std::size_t(width), 1, 1, c == 3 ? 1.0 : 0.0));
    file.setFrameBuffer(buffer);
    file.readPixels(window.min.y, window.max.y);
    return rgba;
}

// The table of forms reaches every value the generator lists, records only listed values, and ties
// no two dimensions together. Two dimensions are tied when a value of one, taken by several forms,
// always meets the same value of the other, though that one takes several values beside it (among
// the forms that have both: a dimension a form has no choice in is not recorded on it). So each
// value that can be crossed with another dimension is crossed with at least two of its values: a
// decoder's fault that needs both (say PackBits in tiles) cannot hide behind a lock between them.
TEST(LegalFormsTable, ReachesEveryListedValueAndTiesNoTwoDimensions)
{
    // The ties the reference writers force ("format dimension value other"): libtiff 4.5 reads
    // back the floating-point predictor it writes only in this machine's byte order.
    const std::set<std::string> forced = {"tiff predictor float-predictor byte-order"};
    std::map<std::string, std::map<std::string, std::set<std::string>>> listed;  // format, dimension, values
    for (const image_samples::FormDimension& d : image_samples::form_dimensions())
        listed[d.format][d.name].insert(d.values.begin(), d.values.end());
    const std::vector<Form> forms = image_samples::legal_forms();
    std::map<std::string, std::map<std::string, std::set<std::string>>> written;
    for (const Form& form : forms) {
        ASSERT_TRUE(listed.count(form.format)) << form.sample.name;
        for (const auto& [name, value] : form.dimensions) {
            ASSERT_TRUE(listed[form.format].count(name)) << form.sample.name << ": no dimension " << name;
            EXPECT_TRUE(listed[form.format][name].count(value))
                << form.sample.name << ": " << name << " " << value;
            written[form.format][name].insert(value);
        }
    }
    for (const auto& [format, dimensions] : listed)
        for (const auto& [name, values] : dimensions)
            for (const std::string& value : values)
                EXPECT_TRUE(written[format][name].count(value))
                    << format << " " << name << " " << value << " never written";
    for (const auto& [format, dimensions] : listed)
        for (const auto& [a, a_values] : dimensions)
            for (const auto& [b, b_values] : dimensions) {
                if (a == b) continue;
                std::map<std::string, int> forms_with;              // a value of a: its forms that record b
                std::map<std::string, std::set<std::string>> met;  // a value of a: the values of b beside it
                std::set<std::string> b_taken;
                for (const Form& form : forms) {
                    if (form.format != format) continue;
                    const auto at = form.dimensions.find(a), bt = form.dimensions.find(b);
                    if (at == form.dimensions.end() || bt == form.dimensions.end()) continue;
                    ++forms_with[at->second];
                    met[at->second].insert(bt->second);
                    b_taken.insert(bt->second);
                }
                if (b_taken.size() < 2) continue;
                for (const auto& [value, count] : forms_with)
                    EXPECT_TRUE(count < 2 || met[value].size() >= 2 ||
                                forced.count(format + " " + a + " " + value + " " + b))
                        << format << ": " << a << " " << value << " (" << count << " forms) always with " << b
                        << " " << *met[value].begin();
            }
}

// One test a form (its index in legal_forms()), so that each form passes or fails on its own.
class LegalForm : public testing::TestWithParam<std::size_t> {
protected:
    // The forms written once, in a folder the suite shares; their twins made from the files.
    static void SetUpTestSuite()
    {
        folder_ = new test_support::temp_folder("legal-forms");
        for (const Form& form : forms()) form.sample.write(folder_->path() / form.sample.name);
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }

public:
    static const std::vector<Form>& forms()
    {
        static const std::vector<Form> all = image_samples::legal_forms();
        return all;
    }

protected:
    const Form& form_ = forms()[GetParam()];
    const fs::path path_ = folder_->path() / form_.sample.name;
    static test_support::temp_folder* folder_;
};

test_support::temp_folder* LegalForm::folder_ = nullptr;

// decode_image into frames of this process's memory (so that, in the sanitizer builds, a write
// outside the frame is a report) and into guarded frames (a fault, whoever writes), then the host's
// conversion: in a forked child, so that such a write ends the child, not the suite.
TEST_P(LegalForm, DecodesInProcessToItsTwin)
{
    const test_support::child_end end = test_support::run_in_child(
        [&] {
            const std::vector<std::uint8_t> bytes =
                BrellixCore::platform::read_file_bytes(path_, std::size_t{1} << 24);
            GuardedFrames before_guard(true), after_guard(false);
            const std::pair<const char*, ofxhost::FrameStore*> stores[] = {
                {"decode", &ofxhost::frames_in_memory()},
                {"guarded", &before_guard},
                {"guarded", &after_guard}};
            for (const auto& [label, frames] : stores) {
                try {
                    const cv::Mat decoded = ofxhost::decode_image(ofxhost::MemoryBytes(bytes), {}, *frames);
                    const ofxhost::Image image = ofxhost::host_image(decoded, form_.sample.name);
                    EXPECT_TRUE(form_.refusal.empty()) << "read, not refused";
                    if (form_.refusal.empty()) {
                        EXPECT_TRUE(equals_twin(form_.twin(path_), image.width, image.height,
                                                top_first(image), label, form_.sample.name));
                    }
                } catch (const std::exception& e) {
                    report(label, form_.sample.name, "refused");
                    EXPECT_FALSE(form_.refusal.empty()) << "refused: " << e.what();
                    EXPECT_NE(std::string(e.what()).find(form_.refusal), std::string::npos) << e.what();
                }
            }
        },
        std::chrono::minutes(1));
    if (end.signal != 0) report("decode", form_.sample.name, "signal " + std::to_string(end.signal));
    EXPECT_TRUE(end.passed()) << end.describe();
}

// The host with the probe bundle, its render a plain copy of the source (Mode Plain, Gain 1): its
// output frame equals the twin; a form it does not take is refused naming the file and the form.
TEST_P(LegalForm, TheHostRendersItAsItsTwin)
{
    const fs::path out = folder_->path() / (form_.sample.name + ".out.exr"),
                   errors = folder_->path() / (form_.sample.name + ".errors.txt");
    const int status = test_support::run_program(
        OFXHOST_PROGRAM, {"--bundle", HOST_PROBE_BUNDLE, "--in", path_.string(), "--out", out.string(), "--param", "Mode=Plain"},
        errors);
    const std::string said = test_support::read_text(errors);
    if (status != 0) report("host", form_.sample.name, "status " + std::to_string(status));
    if (!form_.refusal.empty()) {
        EXPECT_EQ(status, 1) << said;
        EXPECT_NE(said.find(path_.string()), std::string::npos) << said;
        EXPECT_NE(said.find(form_.refusal), std::string::npos) << said;
        return;
    }
    ASSERT_EQ(status, 0) << said;
    int width = 0, height = 0;
    const std::vector<float> frame = exr_frame(out, width, height);
    EXPECT_TRUE(equals_twin(form_.twin(path_), width, height, frame, "host", form_.sample.name));
}

// A TIFF orientation by its name in the forms' table: 1 top-left to 8 left-bottom.
int tiff_orientation(const std::string& name)
{
    static const char* const names[] = {"top-left",  "top-right", "bottom-right", "bottom-left",
                                        "left-top",  "right-top", "right-bottom", "left-bottom"};
    for (int i = 0; i < 8; ++i)
        if (name == names[i]) return i + 1;
    throw std::invalid_argument("no orientation " + name);
}

// Where TIFF 6.0 shows stored pixel (sx, sy) of a stored picture w x h: orientation 1-4 put its
// 0th row at the top or bottom and its 0th column at the left or right; 5-8 its 0th row on the
// left or right side and its 0th column at the top or bottom.
void shown_at(int orientation, int w, int h, int sx, int sy, int& x, int& y)
{
    const bool rows_are_columns = orientation >= ORIENTATION_LEFTTOP;
    const bool row_flipped = orientation == ORIENTATION_BOTRIGHT || orientation == ORIENTATION_BOTLEFT ||
                             orientation == ORIENTATION_RIGHTTOP || orientation == ORIENTATION_RIGHTBOT;
    const bool column_flipped = orientation == ORIENTATION_TOPRIGHT || orientation == ORIENTATION_BOTRIGHT ||
                                orientation == ORIENTATION_RIGHTBOT || orientation == ORIENTATION_LEFTBOT;
    const int row = row_flipped ? h - 1 - sy : sy, column = column_flipped ? w - 1 - sx : sx;
    x = rows_are_columns ? row : column;
    y = rows_are_columns ? column : row;
}

// The form's twin beside its reference library's own reading, where that library reads it in
// another way than the twin is made: libtiff's RGBA interface (8-bit, colours premultiplied or not
// by an unassociated alpha it finds, alpha only where the first extra sample is one) for the
// integer TIFF forms of 8 and 16 bits, its pixels where TIFF 6.0's orientation shows them, within
// one 8-bit step; OpenEXR's RGBA interface (halves) for the EXR forms it takes (no unsigned
// integers, no subsampled channel beside R, G, B or Y, chroma on every second pixel of every
// second line), within the twin's tolerance and a half's rounding, and for the luminance and
// chroma it does not take, OpenEXR's conversion of them.
TEST_P(LegalForm, ItsTwinIsWhatItsReferenceLibraryReads)
{
    if (!form_.refusal.empty()) return;
    const Twin twin = form_.twin(path_);
    const auto& d = form_.dimensions;
    const auto is = [&](const char* name, const char* value) {
        const auto at = d.find(name);
        return at != d.end() && at->second == value;
    };
    if (form_.format == "tiff" && (is("sample", "u8") || is("sample", "u16") || d.count("sample") == 0)) {
        TIFF* tiff = TIFFOpen(path_.c_str(), "r");
        ASSERT_NE(tiff, nullptr);
        char message[1024] = {};
        TIFFRGBAImage image{};
        // libtiff's RGBA interface takes no 16-bit CMYK, does not invert 16-bit min-is-white and
        // drops the alpha of contiguous 16-bit grey.
        const bool unlike_tiff =
            is("sample", "u16") &&
            (is("photometric", "white") || (is("photometric", "grey") && is("planar", "contiguous")));
        if (unlike_tiff || !TIFFRGBAImageOK(tiff, message) ||
            !TIFFRGBAImageBegin(&image, tiff, 0, message)) {
            TIFFClose(tiff);
            return;
        }
        // libtiff's raster in stored order, top row first; the twin's pixels are where TIFF 6.0 shows them.
        image.orientation = image.req_orientation = ORIENTATION_TOPLEFT;
        const int alpha = image.alpha;
        // libtiff takes a first extra sample of unspecified kind beside RGB as associated alpha,
        // whatever follows it: not where the host reads alpha.
        if (alpha != 0 && d.count("extra") && d.at("extra").rfind("unspecified", 0) == 0) {
            TIFFRGBAImageEnd(&image);
            TIFFClose(tiff);
            return;
        }
        std::vector<std::uint32_t> raster(std::size_t(image.width) * image.height);
        const int got = TIFFRGBAImageGet(&image, raster.data(), image.width, image.height);
        TIFFRGBAImageEnd(&image);
        TIFFClose(tiff);
        ASSERT_TRUE(got) << "libtiff does not read it";
        const int w = int(image.width), h = int(image.height);
        const int orientation = tiff_orientation(d.at("orientation"));
        ASSERT_EQ(orientation >= ORIENTATION_LEFTTOP ? h : w, twin.width);
        double largest = 0;
        for (int sy = 0; sy < h; ++sy)
            for (int sx = 0; sx < w; ++sx) {
                const std::uint32_t pixel = raster[std::size_t(sy) * std::size_t(w) + std::size_t(sx)];
                int x = 0, y = 0;
                shown_at(orientation, w, h, sx, sy, x, y);
                const float* expected =
                    &twin.rgba[(std::size_t(y) * std::size_t(twin.width) + std::size_t(x)) * 4];
                const double a = alpha != 0 ? expected[3] : 1.0;
                // Its readers premultiply an unassociated alpha or do not, by photometric and layout.
                const double premultiplied = alpha == EXTRASAMPLE_UNASSALPHA ? a : 1.0;
                const double libtiff[4] = {TIFFGetR(pixel) / 255.0, TIFFGetG(pixel) / 255.0,
                                           TIFFGetB(pixel) / 255.0, TIFFGetA(pixel) / 255.0};
                for (int c = 0; c < 3; ++c)
                    largest =
                        std::max(largest, std::min(std::fabs(libtiff[c] - expected[c]),
                                                   std::fabs(libtiff[c] - expected[c] * premultiplied)));
                largest = std::max(largest, std::fabs(libtiff[3] - a));
            }
        // One 8-bit step: libtiff's 16-bit samples are their high bytes, its colours rounded; one
        // more where it premultiplies; three for YCbCr of studio range (it truncates Y and chroma
        // scaled from their ReferenceBlackWhite to whole steps before converting them).
        const double steps = is("ycbcr-reference", "studio-range") ? 3.0
                             : alpha == EXTRASAMPLE_UNASSALPHA     ? 2.0
                                                                   : 1.0;
        EXPECT_LE(largest, steps / 255 + 1e-6);
    }
    // The RGBA interface takes chroma for every second pixel of every second line; tiles (which
    // hold no subsampled channel) of full chroma it reads as if it were so.
    if (form_.format == "exr" && !(d.count("yc-sampling") && d.at("yc-sampling") != "y1-c2")) {
        namespace Imf = OPENEXR_IMF_NAMESPACE;
        std::vector<Imf::Rgba> pixels(std::size_t(twin.width) * std::size_t(twin.height));
        try {
            Imf::RgbaInputFile file(path_.c_str());
            for (auto channel = file.header().channels().begin(); channel != file.header().channels().end();
                 ++channel)
                if (channel.channel().type == Imf::UINT) return;
            const IMATH_NAMESPACE::Box2i window = file.dataWindow();
            file.setFrameBuffer(pixels.data() - window.min.x - std::ptrdiff_t(window.min.y) * twin.width, 1,
                                std::size_t(twin.width));
            file.readPixels(window.min.y, window.max.y);
        } catch (const std::exception&) {
            return;  // subsampled otherwise than the RGBA interface takes
        }
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            const float read[4] = {pixels[i].r, pixels[i].g, pixels[i].b, pixels[i].a};
            for (int c = 0; c < 4; ++c) {
                const float expected = twin.rgba[4 * i + std::size_t(c)];
                ASSERT_LE(std::fabs(read[c] - expected), twin.tolerance + std::fabs(expected) / 1024)
                    << "pixel " << i << " channel " << c;
            }
        }
    }
    // Luminance and chroma the RGBA interface does not take: OpenEXR's own conversion
    // (RgbaYca::YCAtoRGBA) of each sample over the pixels it covers.
    if (form_.format == "exr" && d.count("yc-sampling") && d.at("yc-sampling") != "y1-c2") {
        namespace Imf = OPENEXR_IMF_NAMESPACE;
        Imf::InputFile file(path_.c_str());
        const IMATH_NAMESPACE::Box2i window = file.header().dataWindow();
        const auto& channels = file.header().channels();
        std::vector<std::vector<float>> planes;
        std::vector<const Imf::Channel*> sampled;
        Imf::FrameBuffer buffer;
        for (const char* name : {"Y", "RY", "BY", "A"}) {
            const Imf::Channel* channel = channels.findChannel(name);
            sampled.push_back(channel);
            planes.emplace_back();
            if (channel == nullptr) continue;
            const int width = twin.width / channel->xSampling, height = twin.height / channel->ySampling;
            planes.back().resize(std::size_t(width) * std::size_t(height));
            const std::ptrdiff_t origin =
                window.min.x / channel->xSampling + std::ptrdiff_t(window.min.y / channel->ySampling) * width;
            buffer.insert(name, Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(planes.back().data() - origin),
                                           sizeof(float), sizeof(float) * std::size_t(width),
                                           channel->xSampling, channel->ySampling));
        }
        file.setFrameBuffer(buffer);
        file.readPixels(window.min.y, window.max.y);
        const auto held = [&](std::size_t c, int x, int y) {
            const Imf::Channel* channel = sampled[c];
            if (channel == nullptr) return 1.0f;
            return planes[c][std::size_t(y / channel->ySampling) * std::size_t(twin.width / channel->xSampling) +
                             std::size_t(x / channel->xSampling)];
        };
        const IMATH_NAMESPACE::V3f yw = Imf::RgbaYca::computeYw(Imf::Chromaticities());
        for (int y = 0; y < twin.height; ++y)
            for (int x = 0; x < twin.width; ++x) {
                const Imf::Rgba in(held(1, x, y), held(0, x, y), held(2, x, y), held(3, x, y));
                Imf::Rgba out;
                Imf::RgbaYca::YCAtoRGBA(yw, 1, &in, &out);
                const float read[4] = {out.r, out.g, out.b, out.a};
                for (int c = 0; c < 4; ++c) {
                    const float expected = twin.rgba[(std::size_t(y) * std::size_t(twin.width) + std::size_t(x)) * 4 +
                                                     std::size_t(c)];
                    ASSERT_LE(std::fabs(read[c] - expected), twin.tolerance) << x << ", " << y << " channel " << c;
                }
            }
    }
}

// The tests named by their forms ("exr_rgba_half_none_exr").
INSTANTIATE_TEST_SUITE_P(Every, LegalForm, testing::Range(std::size_t{0}, LegalForm::forms().size()),
                         [](const testing::TestParamInfo<std::size_t>& param_info) {
                             std::string name = LegalForm::forms()[param_info.param].sample.name;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

}  // namespace
