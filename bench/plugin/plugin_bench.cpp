// A whole render action of the effect (default look) at 1920 x 1080 through the headless host,
// loaded by its bundle path: from host memory and from the host's cl_mem buffers. Reports frames
// per second; run by hand:
//   build/release/bench/plugin/plugin_bench
// The resource tree is generated into a temporary folder first.

#include <ofxhost/host.h>
#include <platform/file.h>
#include <resgen/resource_tree.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

namespace {

namespace fs = std::filesystem;

struct Session {
    fs::path root;
    std::optional<ofxhost::Plugin> plugin;
    std::unique_ptr<ofxhost::Instance> instance;

    Session()
    {
        root = BrellixCore::platform::make_private_temporary_folder("brellix-plugin-bench-");
        BrellixCore::resgen::generate_tree(root / "data", {.film_stocks = {0}});
        ::setenv("ProgramData", (root / "data").c_str(), 1);
        ::setenv("LOCALAPPDATA", (root / "state").c_str(), 1);
        plugin = ofxhost::Plugin::load(PALVORO_BRELLIX_BUNDLE);
        instance = plugin->create_instance();
    }
    ~Session()
    {
        instance.reset();
        plugin.reset();
        try {
            BrellixCore::platform::remove_private_temporary_folder(root);
        } catch (const std::system_error&) {
            // Left for the exit's removal.
        }
    }
};

Session& session()
{
    static Session shared;
    return shared;
}

ofxhost::Image frame()
{
    ofxhost::Image image(1920, 1080);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            float* p = image.pixel(x, y);
            p[0] = static_cast<float>(x) / 1919.0f;
            p[1] = static_cast<float>(y) / 1079.0f;
            p[2] = 0.5f;
        }
    }
    return image;
}

void render_action(benchmark::State& state, ofxhost::RenderPlace place)
{
    Session& s = session();
    if (place == ofxhost::RenderPlace::OpenCL) s.plugin->enable_opencl();
    const ofxhost::Image source = frame();
    ofxhost::Image output(source.width, source.height);
    // The first frame builds the caches; it is not timed.
    if (s.instance->render_image(source, output, place) != kOfxStatOK) state.SkipWithError("render failed");
    for (auto _ : state) {
        if (s.instance->render_image(source, output, place) != kOfxStatOK)
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(output.rgba.data());
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void host_memory(benchmark::State& state)
{
    render_action(state, ofxhost::RenderPlace::HostMemory);
}
void opencl_buffers(benchmark::State& state)
{
    render_action(state, ofxhost::RenderPlace::OpenCL);
}

BENCHMARK(host_memory)
    ->Name("render_action_1920x1080/host_memory")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(opencl_buffers)
    ->Name("render_action_1920x1080/cl_mem")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
