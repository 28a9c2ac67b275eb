// The checked reader against OpenCV's own decoders: every legal file (EXR of every pixel type,
// channel set, layout and compression; TIFF, PNG, JPEG) reads to the very frame cv::imread gives
// (straight where OpenCV's premultiplies),
// the legal files at the reader's limits read, and the crafted files whose decoding would cost
// gigabytes are refused naming why (or, the contact sheet's tall images, read).
#include <gtest/gtest.h>
#include <test_support/file_text.h>
#include <test_support/child_process.h>
#include <test_support/image_samples.h>
#include <test_support/run_program.h>
#include <test_support/temp_folder.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
#include <ImfRgbaFile.h>
#include <tiffio.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <ofxhost/errors.h>
#include <ofxhost/image_file.h>
#include <platform/file.h>

#include "decode_in_child.h"
#include "decoding_process.h"
#include "image_decoders.h"
#include "image_reader.h"
#include <ofxhost/decoding_service.h>

namespace {

namespace fs = std::filesystem;

// True when both hold the same type, size and bytes (NaN is no exception).
::testing::AssertionResult same_samples(const cv::Mat& read, const cv::Mat& decoded)
{
    if (read.type() != decoded.type() || read.size() != decoded.size())
        return ::testing::AssertionFailure()
               << "read type " << read.type() << " " << read.cols << "x" << read.rows << ", OpenCV type "
               << decoded.type() << " " << decoded.cols << "x" << decoded.rows;
    const std::size_t row_bytes = static_cast<std::size_t>(read.cols) * read.elemSize();
    for (int y = 0; y < read.rows; ++y)
        if (std::memcmp(read.ptr(y), decoded.ptr(y), row_bytes) != 0)
            return ::testing::AssertionFailure() << "row " << y << " differs";
    return ::testing::AssertionSuccess();
}

// Runs `body` while another thread of this process waits: the reader then cannot fork this
// process, and asks the decoding service started while it ran one thread.
void with_another_thread(const std::function<void()>& body)
{
    std::promise<void> done;
    std::thread waiting([ended = done.get_future()]() mutable { ended.wait(); });
    try {
        body();
    } catch (...) {
        done.set_value();
        waiting.join();
        throw;
    }
    done.set_value();
    waiting.join();
}


// The crafted file named `name`.
image_samples::Sample crafted_sample(const std::string& name)
{
    for (const image_samples::Crafted& crafted : image_samples::crafted_samples())
        if (crafted.sample.name == name) return crafted.sample;
    ADD_FAILURE() << "no crafted file " << name;
    return {name, [](const fs::path&) {}};
}

// The 1000 legal AC scans of ac-scans-1000.jpg read whole (beyond the scans' usual work) with a
// CPU time of 1 s before its header is read and `per_megapixel` s for each of its 16.8 megapixels
// after.
ofxhost::ReadLimits every_scan_read(double per_megapixel)
{
    ofxhost::ReadLimits limits;
    limits.max_jpeg_passes = INT32_MAX;
    limits.max_jpeg_work = UINT64_MAX;
    limits.decode_cpu_seconds = 1;
    limits.decode_cpu_seconds_per_megapixel = per_megapixel;
    return limits;
}

using test_support::decode_or_refusal;

class ImageReaderTest : public testing::Test {
protected:
    // OpenCV reads EXR only when its switch is on; it reads it once.
    static void SetUpTestSuite()
    {
        ::setenv("OPENCV_IO_ENABLE_OPENEXR", "1", 1);
        ofxhost::start_image_decoding_service();  // this process runs one thread yet
    }
    const test_support::temp_folder temp_folder_{"ofxhost-image-reader"};
    const fs::path& folder_ = temp_folder_.path();
};

// The legal files OpenCV's decoder reads otherwise than their format defines: 8-bit RGBA TIFF of
// unassociated alpha, whose colour it premultiplies by alpha (the reader passes it straight).
bool premultiplied_by_opencv(const std::string& name)
{
    return name == "strips-8-4.tif" || name == "tiles-8-4.tif";
}

// The host's frames of both: the reader gives grey and alpha as 2 channels where OpenCV's decoder
// gives BGRA; the host reads them alike.
::testing::AssertionResult same_frames(const cv::Mat& read, const cv::Mat& decoded)
{
    const ofxhost::Image ours = ofxhost::host_image(read, "read"), theirs = ofxhost::host_image(decoded, "decoded");
    if (ours.width != theirs.width || ours.height != theirs.height)
        return ::testing::AssertionFailure() << "read " << ours.width << "x" << ours.height << ", OpenCV "
                                             << theirs.width << "x" << theirs.height;
    if (std::memcmp(ours.rgba.data(), theirs.rgba.data(), ours.byte_size()) != 0)
        return ::testing::AssertionFailure() << "the frames differ";
    return ::testing::AssertionSuccess();
}

// `read` straight, as the file stores it, where OpenCV's 8-bit BGRA `decoded` is its colour
// premultiplied by alpha (rounded), and the same alpha.
::testing::AssertionResult straight_of(const cv::Mat& read, const cv::Mat& decoded)
{
    if (read.type() != CV_8UC4 || decoded.type() != CV_8UC4 || read.size() != decoded.size())
        return ::testing::AssertionFailure() << "read type " << read.type() << ", OpenCV type " << decoded.type();
    int straight = 0;  // pixels whose colour premultiplying changes
    for (int y = 0; y < read.rows; ++y)
        for (int x = 0; x < read.cols; ++x) {
            const cv::Vec4b ours = read.at<cv::Vec4b>(y, x), theirs = decoded.at<cv::Vec4b>(y, x);
            if (ours[3] != theirs[3]) return ::testing::AssertionFailure() << "alpha differs at " << x << "," << y;
            for (int c = 0; c < 3; ++c) {
                const int premultiplied = (ours[c] * ours[3] + 127) / 255;
                if (premultiplied != theirs[c])
                    return ::testing::AssertionFailure()
                           << "at " << x << "," << y << " " << int(ours[c]) << " x alpha " << int(ours[3])
                           << " is not OpenCV's " << int(theirs[c]);
                straight += premultiplied != ours[c];
            }
        }
    if (straight == 0) return ::testing::AssertionFailure() << "no colour changes by premultiplying";
    return ::testing::AssertionSuccess();
}

// Luminance and chroma as OpenEXR's RGBA interface reads them (it reconstructs the chroma, which
// OpenCV's decoder does otherwise): B, G, R (and A), top row first.
cv::Mat read_by_rgba_interface(const fs::path& path)
{
    Imf::RgbaInputFile file(path.c_str(), 0);
    const IMATH_NAMESPACE::Box2i window = file.dataWindow();
    const int width = window.max.x - window.min.x + 1, height = window.max.y - window.min.y + 1;
    std::vector<Imf::Rgba> pixels(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    file.setFrameBuffer(pixels.data() - window.min.x - static_cast<std::ptrdiff_t>(window.min.y) * width, 1,
                        static_cast<std::size_t>(width));
    file.readPixels(window.min.y, window.max.y);
    const bool alpha = (file.channels() & Imf::WRITE_A) != 0;
    cv::Mat image(height, width, CV_32FC(alpha ? 4 : 3));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const Imf::Rgba& in = pixels[static_cast<std::size_t>(y * width + x)];
            float* out = image.ptr<float>(y) + x * image.channels();
            out[0] = in.b, out[1] = in.g, out[2] = in.r;
            if (alpha) out[3] = in.a;
        }
    return image;
}

// A legal file read as OpenCV's decoder reads it, or where that is not as the format defines its
// pixels, as its format's library reads it or straight.
::testing::AssertionResult reads_as_defined(const fs::path& path)
{
    const std::string name = path.filename().string();
    const cv::Mat read = ofxhost::read_image_file(path);
    if (name.rfind("luminance-chroma", 0) == 0) return same_samples(read, read_by_rgba_interface(path));
    const cv::Mat decoded = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
    if (decoded.empty()) return ::testing::AssertionFailure() << "OpenCV cannot read it";
    return premultiplied_by_opencv(name) ? straight_of(read, decoded) : same_frames(read, decoded);
}

TEST_F(ImageReaderTest, ReadsEveryLegalFileAsOpenCVDecodesIt)
{
    for (const image_samples::Sample& sample : image_samples::legal_samples()) {
        const fs::path path = folder_ / sample.name;
        sample.write(path);
        EXPECT_TRUE(reads_as_defined(path)) << sample.name;
        fs::remove(path);
    }
}

// A reader running other threads reads as one alone does.
TEST_F(ImageReaderTest, ReadsAsOpenCVDecodesWhereOtherThreadsRun)
{
    with_another_thread([&] {
        for (const image_samples::Sample& sample : image_samples::legal_samples()) {
            const fs::path path = folder_ / sample.name;
            sample.write(path);
            EXPECT_TRUE(reads_as_defined(path)) << sample.name;
            fs::remove(path);
        }
    });
}

TEST_F(ImageReaderTest, ReadsTheLegalFilesAtItsLimits)
{
    for (const image_samples::Sample& sample : image_samples::large_legal_samples()) {
        const fs::path path = folder_ / sample.name;
        sample.write(path);
        const cv::Mat image = ofxhost::read_image_file(path);
        EXPECT_TRUE(same_samples(image, cv::imread(path.string(), cv::IMREAD_UNCHANGED))) << sample.name;
        fs::remove(path);
    }
}

TEST_F(ImageReaderTest, RefusesCraftedFilesNamingWhy)
{
    for (const image_samples::Crafted& crafted : image_samples::crafted_samples()) {
        const fs::path path = folder_ / crafted.sample.name;
        crafted.sample.write(path);
        try {
            const cv::Mat image = ofxhost::read_image_file(path);
            EXPECT_TRUE(crafted.reason.empty()) << crafted.sample.name << " was read";
        } catch (const ofxhost::HostError& e) {
            const std::string text = e.what();
            EXPECT_FALSE(crafted.reason.empty()) << text;
            EXPECT_EQ(text.rfind("cannot read image " + path.string() + ": ", 0), 0u) << text;
            EXPECT_NE(text.find(crafted.reason), std::string::npos) << crafted.sample.name << ": " << text;
            // A reason a library left empty still says something.
            EXPECT_FALSE(text.ends_with(": ") || text.ends_with(":")) << crafted.sample.name << ": " << text;
        }
        fs::remove(path);
    }
}

// The decoding process's bounds hold while the decoder runs, whatever it does: a decode that
// spends more memory or CPU time than its image and the margins allow is ended and refused, naming
// the bound. (Here the decoders' own checks are lifted or the margins made small, so that only the
// process bounds stand.)
TEST_F(ImageReaderTest, TheDecodingProcessEndsADecodePastItsBounds)
{
    ofxhost::ReadLimits little_memory;
    little_memory.decode_memory_margin = 1 << 20;
    ofxhost::ReadLimits unchecked_decompression;  // as much as the file's 1024 DWAA chunks inflate to
    unchecked_decompression.max_exr_decoded_bytes = UINT64_MAX;
    unchecked_decompression.decode_memory_margin = std::uint64_t{4} << 30;  // its chunks' 256 MiB, and more
    unchecked_decompression.decode_cpu_seconds = 1;
    unchecked_decompression.decode_cpu_seconds_per_megapixel = 0;
    ofxhost::ReadLimits unchecked_scans;
    unchecked_scans.max_jpeg_passes = INT32_MAX;
    unchecked_scans.max_jpeg_work = UINT64_MAX;
    unchecked_scans.decode_cpu_seconds = 1;
    unchecked_scans.decode_cpu_seconds_per_megapixel = 0;

    // Its one ZIP chunk of 512 float channels, 134 MB, which ZIP's decompressor holds twice over
    // within the margin, is set aside anew whatever the test's own heap holds (glibc keeps at most
    // 64 MiB free at its heap's end).
    image_samples::Sample large{"layers-zip.exr", [](const fs::path& path) {
                                    image_samples::write_exr(path, {.width = 4096,
                                                                    .height = 16,
                                                                    .channels = image_samples::rgba_channels(
                                                                        image_samples::kFloat, true, 508),
                                                                    .compression = image_samples::kZip});
                                }};
    std::vector<std::tuple<image_samples::Sample, ofxhost::ReadLimits, std::string>> cases;
    cases.emplace_back(large, little_memory, "needs more than the 2 MiB of memory its image may take");
    for (const image_samples::Crafted& crafted : image_samples::crafted_samples()) {
        if (crafted.sample.name == "dwaa-1024-chunks.exr")
            cases.emplace_back(crafted.sample, unchecked_decompression, "s of CPU time its image may take");
        if (crafted.sample.name == "ac-scans-5000.jpg")
            cases.emplace_back(crafted.sample, unchecked_scans, "s of CPU time its image may take");
    }
    ASSERT_EQ(cases.size(), 3u);
    // From a reader alone in its process and from one running other threads.
    const auto refuse_every_case = [&] {
        for (const auto& [sample, limits, reason] : cases) {
            const fs::path path = folder_ / sample.name;
            sample.write(path);
            const BrellixCore::platform::unique_fd file = BrellixCore::platform::open_file(path, O_RDONLY);
            ASSERT_TRUE(file) << path;
            try {
                ofxhost::decode_image_in_child(file.get(), limits);
                ADD_FAILURE() << sample.name << " was read";
            } catch (const ofxhost::UnreadableImage& e) {
                EXPECT_NE(std::string(e.what()).find(reason), std::string::npos)
                    << sample.name << ": " << e.what();
            }
        }
    };
    refuse_every_case();
    with_another_thread(refuse_every_case);
    // Within its bounds the same decode hands back the frame the decoder made.
    const fs::path path = folder_ / large.name;
    const BrellixCore::platform::unique_fd file = BrellixCore::platform::open_file(path, O_RDONLY);
    EXPECT_TRUE(same_samples(ofxhost::decode_image_in_child(file.get()),
                             cv::imread(path.string(), cv::IMREAD_UNCHANGED)));
}

// A legal decode whose cost lies between the bounds set before its header is read and those its
// header declares reads: its CPU time (the soft limit raised under a hard one set once) and the
// coefficients libjpeg keeps for a progressive file (declared beside its frame).
TEST_F(ImageReaderTest, ReadsADecodeThatCostsMoreThanTheBaseBoundsWithinWhatItsHeaderDeclares)
{
    const image_samples::Sample ac_scans = crafted_sample("ac-scans-1000.jpg");
    const image_samples::Sample progressive{"progressive-4096.jpg", [](const fs::path& path) {
                                                cv::Mat pattern(4096, 4096, CV_8UC3);
                                                cv::randu(pattern, 0, 256);
                                                cv::imwrite(path.string(), pattern,
                                                            {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
                                            }};
    ofxhost::ReadLimits little_margin;  // its 52 MB of coefficients beyond the margin
    little_margin.decode_memory_margin = std::uint64_t{24} << 20;
    const std::vector<std::pair<image_samples::Sample, ofxhost::ReadLimits>> cases = {
        {ac_scans, every_scan_read(4)}, {progressive, little_margin}};
    for (const auto& [sample, limits] : cases) {
        const fs::path path = folder_ / sample.name;
        sample.write(path);
        cv::Mat frame;
        EXPECT_EQ(decode_or_refusal(path, limits, &frame), "") << sample.name;
        EXPECT_TRUE(same_samples(frame, cv::imread(path.string(), cv::IMREAD_UNCHANGED))) << sample.name;
        fs::remove(path);
    }
}

// The limits a reader was started under stay in force in its decoding process: a lower one ends
// a decode, named as the reader's own, and a file-size limit does not count the frame.
TEST_F(ImageReaderTest, KeepsTheLimitsTheReaderWasStartedUnder)
{
    const fs::path ac_scans = folder_ / "ac-scans-1000.jpg";
    crafted_sample(ac_scans.filename().string()).write(ac_scans);
    const fs::path layers = folder_ / "layers-dwab.exr";  // a 168 MB chunk and frame
    image_samples::write_exr(layers, {.width = 4096,
                                      .height = 256,
                                      .channels = image_samples::rgba_channels(image_samples::kFloat, true, 12),
                                      .compression = image_samples::kDwab});
    const fs::path float_rgba = folder_ / "float-1024.exr";  // a 16 MiB frame
    image_samples::write_exr(float_rgba, {.width = 1024,
                                          .height = 1024,
                                          .channels = image_samples::rgba_channels(image_samples::kFloat, true),
                                          .compression = image_samples::kZip});
    struct Case {
        int resource;
        rlim_t limit;  // beyond what the reader maps already, for its address space
        fs::path file;
        ofxhost::ReadLimits limits;
        std::string refusal;  // empty: read
    };
    const std::vector<Case> cases = {
        {RLIMIT_CPU, 1, ac_scans, every_scan_read(4), "1 s of CPU time this program's own limit allows (ulimit -t)"},
        {RLIMIT_AS, std::uint64_t{96} << 20, layers, {}, "of address space this program's own limit allows (ulimit -v)"},
        {RLIMIT_FSIZE, 1 << 20, float_rgba, {}, ""},
    };
    for (const Case& each : cases) {
        const test_support::child_end end = test_support::run_in_child(
            [&] {
                // In a fork of this process, alone in it: the reader starts its own service.
                rlimit limit{each.limit, each.limit};
#ifndef __SANITIZE_ADDRESS__
                if (each.resource == RLIMIT_AS)
                    limit.rlim_cur = limit.rlim_max =
                        each.limit + static_cast<rlim_t>(::sysconf(_SC_PAGESIZE)) * [] {
                            long pages = 0;
                            std::FILE* statm = std::fopen("/proc/self/statm", "r");
                            if (statm != nullptr && std::fscanf(statm, "%ld", &pages) != 1) pages = 0;
                            if (statm != nullptr) std::fclose(statm);
                            return static_cast<rlim_t>(pages);
                        }();
#else
                if (each.resource == RLIMIT_AS) GTEST_SKIP() << "sanitizers map terabytes";
#endif
                ASSERT_EQ(::setrlimit(each.resource, &limit), 0);
                const std::string refusal = decode_or_refusal(each.file, each.limits);
                if (each.refusal.empty())
                    EXPECT_EQ(refusal, "") << each.file;
                else
                    EXPECT_NE(refusal.find(each.refusal), std::string::npos) << each.file << ": " << refusal;
            },
            std::chrono::seconds(120));
        EXPECT_TRUE(end.passed() || end.skipped()) << each.file << ": " << end.describe();
    }
}

// A reader that dies, however it is ended, leaves no decoding process behind: the service, the
// watcher and the decoder each end with their parent.
TEST_F(ImageReaderTest, AReaderEndedLeavesNoDecodingProcess)
{
    const fs::path path = folder_ / "ac-scans-1000.jpg";
    crafted_sample(path.filename().string()).write(path);
    for (const int signal : {SIGKILL, SIGTERM}) {
        const test_support::child_end end = test_support::run_in_child(
            [&] {
                // Orphans come here, to be counted.
                ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
                int ready[2];
                ASSERT_EQ(::pipe(ready), 0);
                const pid_t reader = ::fork();
                if (reader == 0) {
                    ::close(ready[0]);
                    (void)!::write(ready[1], "r", 1);
                    decode_or_refusal(path, every_scan_read(4));
                    ::_exit(0);
                }
                ::close(ready[1]);
                char byte = 0;
                ASSERT_EQ(::read(ready[0], &byte, 1), 1);
                ::usleep(500'000);  // the decoder is at work
                ::kill(reader, signal);
                int status = 0;
                ASSERT_EQ(::waitpid(reader, &status, 0), reader);
                ASSERT_TRUE(WIFSIGNALED(status));
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                pid_t left = 0;
                while ((left = ::waitpid(-1, nullptr, WNOHANG)) >= 0 && std::chrono::steady_clock::now() < deadline)
                    if (left == 0) ::usleep(10'000);
                EXPECT_EQ(left, -1) << "decoding processes outlived their reader (signal " << signal << ")";
            },
            std::chrono::seconds(120));
        EXPECT_TRUE(end.passed()) << end.describe();
    }
}

// A reader running other threads that did not start the service is told so, and reads nothing.
TEST_F(ImageReaderTest, RefusesToForkAReaderOfManyThreadsThatStartedNoService)
{
    const fs::path path = folder_ / "colour.png";
    cv::imwrite(path.string(), cv::Mat(8, 8, CV_8UC3, cv::Scalar(1, 2, 3)));
    const test_support::child_end end = test_support::run_in_child(
        [&] {
            with_another_thread([&] {
                EXPECT_NE(decode_or_refusal(path, {}).find("no decoding service runs in this program"),
                          std::string::npos);
            });
        },
        std::chrono::seconds(60));
    EXPECT_TRUE(end.passed()) << end.describe();
}

}  // namespace

namespace {

// A TIFF of `width` x 1 written with libtiff: `setup` sets its fields, `row` is its one row (in a
// strip, or a 16x16 tile when `setup` sets tiles; its planes one after the other when `setup` sets
// planes).
std::vector<std::uint8_t> tiff_bytes(const fs::path& path, int width, const std::function<void(TIFF*)>& setup,
                                     const std::vector<std::uint8_t>& row)
{
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (tiff == nullptr) throw std::runtime_error("cannot write " + path.string());
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    setup(tiff);
    std::uint16_t planar = PLANARCONFIG_CONTIG, samples = 1;
    TIFFGetFieldDefaulted(tiff, TIFFTAG_PLANARCONFIG, &planar);
    TIFFGetFieldDefaulted(tiff, TIFFTAG_SAMPLESPERPIXEL, &samples);
    bool written = true;
    if (TIFFIsTiled(tiff)) {
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(TIFFTileSize(tiff)));
        std::copy(row.begin(), row.end(), tile.begin());
        written = TIFFWriteTile(tiff, tile.data(), 0, 0, 0, 0) >= 0;
    } else if (planar == PLANARCONFIG_SEPARATE) {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
        const std::size_t plane = row.size() / samples;
        for (std::uint16_t s = 0; s < samples; ++s)
            written = written && TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(row.data()) + s * plane, 0, s) >= 0;
    } else {
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 1);
        written = TIFFWriteScanline(tiff, const_cast<std::uint8_t*>(row.data()), 0, 0) >= 0;
    }
    TIFFClose(tiff);
    if (!written) throw std::runtime_error("cannot write " + path.string());
    return BrellixCore::platform::read_file_bytes(path, std::size_t{1} << 20);
}

template <typename T>
std::vector<std::uint8_t> as_bytes(const std::vector<T>& values)
{
    std::vector<std::uint8_t> bytes(values.size() * sizeof(T));
    std::memcpy(bytes.data(), values.data(), bytes.size());
    return bytes;
}

// The TIFF forms the table of legal forms leaves out, each as its format defines its pixels: the
// reader's frame (type and samples, BGR order) within `tolerance` of what was written.
struct TiffCase {
    const char* name;
    int width;
    std::function<void(TIFF*)> setup;
    std::vector<std::uint8_t> row;
    int type;
    std::vector<float> expected;  // the frame's samples in order
    float tolerance = 0;
};

std::vector<TiffCase> tiff_cases()
{
    const auto fields = [](int bits, int samples, int photometric, int format = SAMPLEFORMAT_UINT) {
        return [=](TIFF* tiff) {
            TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
            TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
            TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, photometric);
            TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, format);
        };
    };
    const auto with_extras = [fields](std::vector<std::uint16_t> kinds, int bits = 8, int colours = 3,
                                      int format = SAMPLEFORMAT_UINT, int planar = PLANARCONFIG_CONTIG, int tile = 0) {
        return [=](TIFF* tiff) {
            fields(bits, colours + static_cast<int>(kinds.size()),
                   colours == 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK, format)(tiff);
            TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, static_cast<int>(kinds.size()), kinds.data());
            TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, planar);
            if (tile != 0) {
                TIFFSetField(tiff, TIFFTAG_TILEWIDTH, tile);
                TIFFSetField(tiff, TIFFTAG_TILELENGTH, tile);
            }
        };
    };
    // Palettes of 2^bits entries of red, green and blue.
    const auto palette = [fields](int bits, std::vector<std::uint16_t> red, std::vector<std::uint16_t> green,
                                  std::vector<std::uint16_t> blue) {
        return [=](TIFF* tiff) mutable {
            fields(bits, 1, PHOTOMETRIC_PALETTE)(tiff);
            TIFFSetField(tiff, TIFFTAG_COLORMAP, red.data(), green.data(), blue.data());
        };
    };
    constexpr std::uint16_t unspecified = EXTRASAMPLE_UNSPECIFIED, unassociated = EXTRASAMPLE_UNASSALPHA,
                            associated = EXTRASAMPLE_ASSOCALPHA;
    std::vector<TiffCase> cases;
    // 16-bit floats (1.0, 1.0 and one step, -2.0, 0.5): read as 32-bit floats.
    cases.push_back({"half.tif", 4, fields(16, 1, PHOTOMETRIC_MINISBLACK, SAMPLEFORMAT_IEEEFP),
                     as_bytes(std::vector<std::uint16_t>{0x3c00, 0x3c01, 0xc000, 0x3800}), CV_32FC1,
                     {1.0f, 1.0009765625f, -2.0f, 0.5f}});
    // One extra sample saying nothing of itself is alpha, as stored; of two such, neither is.
    cases.push_back({"unspecified-extra.tif", 2, with_extras({EXTRASAMPLE_UNSPECIFIED}),
                     {10, 20, 30, 40, 50, 60, 70, 80}, CV_8UC4, {30, 20, 10, 40, 70, 60, 50, 80}});
    cases.push_back({"two-unspecified-extras.tif", 2, with_extras({EXTRASAMPLE_UNSPECIFIED, EXTRASAMPLE_UNSPECIFIED}),
                     {10, 20, 30, 40, 41, 50, 60, 70, 80, 81}, CV_8UC3, {30, 20, 10, 70, 60, 50}});
    // Alpha is the first extra sample said to be alpha, wherever it stands among them (at every
    // depth, grey or RGB, in planes or tiles); the others are dropped.
    cases.push_back({"alpha-second-extra.tif", 2, with_extras({unspecified, unassociated}),
                     {10, 20, 30, 40, 41, 50, 60, 70, 80, 81}, CV_8UC4, {30, 20, 10, 41, 70, 60, 50, 81}});
    cases.push_back({"alpha-third-extra.tif", 2, with_extras({unspecified, unspecified, unassociated}),
                     {10, 20, 30, 40, 41, 42, 50, 60, 70, 80, 81, 82}, CV_8UC4, {30, 20, 10, 42, 70, 60, 50, 82}});
    cases.push_back({"associated-alpha-second-16.tif", 1, with_extras({unspecified, associated}, 16),
                     as_bytes(std::vector<std::uint16_t>{1000, 2000, 3000, 4000, 5000}), CV_16UC4,
                     {3000, 2000, 1000, 5000}});
    cases.push_back({"alpha-second-extra-float.tif", 1,
                     with_extras({unspecified, unassociated}, 32, 3, SAMPLEFORMAT_IEEEFP),
                     as_bytes(std::vector<float>{0.125f, 0.25f, 0.5f, 2.0f, 0.75f}), CV_32FC4, {0.5f, 0.25f, 0.125f, 0.75f}});
    cases.push_back({"grey-alpha-second-extra.tif", 2, with_extras({unspecified, unassociated}, 8, 1),
                     {10, 11, 12, 20, 21, 22}, CV_8UC2, {10, 12, 20, 22}});
    cases.push_back({"planar-alpha-second-extra.tif", 2,
                     with_extras({unspecified, unassociated}, 8, 3, SAMPLEFORMAT_UINT, PLANARCONFIG_SEPARATE),
                     {10, 50, 20, 60, 30, 70, 40, 80, 41, 81}, CV_8UC4, {30, 20, 10, 41, 70, 60, 50, 81}});
    cases.push_back({"tiled-alpha-second-extra.tif", 2,
                     with_extras({unspecified, unassociated}, 8, 3, SAMPLEFORMAT_UINT, PLANARCONFIG_CONTIG, 16),
                     {10, 20, 30, 40, 41, 50, 60, 70, 80, 81}, CV_8UC4, {30, 20, 10, 41, 70, 60, 50, 81}});
    // Palettes at their colour map's 16 bits (TIFF 6.0: 65535 is the most of each), B, G, R.
    std::vector<std::uint16_t> red(256), green(256), blue(256);
    for (std::size_t i = 0; i < 256; ++i) {
        red[i] = static_cast<std::uint16_t>(1000 + i);
        green[i] = static_cast<std::uint16_t>(65535 - i);
        blue[i] = static_cast<std::uint16_t>(200 * i);
    }
    cases.push_back({"palette-8.tif", 3, palette(8, red, green, blue), {0, 1, 255}, CV_16UC3,
                     {0, 65535, 1000, 200, 65534, 1001, 51000, 65280, 1255}});
    cases.push_back({"palette-2.tif", 4, palette(2, {1000, 0, 65535, 7}, {1, 2, 3, 4}, {5, 6, 7, 8}), {0x1b}, CV_16UC3,
                     {5, 1, 1000, 6, 2, 0, 7, 3, 65535, 8, 4, 7}});
    // 32-bit unsigned integers, as floats of v / (2^32 - 1).
    cases.push_back({"grey-32.tif", 4, fields(32, 1, PHOTOMETRIC_MINISBLACK),
                     as_bytes(std::vector<std::uint32_t>{0, 4294967295u, 2147483648u, 65536}), CV_32FC1,
                     {0, 1, 0.5f, 65536.0f / 4294967295.0f}, 1e-7f});
    cases.push_back({"rgb-32.tif", 1, fields(32, 3, PHOTOMETRIC_RGB),
                     as_bytes(std::vector<std::uint32_t>{4294967295u, 0, 1073741824u}), CV_32FC3,
                     {0.25f, 0, 1}, 1e-7f});
    // JPEG's YCbCr (its chroma subsampled), converted back to the one colour written (JPEG loses a
    // little of it).
    std::vector<std::uint8_t> colour, read_colour;
    for (int x = 0; x < 16; ++x) {
        colour.insert(colour.end(), {200, 40, 90});
        read_colour.insert(read_colour.end(), {90, 40, 200});
    }
    cases.push_back({"ycbcr-jpeg.tif", 16,
                     [fields](TIFF* tiff) {
                         fields(8, 3, PHOTOMETRIC_YCBCR)(tiff);
                         TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_JPEG);
                         TIFFSetField(tiff, TIFFTAG_JPEGQUALITY, 100);
                         TIFFSetField(tiff, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
                         TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 8);
                     },
                     colour, CV_8UC3, std::vector<float>(read_colour.begin(), read_colour.end()), 4});
    // LogLuv: CIE XYZ of D65 white and of sRGB's red primary, as linear RGB (1, 1, 1) and (1, 0, 0).
    cases.push_back({"logluv.tif", 2,
                     [fields](TIFF* tiff) {
                         fields(16, 3, PHOTOMETRIC_LOGLUV, SAMPLEFORMAT_INT)(tiff);
                         TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_SGILOG);
                         TIFFSetField(tiff, TIFFTAG_SGILOGDATAFMT, SGILOGDATAFMT_FLOAT);
                     },
                     as_bytes(std::vector<float>{0.95047f, 1.0f, 1.08883f, 0.412453f, 0.212671f, 0.019334f}),
                     CV_32FC3, {1, 1, 1, 0, 0, 1}, 0.02f});
    return cases;
}

}  // namespace

