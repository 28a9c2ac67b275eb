// The checked reader against OpenCV's own decoders: every legal file (EXR of every pixel type,
// channel set, layout and compression; TIFF, PNG, JPEG) reads to the very samples cv::imread gives,
// the legal files at the reader's limits read, and the crafted files whose decoding would cost
// gigabytes are refused naming why (or, the contact sheet's tall images, read).
#include <gtest/gtest.h>
#include <test_support/child_process.h>
#include <test_support/image_samples.h>
#include <test_support/temp_folder.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <chrono>
#include <functional>
#include <future>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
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

#include <ofxhost/decoding_service.h>

#include "decoding_process.h"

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
    limits.decode_cpu_seconds = 1;
    limits.decode_cpu_seconds_per_megapixel = per_megapixel;
    return limits;
}

// Decodes the file at `path` in the decoding process: its frame, or why it was refused.
std::string decode_or_refusal(const fs::path& path, const ofxhost::ReadLimits& limits, cv::Mat* frame = nullptr)
{
    const BrellixCore::platform::unique_fd file = BrellixCore::platform::open_file(path, O_RDONLY);
    if (!file) return "cannot open " + path.string();
    try {
        const cv::Mat image = ofxhost::decode_image_in_child(file.get(), path.string(), limits);
        if (frame != nullptr) *frame = image;
        return {};
    } catch (const ofxhost::UnreadableImage& e) {
        return e.what();
    }
}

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

TEST_F(ImageReaderTest, ReadsEveryLegalFileAsOpenCVDecodesIt)
{
    for (const image_samples::Sample& sample : image_samples::legal_samples()) {
        const fs::path path = folder_ / sample.name;
        sample.write(path);
        const cv::Mat decoded = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
        ASSERT_FALSE(decoded.empty()) << sample.name;
        EXPECT_TRUE(same_samples(ofxhost::read_image_file(path), decoded)) << sample.name;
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
            EXPECT_TRUE(
                same_samples(ofxhost::read_image_file(path), cv::imread(path.string(), cv::IMREAD_UNCHANGED)))
                << sample.name;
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
    unchecked_scans.decode_cpu_seconds = 1;
    unchecked_scans.decode_cpu_seconds_per_megapixel = 0;

    // Its one DWAB chunk of 40 float channels, 168 MB, is set aside anew whatever the test's own heap
    // holds (glibc keeps at most 64 MiB free at its heap's end).
    image_samples::Sample large{"layers-dwab.exr", [](const fs::path& path) {
                                    image_samples::write_exr(path, {.width = 4096,
                                                                    .height = 256,
                                                                    .channels = image_samples::rgba_channels(
                                                                        image_samples::kFloat, true, 12),
                                                                    .compression = image_samples::kDwab});
                                }};
    std::vector<std::tuple<image_samples::Sample, ofxhost::ReadLimits, std::string>> cases;
    cases.emplace_back(large, little_memory, "needs more than the 17 MiB of memory its image may take");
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
                ofxhost::decode_image_in_child(file.get(), path.string(), limits);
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
    EXPECT_TRUE(same_samples(ofxhost::decode_image_in_child(file.get(), path.string()),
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
