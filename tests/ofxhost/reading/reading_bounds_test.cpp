// Every program that reads an image (the host's --in, the contact sheet, the overlay shots' --frame),
// each run as a process of its own on every crafted, cut and legal sample file: a crafted or cut file
// is refused, naming the file and why, a legal one is read, and no run passes 600 MB of peak resident
// size or 10 s of CPU time, wait4's account of the children it waited for (a decoding process) included.
// Built in the normal tree only: a sanitizer's shadow memory and quarantine make resident sizes that
// say nothing of the programs' own. Linux carries a process's high-water mark of resident size across
// exec, so a program started from this process counts this process's peak at its start as its own:
// the files and the resource tree are written in forked children and this process stays small.
#include <gtest/gtest.h>
#include <resgen/resource_tree.h>
#include <test_support/file_text.h>
#include <test_support/image_samples.h>
#include <test_support/run_program.h>
#include <test_support/scoped_environment.h>
#include <test_support/temp_folder.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <fstream>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace {

namespace fs = std::filesystem;

constexpr long kMaxPeakKib = 600'000'000 / 1024;
constexpr double kMaxCpuSeconds = 10;

// A reading program and its command line for one input file.
struct Reader {
    const char* name;
    std::vector<std::string> (*arguments)(const fs::path& folder, const fs::path& input);
    const char* program;
};

const Reader host{"brellix-ofxhost",
                  [](const fs::path& folder, const fs::path& input) -> std::vector<std::string> {
                      return {"--bundle",     HOST_PROBE_BUNDLE, "--in",
                              input.string(), "--out",           (folder / "out.exr").string()};
                  },
                  OFXHOST_PROGRAM};
const Reader contact_sheet{"contactsheet",
                           [](const fs::path& folder, const fs::path& input) -> std::vector<std::string> {
                               return {(folder / "sheet.png").string(), "1", input.string()};
                           },
                           CONTACTSHEET_PROGRAM};
#ifdef OVERLAY_SHOTS_PROGRAM
const Reader overlay_shots{"overlay-shots",
                           [](const fs::path& folder, const fs::path& input) -> std::vector<std::string> {
                               return {"--bundle",     OVERLAY_TEST_BUNDLE, "--frame",
                                       input.string(), "--out-dir",         (folder / "shots").string()};
                           },
                           OVERLAY_SHOTS_PROGRAM};
const std::vector<Reader> every_reader = {host, contact_sheet, overlay_shots};
#else
const std::vector<Reader> every_reader = {host, contact_sheet};
#endif

class ReadingBounds : public testing::Test {
protected:
    // The overlay shots draw their panel from a resource tree.
    static void SetUpTestSuite()
    {
        folder_ = new test_support::temp_folder("reading-bounds");
        in_child([] {
            BrellixCore::resgen::tree_options options;
            options.film_stocks = {0};
            options.camera_packs = options.film_luts = options.view_luts = options.raw_grain_maps = false;
            BrellixCore::resgen::generate_tree(folder_->path() / "resources", options);
        });
    }
    static void in_child(const std::function<void()>& body)
    {
        const test_support::child_end end = test_support::run_in_child(body, std::chrono::minutes(2));
        ASSERT_TRUE(end.passed()) << end.describe();
    }
    static void TearDownTestSuite()
    {
        delete folder_;
        folder_ = nullptr;
    }

    // Runs `reader` with `arguments`; the file is read (status 0) when `reason` is empty, else refused
    // with a status of its own (no signal), naming `named` and `reason` on standard error, within the
    // bounds of peak and CPU time unless `unbounded` (a legal 4K file, whose frames the host holds
    // and renders, takes more). Prints the run's status, peak and CPU time.
    void expect_run(const Reader& reader, const std::vector<std::string>& arguments, const std::string& label,
                    const std::string& named, const std::string& reason, bool unbounded = false) const
    {
        SCOPED_TRACE(std::string(reader.name) + " on " + label);
        const fs::path errors = folder_->path() / "errors.txt";
        const test_support::program_run run = test_support::run_program_measured(
            reader.program, arguments, errors, "/dev/null", std::chrono::minutes(2), kMaxCpuSeconds + 2);
        const std::string said = test_support::read_text(errors);
        std::printf("%-36s %-16s status %3d signal %2d peak %5ld MB CPU %6.2f s\n", label.c_str(),
                    reader.name, run.end.exit_code, run.end.signal, run.peak_kib * 1024 / 1000000,
                    run.cpu_seconds);
        if (!unbounded) {
            EXPECT_LE(run.peak_kib, kMaxPeakKib) << said;
            EXPECT_LE(run.cpu_seconds, kMaxCpuSeconds) << said;
        }
        if (reason.empty()) {
            EXPECT_EQ(run.end.exit_code, 0) << said;
            return;
        }
        EXPECT_GT(run.end.exit_code, 0) << run.end.describe() << "\n" << said;
        EXPECT_NE(said.find(named), std::string::npos) << said;
        EXPECT_NE(said.find(reason), std::string::npos) << "not said: " << reason << "\n" << said;
    }