// The reader's frame of a TiffCase's file against what was written.
::testing::AssertionResult reads_as_written(const TiffCase& c, const std::vector<std::uint8_t>& bytes)
{
    cv::Mat frame;
    try {
        frame = ofxhost::decode_image(ofxhost::MemoryBytes(bytes));
    } catch (const std::exception& e) {
        return ::testing::AssertionFailure() << "refused: " << e.what();
    }
    if (frame.type() != c.type || frame.total() * static_cast<std::size_t>(frame.channels()) != c.expected.size())
        return ::testing::AssertionFailure() << "read type " << frame.type() << " of " << frame.total()
                                             << " pixels, not type " << c.type;
    cv::Mat samples;
    frame.convertTo(samples, CV_32F);
    const float* read = samples.ptr<float>(0);
    for (std::size_t i = 0; i < c.expected.size(); ++i)
        if (!(std::fabs(read[i] - c.expected[i]) <= c.tolerance))
            return ::testing::AssertionFailure() << "sample " << i << " is " << read[i] << ", not " << c.expected[i];
    return ::testing::AssertionSuccess();
}

TEST_F(ImageReaderTest, ReadsTiffFormsAsTheirFormatDefinesThem)
{
    for (const TiffCase& c : tiff_cases())
        EXPECT_TRUE(reads_as_written(c, tiff_bytes(folder_ / c.name, c.width, c.setup, c.row))) << c.name;
}

