// The image-file writer the host's output, the test chart and the contact sheet go through: the
// format named by the extension in any case (a lossy one read back for its size and channels), a
// name in another format refused naming those written, the file read back through the checked
// reader, and a full disk named by the system's reason with the older file kept.
#include <gtest/gtest.h>
#include <test_support/child_process.h>
#include <test_support/failure_text.h>
#include <test_support/file_text.h>
#include <test_support/scoped_environment.h>
#include <test_support/temp_folder.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ofxhost/errors.h>
#include <ofxhost/image.h>
#include <ofxhost/image_file.h>
#include <platform/file.h>

namespace {

namespace fs = std::filesystem;
using test_support::failure_text;

class ImageFileTest : public testing::Test {
protected:
    const test_support::temp_folder temp_folder_{"ofxhost-image-file"};
    const fs::path& folder_ = temp_folder_.path();
};

// The float BGRA samples a render gives (some above 1), and the 8-bit BGR ones of a contact sheet.
cv::Mat float_samples()
{
    cv::Mat samples(3, 5, CV_32FC4);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            samples.at<cv::Vec4f>(y, x) = {0.3f * float(x), 0.25f * float(y), 0.75f, 0.5f};
    return samples;
}

cv::Mat display_samples()
{
    cv::Mat samples(3, 5, CV_8UC3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x)
            samples.at<cv::Vec3b>(y, x) = {static_cast<unsigned char>(40 * x),
                                           static_cast<unsigned char>(90 * y), 200};
    return samples;
}

bool same_samples(const cv::Mat& a, const cv::Mat& b)
{
    return a.size() == b.size() && a.type() == b.type() && cv::norm(a, b, cv::NORM_INF) == 0;
}

// Each format is written under its extension in any case, as the format stores the samples given:
// floats in EXR (8-bit samples scaled to 0..1), as they are in TIFF, 16-bit in PNG for floats (8-bit
// kept), 8-bit BGR in JPEG (the alpha dropped; lossy, so only the size and channels are checked).
TEST_F(ImageFileTest, WritesTheFormatOfTheExtensionInAnyCase)
{
    const cv::Mat floats = float_samples();
    const cv::Mat display = display_samples();
    cv::Mat floats_16, display_float;
    floats.convertTo(floats_16, CV_16U, 65535.0);
    display.convertTo(display_float, CV_32F, 1.0 / 255.0);
    struct Case {
        const char* name;
        const cv::Mat& samples;
        int type;              // as read back
        const cv::Mat* exact;  // the samples the file holds, or nullptr for a lossy format
    };
    for (const Case& c : std::vector<Case>{
             {"a.exr", floats, CV_32FC4, &floats},
             {"a.EXR", floats, CV_32FC4, &floats},
             {"a.tif", floats, CV_32FC4, &floats},
             {"a.TIFF", floats, CV_32FC4, &floats},
             {"a.png", floats, CV_16UC4, &floats_16},
             {"a.PNG", floats, CV_16UC4, &floats_16},
             {"a.jpg", floats, CV_8UC3, nullptr},
             {"a.JPG", floats, CV_8UC3, nullptr},
             {"a.Jpeg", floats, CV_8UC3, nullptr},
             {"s.png", display, CV_8UC3, &display},
             {"s.Exr", display, CV_32FC3, &display_float},
             {"s.tif", display, CV_8UC3, &display},
             {"s.jpeg", display, CV_8UC3, nullptr},
         }) {
        const fs::path path = folder_ / c.name;
        ofxhost::write_image_file(path, c.samples);
        const cv::Mat back = cv::imread(path.string(), cv::IMREAD_UNCHANGED);
        EXPECT_EQ(back.type(), c.type) << c.name;
        EXPECT_EQ(back.size(), c.samples.size()) << c.name;
        if (c.exact != nullptr) {
            EXPECT_TRUE(same_samples(back, *c.exact)) << c.name;
        }
        fs::remove(path);
    }
    EXPECT_TRUE(test_support::folder_entries(folder_).empty());
}

// An EXR file is encoded in memory, as every other format: no temporary file is made, so a
// temporary folder that cannot be used (TMPDIR a regular file, or missing) takes nothing from the
// write, and the file holds the samples.
TEST_F(ImageFileTest, AnExrFileIsWrittenWithoutATemporaryFolder)
{
    const fs::path not_a_folder = folder_ / "tmp-file";
    test_support::write_text(not_a_folder, "");
    for (const fs::path& temporary : {not_a_folder, folder_ / "tmp-missing"}) {
        const test_support::scoped_environment tmpdir("TMPDIR", temporary.string());
        const fs::path path = folder_ / "a.exr";
        ofxhost::write_image_file(path, float_samples());
        EXPECT_TRUE(same_samples(ofxhost::read_image_file(path), float_samples())) << temporary;
        fs::remove(path);
    }
    EXPECT_EQ(test_support::folder_entries(folder_), std::vector<std::string>{"tmp-file"});
}

// The folder an image is written to, swapped for a link to `elsewhere` once the writer's new file
// is made there and before anything is written to it (the folder itself moved to `moved`); and the
// modes of the new file the writer leaves at each point of its replacement.
struct write_swap {
    fs::path folder, moved, elsewhere;
    std::vector<mode_t> modes;
};
write_swap swap;

void swap_folder_for_link(BrellixCore::platform::replacement_stage stage, const fs::path& temporary)
{
    struct stat status {};
    swap.modes.push_back(::lstat(temporary.c_str(), &status) == 0 ? status.st_mode & 07777 : 0);
    if (stage != BrellixCore::platform::replacement_stage::made || swap.folder.empty()) return;
    fs::rename(swap.folder, swap.moved);
    fs::create_directory_symlink(swap.elsewhere, swap.folder);
}

// A folder swapped for a link while an image is written takes nothing: the writer writes, reads
// back and renames through the descriptors of the file and folder it made, never by their names,
// so nothing reaches the folder the link names, the write fails and the moved folder keeps only
// its older file. Until the image is whole and read back the new file is the writer's alone
// (0600), so no other user writes into it meanwhile; committed, it takes the older file's mode.
TEST_F(ImageFileTest, AFolderSwappedForALinkDuringTheWriteTakesNothing)
{
    BrellixCore::platform::observe_replacements(swap_folder_for_link);
    swap = {folder_ / "looks", folder_ / "moved", folder_ / "elsewhere", {}};
    for (const char* name : {"a.exr", "a.tif", "a.png", "a.jpg"}) {
        fs::create_directory(swap.folder);
        fs::create_directory(swap.elsewhere);
        test_support::write_text(swap.folder / name, "older");
        EXPECT_EQ(failure_text<ofxhost::HostError>(
                      [&] { ofxhost::write_image_file(swap.folder / name, float_samples()); }),
                  "cannot write image " + (swap.folder / name).string() + ": No such file or directory");
        EXPECT_TRUE(test_support::folder_entries(swap.elsewhere).empty()) << name;
        EXPECT_EQ(test_support::folder_entries(swap.moved), std::vector<std::string>{name});
        EXPECT_EQ(test_support::read_text(swap.moved / name), "older") << name;
        for (const fs::path& path : {swap.folder, swap.moved, swap.elsewhere}) fs::remove_all(path);
    }
    swap.folder.clear();
    for (const char* name : {"b.exr", "b.tif", "b.png", "b.jpg"}) {
        const fs::path target = folder_ / name;
        test_support::write_text(target, "older");
        ASSERT_EQ(::chmod(target.c_str(), 0666), 0);
        swap.modes.clear();
        ofxhost::write_image_file(target, float_samples());
        EXPECT_EQ(swap.modes, (std::vector<mode_t>{0600, 0600})) << name;
        EXPECT_EQ(fs::status(target).permissions(), fs::perms(0666)) << name;
    }
    BrellixCore::platform::observe_replacements(nullptr);
}

// A name in a format not written is refused, naming the formats written, before anything is made:
// by the tools before they render, by the writer; the host's output takes no lossy format.
TEST_F(ImageFileTest, RefusesAnotherFormatNamingThoseWritten)
{
    const std::string formats = ".exr, .tif, .tiff, .png, .jpg or .jpeg";
    for (const auto& [name, extension] : std::vector<std::pair<std::string, std::string>>{
             {"a.bmp", ".bmp"}, {"a.GIF", ".GIF"}, {"a", ""}, {"a.png.txt", ".txt"}, {"a.jpe", ".jpe"}}) {
        const fs::path path = folder_ / name;
        const std::string refusal = "unsupported image file type \"" + extension + "\" (use " + formats + ")";
        EXPECT_EQ(failure_text<ofxhost::HostError>([&] { ofxhost::image_file_format(path); }), refusal);
        EXPECT_EQ(failure_text<ofxhost::HostError>([&] { ofxhost::write_image_file(path, float_samples()); }),
                  refusal);
    }
    for (const char* name : {"a.jpg", "a.JPEG"}) {
        EXPECT_EQ(failure_text<ofxhost::HostError>(
                      [&] { ofxhost::write_image(folder_ / name, ofxhost::Image(2, 2)); }),
                  "unsupported image file type \"" + fs::path(name).extension().string() +
                      "\" (use .exr, .tif, .tiff or .png)");
    }
    EXPECT_TRUE(test_support::folder_entries(folder_).empty());
}

// The file written is read back with the checks of any input file before it replaces the target:
// an image the tools could not read again (wider than the host reads) is not written, and the
// older file stays.
TEST_F(ImageFileTest, WritesOnlyWhatTheCheckedReaderReadsBack)
{
    const fs::path target = folder_ / "wide.png";
    test_support::write_text(target, "older");
    EXPECT_EQ(
        failure_text<ofxhost::HostError>([&] {
            ofxhost::write_image_file(target, cv::Mat::zeros(1, ofxhost::Image::kMaxSide + 1, CV_8UC1));
        }),
        "cannot write image " + target.string() +
            ": the file read back is refused: it is 32769x1, beyond the host's limit of 32768 per side and "
            "134217728 pixels");
    EXPECT_EQ(test_support::read_text(target), "older");
    EXPECT_EQ(test_support::folder_entries(folder_), std::vector<std::string>{"wide.png"});
}

// A disk that fills up during the write (a small file system mounted for the test, in a mount
// namespace of its own, as root): the failure says the system's reason, and the older file keeps
// its bytes with no other file left beside it.
TEST_F(ImageFileTest, AFullDiskIsNamed)
{
    const fs::path disk = folder_ / "disk";
    fs::create_directory(disk);
    const test_support::child_end end = test_support::run_in_child(
        [&] {
            if (::unshare(CLONE_NEWNS) != 0 ||
                ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=64k") != 0) {
                std::perror("cannot mount a small file system");
                GTEST_SKIP();
            }
            cv::Mat noise(300, 400, CV_32FC4);  // more than the disk holds in any format
            cv::randu(noise, 0.0f, 1.0f);
            for (const char* name : {"a.png", "a.exr", "a.tif", "a.jpg"}) {
                const fs::path target = disk / name;
                test_support::write_text(target, "older");
                EXPECT_EQ(failure_text<ofxhost::HostError>([&] { ofxhost::write_image_file(target, noise); }),
                          "cannot write image " + target.string() + ": No space left on device");
                EXPECT_EQ(test_support::read_text(target), "older") << name;
                EXPECT_EQ(test_support::folder_entries(disk), std::vector<std::string>{name}) << name;
                fs::remove(target);
            }
        },
        std::chrono::seconds(60));
    if (end.skipped()) GTEST_SKIP() << "no small file system to fill (see the child's output)";
    EXPECT_TRUE(end.passed()) << end.describe();
}

}  // namespace