    // Every reader of `readers` on the file `sample` writes.
    void expect_read_or_refused(const std::vector<Reader>& readers, const image_samples::Sample& sample,
                                const std::string& reason, bool unbounded = false) const
    {
        const fs::path path = folder_->path() / sample.name;
        in_child([&] { sample.write(path); });
        for (const Reader& reader : readers)
            expect_run(reader, reader.arguments(folder_->path(), path), sample.name, path.string(), reason,
                       unbounded);
        fs::remove(path);
    }

    static test_support::temp_folder* folder_;
    const test_support::scoped_environment resources_{"ProgramData",
                                                      (folder_->path() / "resources").string()};
};

test_support::temp_folder* ReadingBounds::folder_ = nullptr;

TEST_F(ReadingBounds, CraftedAndCutFilesAreRefusedNamingWhy)
{
    for (const image_samples::Crafted& crafted : image_samples::crafted_samples())
        expect_read_or_refused(every_reader, crafted.sample, crafted.reason);
}

TEST_F(ReadingBounds, LegalFilesAreRead)
{
    // The legal kinds a reader's model of its decoder once misjudged; the others are read by the
    // reader's own tests.
    const std::set<std::string> kinds = {
        "half-rgba-piz.exr", "layers-dwab.exr",      "tiled-mipmaps.exr",
        "tiled-ripmaps.exr", "luminance-chroma.exr", "luminance-chroma-alpha.exr",
        "two-parts.exr",     "flat-then-deep.exr",   "strip-65536.tif",
        "tiles-16-3.tif",    "tiles-16-4.tif",       "jpeg-grey.tif",
        "jpeg-rgb.tif",      "progressive.jpg",      "colour.jpeg",
        "png-16-3.png",      "png-16-4.png",         "png-8-2.png",
        "png-16-2.png"};
    std::size_t found = 0;
    for (const image_samples::Sample& sample : image_samples::legal_samples())
        if (kinds.count(sample.name) != 0) {
            ++found;
            expect_read_or_refused(every_reader, sample, "");
        }
    EXPECT_EQ(found, kinds.size());
    // The files at the reader's limits (4K, 36 float layers) in the host alone, to keep the run short.
    for (const image_samples::Sample& sample : image_samples::large_legal_samples())
        expect_read_or_refused({host}, sample, "", true);
}

// A progressive JPEG of 10000x10000 RGB in a TIFF's one strip: libjpeg holds its coefficients
// whole (600 MB beside the 300 MB frame), which the decode declares as a JPEG file's does. Read by
// the programs but the host, whose rendering of a 100-megapixel frame passes the runs' CPU limit
// (its peak and CPU time printed, beyond the bounds of a crafted file).
TEST_F(ReadingBounds, AProgressiveJpegOf10000x10000InATiffStripIsRead)
{
    const image_samples::Sample large{
        "progressive-10000-in-strip.tif", [](const fs::path& path) {
            image_samples::write_jpeg_datastream_tiff(
                path,
                image_samples::libjpeg_datastream(
                    {10000, 10000, 3, true, false, false, image_samples::JpegSpec::kStandardProgression}),
                10000, 10000, 2);
        }};
    std::vector<Reader> readers;
    for (const Reader& reader : every_reader)
        if (reader.program != host.program) readers.push_back(reader);
    expect_read_or_refused(readers, large, "", true);
}

