// Whole frames of the default look (film stock 0 through its film LUT, grain and halation on,
// "Performance" halation quality) on the plug-in's own OpenCL device through the host-memory
// entry, in frames per second at 1920 x 1080 and 3840 x 2160, and the same chain pass by pass
// (each launch waited for) in milliseconds per frame. Run by hand:
//   bench_render_render_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <CL/cl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include <Brellix/ResourceManager.h>
#include <colorscience/catalogue.h>
#include <render/CoreContext.h>
#include <render/load_resources.h>
#include <render/pass_chain.h>
#include <render/render_entries.h>
#include <platform/file.h>
#include <resgen/resource_tree.h>

namespace {

using namespace BrellixCore;

// A generated resource tree and a core context over it with its own device set ready.
struct bench_environment {
    // A folder of this user's alone, never one another user made there first.
    std::filesystem::path root = platform::make_private_temporary_folder("brellix-frame-bench-");
    // Held by pointer because the context can only be made in the constructor body, once
    // generate_tree has filled the folder.
    std::unique_ptr<CoreContext> core;

    bench_environment()
    {
        // Film stock 0 and camera 1, the ones default_look asks for.
        resgen::generate_tree(root, {.film_stocks = {0}, .cameras = {1}});
        core = std::make_unique<CoreContext>(root);
        // Called here once so that the device set is ready before any timing; set() calls it again
        // only to return the set.
        core->software_renderer();
    }
    ~bench_environment()
    {
        // Reset before the folder goes: members are destroyed only after this body, so otherwise
        // the context would outlive its tree.
        core.reset();
        try {
            platform::remove_private_temporary_folder(root);
        } catch (const std::system_error&) {
            // Left for the exit's removal.
        }
    }
    gpu::device_set& set() { return core->software_renderer(); }
};

bench_environment& environment()
{
    static bench_environment env;
    return env;
}

// The settings of the default look for a profile without camera pack, with halation switched on
// at its defaults.
RenderSettings default_look(std::uint32_t width, std::uint32_t height)
{
    const FilmStock& stock = film_stock_at(0);
    RenderSettings s;
    s.width = width;
    s.height = height;
    s.profile_id = 1;
    s.film_stock = 0;
    s.film_stock_enable = s.film_lut_active = true;
    s.vibrance = 0.0f;
    s.grain_enable = true;
    s.grain_strength = stock.look[film_look::grain_strength];
    // The stock's grain size scaled and held within 0.5 to 5.5: a look value of 2 gives 1.30303,
    // and one of 10 gives 6.515, clamped to 5.5.
    s.grain_size = std::clamp(0.651515f * stock.look[film_look::grain_size], 0.5f, 5.5f);
    s.grain_curve.set_points({{0.0f, 0.3f}, {0.25f, 0.45f}, {0.5f, 0.5f}, {0.75f, 0.4f}, {1.0f, 0.25f}});
    s.hal_enable = s.hal_active = true;
    // A quarter-size proxy: 1920 x 1080 gives 480 x 270, and 3840 x 2160 gives 960 x 540.
    s.hal_proxy_width = width / 4;
    s.hal_proxy_height = static_cast<std::uint32_t>(static_cast<float>(height) * 0.25f);
    s.hal_exposure = -0.125f;
    s.hal_exposure_active = true;
    s.hal_strength = 1.2f;
    s.hal_radius = 0.00323f;
    s.hal_soften = 2.595f;
    s.hal_brightness = 0.375f;
    s.hal_falloff = 1.4f;
    s.hal_saturation = 0.665f;
    s.hal_kernel_power = 11.0f;
    return s;
}

struct frame {
    PixelRect window;
    std::vector<float> source, output;
    HostImage source_image, output_image;