// What a decoder library says of a file (libpng's warning of a damaged text chunk, libtiff's of a
// tag it does not know) reaches standard error only through the host's refusal, if at all.
TEST_F(ImageReaderTest, DecoderLibrariesSayNothingOnStandardError)
{
    std::vector<std::uint8_t> png;
    cv::imencode(".png", cv::Mat(3, 5, CV_8UC3, cv::Scalar(10, 200, 30)), png);
    // A text chunk with a wrong CRC after the header (8 + 25 bytes): libpng warns and drops it.
    const std::string text = std::string("\0\0\0\x05tEXta\0bcd", 13) + std::string("\0\0\0\0", 4);
    std::vector<std::uint8_t> damaged(png.begin(), png.begin() + 33);
    damaged.insert(damaged.end(), text.begin(), text.end());
    damaged.insert(damaged.end(), png.begin() + 33, png.end());
    const std::vector<std::uint8_t> cut(png.begin(), png.begin() + static_cast<std::ptrdiff_t>(png.size() / 2));
    const std::vector<std::uint8_t> tiff = tiff_bytes(folder_ / "made.tif", 2,
                                                      [](TIFF* t) {
                                                          TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
                                                          TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 1);
                                                          TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
                                                      },
                                                      {7, 9});
    // The same TIFF with its last tag (the planar configuration, here the default) changed to one
    // libtiff does not know (65000, still in order).
    std::vector<std::uint8_t> unknown_tag = tiff;
    std::uint32_t directory = 0;
    std::uint16_t entries = 0;
    std::memcpy(&directory, unknown_tag.data() + 4, 4);
    ASSERT_LT(directory + 2u, unknown_tag.size());
    std::memcpy(&entries, unknown_tag.data() + directory, 2);
    const std::size_t last = directory + 2u + (entries - 1u) * 12u;
    ASSERT_LT(last + 12u, unknown_tag.size());
    std::uint16_t tag = 0;
    std::memcpy(&tag, unknown_tag.data() + last, 2);
    ASSERT_EQ(tag, TIFFTAG_PLANARCONFIG);
    tag = 65000;
    std::memcpy(unknown_tag.data() + last, &tag, 2);

    const struct {
        const char* name;
        const std::vector<std::uint8_t>& bytes;
        bool read;
    } cases[] = {{"damaged-text.png", damaged, true}, {"unknown-tag.tif", unknown_tag, true}, {"cut.png", cut, false}};
    for (const auto& c : cases) {
        const fs::path path = folder_ / c.name, errors = folder_ / "errors.txt";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(c.bytes.data()),
                                                    static_cast<std::streamsize>(c.bytes.size()));
        const int status = test_support::run_program(
            OFXHOST_PROGRAM, {"--bundle", HOST_PROBE_BUNDLE, "--in", path.string(), "--out", (folder_ / "out.exr").string()},
            errors);
        const std::string said = test_support::read_text(errors);
        if (c.read) {
            EXPECT_EQ(status, 0) << c.name << ": " << said;
            EXPECT_EQ(said, "") << c.name;
        } else {
            EXPECT_EQ(status, 1) << c.name;
            EXPECT_EQ(said.rfind("brellix-ofxhost: cannot read image " + path.string() + ": ", 0), 0u) << said;
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        }
    }
}