// Every legal form (image_samples::legal_forms): the contact sheet reads them in two runs, the
// overlay shots one a run; a form the host does not take is refused naming the file and the form.
// (The host's frames of them are compared with their twins in legal_forms_test.cpp.)
TEST_F(ReadingBounds, EveryLegalFormIsReadByEveryProgram)
{
    const std::vector<image_samples::Form> forms = image_samples::legal_forms();
    in_child([&] {
        for (const image_samples::Form& form : forms) form.sample.write(folder_->path() / form.sample.name);
    });
    // Sheets of 128 (16 columns of 8 rows: within the host's image limits whatever the thumbnails).
    std::vector<std::string> read;
    for (const image_samples::Form& form : forms)
        if (form.refusal.empty()) read.push_back((folder_->path() / form.sample.name).string());
    for (std::size_t first = 0; first < read.size(); first += 128) {
        std::vector<std::string> sheet = {(folder_->path() / "sheet.png").string(), "16"};
        sheet.insert(sheet.end(), read.begin() + std::ptrdiff_t(first),
                     read.begin() + std::ptrdiff_t(std::min(read.size(), first + 128)));
        expect_run(contact_sheet, sheet, std::to_string(sheet.size() - 2) + " legal forms", "", "");
    }
    for (const image_samples::Form& form : forms) {
        const fs::path path = folder_->path() / form.sample.name;
        for (const Reader& reader : every_reader)
            if (reader.program != host.program && (reader.program != contact_sheet.program || !form.refusal.empty()))
                expect_run(reader, reader.arguments(folder_->path(), path), form.sample.name, path.string(),
                           form.refusal);
        fs::remove(path);
    }
}

TEST_F(ReadingBounds, TheContactSheetRefusesASheetOfThousandsOfTinyImages)
{
    for (const image_samples::Crafted& crafted : image_samples::crafted_samples())
        if (crafted.sample.name == "tall-4.png") {
            const fs::path path = folder_->path() / crafted.sample.name;
            in_child([&] { crafted.sample.write(path); });
            for (const int count : {1000, 2000}) {
                std::vector<std::string> arguments = {(folder_->path() / "sheet.png").string(), "4"};
                arguments.insert(arguments.end(), static_cast<std::size_t>(count), path.string());
                expect_run(contact_sheet, arguments, std::to_string(count) + " x " + crafted.sample.name,
                           "a sheet of " + std::to_string(count) + " images", "beyond the host's limit");
            }
            return;
        }
    ADD_FAILURE() << "no sample tall-4.png";
}

// A file its decoding library warns about and reads leaves nothing of the library's own text on
// the reader's standard error: a PNG whose text chunk fails its checksum (libpng drops the chunk,
// warning).
TEST_F(ReadingBounds, LibrariesWarningsOnAFileReadDoNotReachStandardError)
{
    const image_samples::Sample warned{"text-chunk-crc.png", [](const fs::path& path) {
                                           std::vector<unsigned char> png;
                                           ASSERT_TRUE(cv::imencode(".png", cv::Mat(8, 8, CV_8UC3, cv::Scalar(9, 8, 7)), png));
                                           // After the signature and IHDR: "tEXt" of "a\0b", its CRC wrong.
                                           const unsigned char text[] = {0, 0, 0, 3, 't', 'E', 'X', 't', 'a', 0, 'b', 0, 0, 0, 0};
                                           png.insert(png.begin() + 33, std::begin(text), std::end(text));
                                           std::ofstream(path, std::ios::binary)
                                               .write(reinterpret_cast<const char*>(png.data()),
                                                      static_cast<std::streamsize>(png.size()));
                                       }};
    const fs::path path = folder_->path() / warned.name;
    in_child([&] { warned.write(path); });
    for (const Reader& reader : every_reader) {
        const fs::path errors = folder_->path() / "errors.txt";
        const test_support::program_run run = test_support::run_program_measured(
            reader.program, reader.arguments(folder_->path(), path), errors, "/dev/null", std::chrono::minutes(2),
            kMaxCpuSeconds + 2);
        EXPECT_EQ(run.end.exit_code, 0) << reader.name;
        EXPECT_EQ(test_support::read_text(errors), "") << reader.name;
    }
}

}  // namespace
