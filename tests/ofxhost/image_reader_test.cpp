// The checked reader against OpenCV's own decoders: every legal file (EXR of every pixel type,
// channel set, layout and compression; TIFF, PNG, JPEG) reads to the very samples cv::imread gives,
// the legal files at the reader's limits read, and the crafted files whose decoding would cost
// gigabytes are refused naming why (or, the contact sheet's tall images, read).
#include <gtest/gtest.h>
#include <test_support/image_samples.h>
#include <test_support/temp_folder.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <functional>
#include <future>
#include <thread>
#include <tuple>
#include <vector>

#include <fcntl.h>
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
        if (crafted.sample.name == "ac-scans-1000.jpg")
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

}  // namespace