// Uncompressed YCbCr (TIFF 6.0, section 21), its chroma subsampled or not, converted with the
// file's coefficients and reference black and white: within one 8-bit step of the section's own
// conversion of the stored samples, each chroma pair spread over its data unit's pixels.
TEST_F(ImageReaderTest, ReadsUncompressedYCbCrAsTheFormatConvertsIt)
{
    const float luma[3] = {0.2126f, 0.7152f, 0.0722f};
    const float reference[6] = {16, 235, 128, 240, 128, 240};
    const int width = 8, height = 4;
    const auto y_at = [](int x, int y) { return 30 + 20 * x + 7 * y; };
    const auto cb_at = [](int ux, int uy) { return 100 + 13 * ux + 5 * uy; };
    const auto cr_at = [](int ux, int uy) { return 150 - 11 * ux + 9 * uy; };
    for (const auto& [h, v] : std::vector<std::pair<int, int>>{{1, 1}, {2, 1}, {2, 2}, {4, 2}}) {
        const fs::path path = folder_ / ("ycbcr-" + std::to_string(h) + "x" + std::to_string(v) + ".tif");
        std::vector<std::uint8_t> units;
        for (int uy = 0; uy < height / v; ++uy)
            for (int ux = 0; ux < width / h; ++ux) {
                for (int y = 0; y < v; ++y)
                    for (int x = 0; x < h; ++x) units.push_back(static_cast<std::uint8_t>(y_at(ux * h + x, uy * v + y)));
                units.push_back(static_cast<std::uint8_t>(cb_at(ux, uy)));
                units.push_back(static_cast<std::uint8_t>(cr_at(ux, uy)));
            }
        TIFF* tiff = TIFFOpen(path.c_str(), "w");
        ASSERT_NE(tiff, nullptr);
        TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, width);
        TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, height);
        TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, 3);
        TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_YCBCR);
        TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, height);
        TIFFSetField(tiff, TIFFTAG_YCBCRSUBSAMPLING, h, v);
        TIFFSetField(tiff, TIFFTAG_YCBCRCOEFFICIENTS, luma);
        TIFFSetField(tiff, TIFFTAG_REFERENCEBLACKWHITE, reference);
        const bool written = TIFFWriteRawStrip(tiff, 0, units.data(), static_cast<tmsize_t>(units.size())) >= 0;
        TIFFClose(tiff);
        ASSERT_TRUE(written);

        cv::Mat frame;
        ASSERT_EQ(decode_or_refusal(path, {}, &frame), "") << path;
        ASSERT_EQ(frame.type(), CV_8UC3);
        ASSERT_EQ(frame.size(), cv::Size(width, height));
        const auto code = [&](int stored, int channel, double range) {
            return (stored - reference[2 * channel]) * range / (reference[2 * channel + 1] - reference[2 * channel]);
        };
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const double luminance = code(y_at(x, y), 0, 255), cb = code(cb_at(x / h, y / v), 1, 127),
                             cr = code(cr_at(x / h, y / v), 2, 127);
                const double red = cr * (2 - 2 * luma[0]) + luminance, blue = cb * (2 - 2 * luma[2]) + luminance;
                const double green = (luminance - luma[2] * blue - luma[0] * red) / luma[1];
                const double expected[3] = {blue, green, red};
                for (int c = 0; c < 3; ++c)
                    EXPECT_LE(std::fabs(frame.at<cv::Vec3b>(y, x)[c] - std::clamp(expected[c], 0.0, 255.0)), 1.0)
                        << path.filename() << " at " << x << "," << y << " channel " << c;
            }
    }
}

// A strip larger than the decoder's piece is decoded some rows at a time into one buffer, and what
// the decode holds is what it declares: it reads with little memory beside its frame, the strip as
// stored and that buffer.
TEST_F(ImageReaderTest, ReadsALargeStripWithinWhatItDeclares)
{
    const fs::path path = folder_ / "one-strip-2048.tif";
    image_samples::write_tiff(
        path, {.width = 2048, .height = 2048, .bits = 16, .samples = 3, .rows_per_strip = 65536, .compression = 8});
    ofxhost::ReadLimits little_margin;
    little_margin.decode_memory_margin = std::uint64_t{16} << 20;
    cv::Mat frame;
    EXPECT_EQ(decode_or_refusal(path, little_margin, &frame), "");
    EXPECT_TRUE(same_samples(frame, cv::imread(path.string(), cv::IMREAD_UNCHANGED)));
}
