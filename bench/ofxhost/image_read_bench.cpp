// Reading 4K image files as the host reads its input (read_image: the checks, the decode in its
// process of its own, the frame handed back and converted to float RGBA), per format; run by hand:
//   build/release/bench/ofxhost/image_read_bench
// The files are written into a temporary folder first.

#include <ofxhost/decoding_service.h>
#include <ofxhost/image.h>
#include <platform/file.h>
#include <test_support/image_samples.h>

#include <benchmark/benchmark.h>

#include <filesystem>

#include <opencv2/core.hpp>

#include <sys/wait.h>
#include <unistd.h>
#include <system_error>

namespace {

namespace fs = std::filesystem;
using image_samples::ExrSpec;

// Owns a temporary folder of sample files, written once on construction and removed with
// everything in it on destruction.
class Files {
public:
    // The files are written by a child process, so that the writers' memory does not stay in this
    // process's heap: a reading program holds little more than its images.
    Files() : root_(BrellixCore::platform::make_private_temporary_folder("brellix-image-read-bench-"))
    {
        // fork returns 0 in the child, which writes the files and leaves with _exit; that skips
        // destructors, so the child's copy of Files never removes the folder.
        const pid_t writer = ::fork();
        if (writer == 0) {
            write_all();
            ::_exit(0);
        }
        // The parent blocks until the writer exits, so every file exists before the first read.
        int status = 0;
        ::waitpid(writer, &status, 0);
    }
    ~Files()
    {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing, and any removal failure is
        // ignored.
        fs::remove_all(root_, ignored);
    }
    fs::path operator/(const char* name) const { return root_ / name; }

private:
    void write_all() const
    {
        // Every sample is 3840 x 2160, the frame size the megapixel counter in read_file assumes.
        image_samples::write_exr(root_ / "rgba-half-piz.exr",
                                 ExrSpec{.width = 3840,
                                         .height = 2160,
                                         .channels = image_samples::rgba_channels(image_samples::kHalf, true),
                                         .compression = image_samples::kPiz});
        image_samples::write_exr(
            root_ / "rgba-float-zip.exr",
            ExrSpec{.width = 3840,
                    .height = 2160,
                    .channels = image_samples::rgba_channels(image_samples::kFloat, true),
                    .compression = image_samples::kZip});
        image_samples::write_exr(
            root_ / "rgba-36-layers-dwab.exr",
            ExrSpec{.width = 3840,
                    .height = 2160,
                    .channels = image_samples::rgba_channels(image_samples::kFloat, true, 36),
                    .compression = image_samples::kDwab});
        // Luminance and chroma as OpenEXR's RGBA interface writes them (chroma on every second
        // pixel of every second line).
        image_samples::write_exr(root_ / "yca-half-piz.exr",
                                 ExrSpec{.width = 3840,
                                         .height = 2160,
                                         .channels = {{"Y", image_samples::kHalf},
                                                      {"RY", image_samples::kHalf, 2, 2},
                                                      {"BY", image_samples::kHalf, 2, 2},
                                                      {"A", image_samples::kHalf}},
                                         .compression = image_samples::kPiz});
        image_samples::write_palette_png(root_ / "palette-8.png", 3840, 2160);
        image_samples::write_random_image(root_ / "rgba-16.png", 3840, 2160, CV_16U, 4);
        image_samples::write_tiff(
            root_ / "rgb-16.tif",
            {.width = 3840, .height = 2160, .bits = 16, .samples = 3, .rows_per_strip = 64});
        image_samples::write_libjpeg_file(root_ / "colour.jpg", {.width = 3840, .height = 2160});
        image_samples::write_libjpeg_file(
            root_ / "colour-progressive.jpg",
            {.width = 3840, .height = 2160, .scans = image_samples::JpegSpec::kStandardProgression});
        image_samples::write_jpeg_tiff(root_ / "ycbcr-jpeg.tif",
                                       {.width = 3840, .height = 2160, .rows_per_strip = 64});
        image_samples::write_tiff(
            root_ / "rgba-8.tif", {.width = 3840, .height = 2160, .bits = 8, .samples = 4, .rows_per_strip = 64});
        image_samples::write_tiff(
            root_ / "rgb-float.tif", {.width = 3840, .height = 2160, .bits = 32, .samples = 3, .rows_per_strip = 64});
        image_samples::write_tiff(root_ / "grey-16-tiles.tif",
                                  {.width = 3840, .height = 2160, .bits = 16, .samples = 1, .tile_side = 256});
        // TIFF compression value 5 is LZW.
        image_samples::write_tiff(root_ / "rgb-8-lzw.tif", {.width = 3840,
                                                            .height = 2160,
                                                            .bits = 8,
                                                            .samples = 3,
                                                            .rows_per_strip = 64,
                                                            .compression = 5});
    }

    fs::path root_;
};

const Files& files()
{
    // Built on the first read_file call, before that benchmark's timed loop starts.
    static const Files made;
    return made;
}

void read_file(benchmark::State& state, const char* name)
{
    // The path is joined once, outside the timed loop.
    const fs::path path = files() / name;
    for (auto _ : state) {
        // Each iteration reads the whole file, and the Image is destroyed at the end of the
        // iteration, so its memory is released every time.
        const ofxhost::Image image = ofxhost::read_image(path);
        benchmark::DoNotOptimize(image.rgba.data());
    }
    // 3840 x 2160 is 8.2944 megapixels per iteration, scaled by the iteration count and divided by
    // the elapsed time.
    state.counters["megapixels/s"] =
        benchmark::Counter(3840.0 * 2160.0 / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Real time rather than CPU time, because the decode runs in another process and this thread's CPU
// time would miss it.
BENCHMARK_CAPTURE(read_file, exr_rgba_half_piz, "rgba-half-piz.exr")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(read_file, exr_rgba_float_zip, "rgba-float-zip.exr")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(read_file, exr_rgba_36_layers_dwab, "rgba-36-layers-dwab.exr")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(read_file, exr_yca_half_piz, "yca-half-piz.exr")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(read_file, png_rgba_16, "rgba-16.png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(read_file, png_palette_8, "palette-8.png")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(read_file, tiff_rgb_16, "rgb-16.tif")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(read_file, jpeg_colour, "colour.jpg")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(read_file, jpeg_colour_progressive, "colour-progressive.jpg")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(read_file, tiff_ycbcr_jpeg, "ycbcr-jpeg.tif")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(read_file, tiff_rgba_8, "rgba-8.tif")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(read_file, tiff_rgb_float, "rgb-float.tif")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(read_file, tiff_grey_16_tiles, "grey-16-tiles.tif")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(read_file, tiff_rgb_8_lzw, "rgb-8-lzw.tif")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

// Google Benchmark's main, after the decoding service is started, as in every reading program.
int main(int argc, char** argv)
{
    // Started before argument parsing and before any read, so read_image always has the service
    // available.
    ofxhost::start_image_decoding_service();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