    frame(std::uint32_t w, std::uint32_t h)
        : window{0, 0, static_cast<std::int32_t>(w), static_cast<std::int32_t>(h)},
          source(std::size_t{w} * h * 4),
          output(source.size())
    {
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = i % 4 == 3 ? 1.0f : static_cast<float>((i * 2654435761u) % 1000) / 800.0f;
        // Row bytes are w * 16: four 4-byte floats a pixel.
        source_image = {source.data(), window, std::int64_t{w} * 16};
        output_image = {output.data(), window, std::int64_t{w} * 16};
    }
};

void host_memory_frame(benchmark::State& state)
{
    const auto w = static_cast<std::uint32_t>(state.range(0));
    const auto h = static_cast<std::uint32_t>(state.range(1));
    bench_environment& env = environment();
    frame f(w, h);
    RenderInstanceState instance;
    const auto render = [&] {
        // Settings are rebuilt each frame, inside the timed loop.
        RenderSettings s = default_look(w, h);
        render_host_memory(*env.core, env.set(), s, instance, f.source_image, f.output_image, f.window);
        // This release is part of every timed frame too, so the figures include whatever it does
        // after each render.
        env.core->release_device_resources(software_device_key);
    };
    render();  // builds and bakes every resource once
    for (auto _ : state) render();
    // Iterations as a rate over real time give frames per second.
    state.counters["fps"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    // Each frame is w x h pixels, so at 1920 x 1080 one iteration adds 2.0736 megapixels.
    state.counters["MP/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * w * h / 1e6,
                                                benchmark::Counter::kIsRate);
}

// The OpenCL backend with every launch waited for and timed by kernel name.
class timed_backend {
public:
    using buffer_type = gpu::cl_buffer;
    template <int N>
    using texture_type = gpu::cl_texture<N>;

    // Copied from opencl_backend so that code templated on the backend sees the same constants
    // through this wrapper.
    static constexpr auto api = opencl_backend::api;
    static constexpr bool halation_blur_on_buffers = opencl_backend::halation_blur_on_buffers;

    timed_backend(opencl_backend& inner, std::map<std::string, double>& seconds)
        : inner_(inner), seconds_(seconds)
    {}
    std::size_t transpose_tile() { return inner_.transpose_tile(); }
    bool on_cpu_device() { return inner_.on_cpu_device(); }

    template <typename Dims, typename... Args>
    void launch(std::string_view kernel_name, const Dims& dims, const Args&... args)
    {
        const auto start = std::chrono::steady_clock::now();
        // clFinish waits for the queue to drain, so the time covers the kernel's run and not just
        // its enqueueing; without it, launches would overlap and their time would land on
        // whichever later call blocks.
        inner_.launch(kernel_name, dims, args...);
        clFinish(inner_.queue.handle);
        // Keyed by kernel name, so repeated launches of one kernel add up across passes and
        // frames.
        seconds_[std::string(kernel_name)] +=
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }

private:
    // Both are references: the backend and the map passed in must outlive this wrapper.
    opencl_backend& inner_;
    std::map<std::string, double>& seconds_;
};

// The host-memory entry's steps one by one: upload, copy, the chain's passes, read-back.
void passes(benchmark::State& state)
{
    const auto w = static_cast<std::uint32_t>(state.range(0));
    const auto h = static_cast<std::uint32_t>(state.range(1));
    bench_environment& env = environment();
    frame f(w, h);
    const auto& queue = std::get<gpu::cl_command_queue>(env.set().queue);
    const gpu::program& program = env.core->program_for(env.set());
    std::map<std::string, double> seconds;
    // Adds a host step's time into the same map the kernels use; the names in parentheses keep
    // these steps apart from kernel names.
    const auto timed = [&seconds](const char* name, auto&& step) {
        const auto start = std::chrono::steady_clock::now();
        step();
        seconds[name] += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (auto _ : state) {
        RenderSettings s = default_look(w, h);
        s.host_memory = true;
        s.src_row_bytes = s.dst_row_bytes = static_cast<std::int32_t>(16 * w);
        // Resources are loaded each iteration outside every timer, so this cost shows in no
        // counter.
        ResourceSet resources = load_resources(env.core->resources(), software_device_key, queue, program, s);
        auto& pass_in = resources.get<gpu::cl_buffer>(ResourceId::pass_in);
        auto& pass_out = resources.get<gpu::cl_buffer>(ResourceId::pass_out);
        timed("(upload)", [&] { gpu::write(queue, pass_in, f.source.data()); });
        opencl_backend backend(queue, std::get<gpu::cl_program>(program));
        timed_backend timing(backend, seconds);
        // The copy goes through the timing wrapper, so it is waited for and recorded under its
        // kernel's name like the chain's passes.
        kernels::launch::copy(timing, dims2{w, h}, pass_in, pass_out, w, h, static_cast<int>(pass_in.pitch),
                              static_cast<int>(pass_out.pitch), false);
        // The chain reads the resources through held_resources<opencl_backend> while every launch
        // goes through the timing wrapper.
        run_pass_chain(timing, held_resources<opencl_backend>(resources), pass_in, pass_out, s);
        timed("(read back)", [&] { gpu::read(queue, pass_out, f.output.data()); });
    }
    std::vector<std::pair<double, std::string>> slowest;
    for (const auto& [name, total] : seconds) {
        // Seconds summed over all iterations become milliseconds per frame: 0.05 s over 2
        // iterations gives 25 ms.
        const double ms = total / static_cast<double>(state.iterations()) * 1e3;
        state.counters[name] = ms;
        slowest.emplace_back(ms, name);
    }
    // Sorting through reverse iterators puts the largest milliseconds first, with ties broken by
    // name.
    std::sort(slowest.rbegin(), slowest.rend());
    std::printf("%ux%u, ms per frame:", w, h);
    for (const auto& [ms, name] : slowest) std::printf(" %s %.1f;", name.c_str(), ms);
    std::printf("\n");
}

BENCHMARK(host_memory_frame)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(3.0);
BENCHMARK(passes)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
