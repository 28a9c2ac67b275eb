// Cold build time of the resource loaders on the default OpenCL device: every iteration finds an
// empty cache, so it computes the host content, creates the GPU object and uploads it. Run by hand:
//   POCL_CACHE_DIR=/tmp/pocl-cache ./bench_render_loaders_bench
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <array>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>

#include <Brellix/ResourceManager.h>
#include <gpu/gpu.h>
#include <platform/file.h>
#include <resgen/resource_tree.h>

#include <render/camera_matrices.h>
#include <render/exposure_curves.h>
#include <render/grading_resources.h>
#include <render/grain_resources.h>
#include <render/halation_resources.h>

namespace {

using namespace BrellixCore;

// The device key under which every loader caches its entry.
constexpr std::uint64_t device_key = 555;
// The render width given to both grain-map benchmarks.
constexpr std::uint32_t image_width = 1920;

// The OpenCL device and queue, and a resource manager over a generated resource tree in a
// temporary folder (removed at exit).
struct bench_environment {
    // Initialised in declaration order: device, context and queue each from the ones above, then
    // the folder, then the manager over it, which must come after program_data because it is built
    // from it.
    gpu::device device = gpu::default_device<gpu::opencl>();
    gpu::context context = gpu::create_context(device);
    gpu::command_queue queue_variant = gpu::create_command_queue(device, context);
    std::filesystem::path program_data = make_tree();
    ResourceManager manager{program_data};

    // The queue is a variant; std::get throws std::bad_variant_access if it does not hold the
    // OpenCL queue.
    const gpu::cl_command_queue& queue() const { return std::get<gpu::cl_command_queue>(queue_variant); }

    ~bench_environment()
    {
        // A failed removal is caught so that this destructor, run at exit, never throws.
        try {
            BrellixCore::platform::remove_private_temporary_folder(program_data);
        } catch (const std::system_error&) {
            // Left for the exit's removal.
        }
    }

    // Static because it needs no member; run from program_data's initialiser, so the tree is
    // generated before the manager is constructed over it.
    static std::filesystem::path make_tree()
    {
        const std::filesystem::path folder =
            BrellixCore::platform::make_private_temporary_folder("brellix-loaders-bench-");
        resgen::generate_tree(folder);
        return folder;
    }
};

bench_environment& environment()
{
    // Built on the first call and destroyed at program exit.
    static bench_environment env;
    return env;
}

math::constrained_cubic_spline<float> curve_through(const std::vector<math::vector2<float>>& points)
{
    // Sets the control points once; the spline is returned by value and copied where a benchmark
    // needs it.
    math::constrained_cubic_spline<float> curve;
    curve.set_points(points);
    return curve;
}

// Runs `load` on an empty `cache` each iteration; emptying it (which releases the GPU object) is
// not timed.
template <typename T, typename Load>
void cold_builds(benchmark::State& state, ResourceCache<std::string, T>& cache, Load&& load)
{
    // One lock held for the whole benchmark, so taking it is never timed.
    const LockedResources locked(environment().manager);
    for (auto _ : state) {
        // The clear is paused out of the timing, so only the load's build and upload count.
        state.PauseTiming();
        cache.clear();
        state.ResumeTiming();
        // The address of the returned entry is kept alive for the optimiser, so the load cannot be
        // dropped.
        benchmark::DoNotOptimize(&load(locked));
    }
    // Cleared once more after the loop so the last build is released; the float4 buffer, 1-D
    // texture and RGBA 1-D texture caches are each shared by several benchmarks here.
    cache.clear();
}

void BM_to_rec709_matrix(benchmark::State& state)
{
    auto& env = environment();
    // Camera 2 and its pack are fetched before timing, so only the loader is measured.
    const CameraProfile& profile = env.manager.get_camera(2);
    const camerapack::pack& pack = env.manager.camera_pack(profile).value;
    cold_builds(
        state, env.manager.float4_buffer_cache, [&](const LockedResources& locked) -> auto& {
            return load_to_rec709_matrix(locked, device_key, env.queue(), pack, profile);
        });
}

void BM_chromatic_adaptation(benchmark::State& state)
{
    auto& env = environment();
    cold_builds(
        state, env.manager.float4_buffer_cache, [&](const LockedResources& locked) -> auto& {
            return load_chromatic_adaptation(locked, device_key, env.queue(), 3, -1200.0f, 40.0f);
        });
}

void BM_exposure_curve(benchmark::State& state)
{
    auto& env = environment();
    const CameraProfile& profile = env.manager.get_camera(3);
    cold_builds(
        state, env.manager.texture_1d_cache, [&](const LockedResources& locked) -> auto& {
            return load_exposure_curve(locked, device_key, env.queue(), profile, 1.5f);
        });
}

void BM_temp_tint_curve(benchmark::State& state)
{
    auto& env = environment();
    const CameraProfile& profile = env.manager.get_camera(3);
    cold_builds(
        state, env.manager.rgba_texture_1d_cache, [&](const LockedResources& locked) -> auto& {
            return load_temp_tint_curve(locked, device_key, env.queue(), profile, -0.25f, 0.1f);
        });
}

void BM_grain_curve(benchmark::State& state)
{
    auto& env = environment();
    // Five points spanning 0 to 1, rising to 0.5 at the middle and falling to 0.1.
    const auto curve = curve_through({{0, 0.2f}, {0.25f, 0.4f}, {0.5f, 0.5f}, {0.75f, 0.3f}, {1, 0.1f}});
    cold_builds(
        state, env.manager.texture_1d_cache, [&](const LockedResources& locked) -> auto& {
            return load_grain_curve(locked, device_key, env.queue(), curve, true);
        });
}

// Grain maps of a 1920-pixel-wide render at the grain size given as the argument / 10.
void BM_grain_map(benchmark::State& state)
{
    auto& env = environment();
    // Grain scan 0 of the generated tree, fetched once outside the timed loop.
    const Bitmap& raw = env.manager.raw_grain_map(0).value;
    // The integer argument is tenths: Arg(5) gives 0.5, Arg(10) 1.0 and Arg(30) 3.0.
    const float grain_size = static_cast<float>(state.range(0)) / 10.0f;
    cold_builds(
        state, env.manager.grain_map_texture_cache, [&](const LockedResources& locked) -> auto& {
            return load_grain_map(locked, device_key, env.queue(), raw, 0, image_width, grain_size);
        });
    // Set after the loop; the label shows the scan's own size beside the timings.
    state.SetLabel("scan " + std::to_string(raw.width()) + "x" + std::to_string(raw.height()));
}

// The same from a 2048 x 2048 scan (the generated scans are small): a 1920-wide map, reduced.
void BM_grain_map_large_scan(benchmark::State& state)
{
    auto& env = environment();
    Bitmap raw(2048, 2048, PixelFormat::rgb);
    // A fixed seed, so every run fills the same bytes.
    std::uint32_t noise = 1;
    // A linear congruential step that wraps modulo 2^32 in the uint32, keeping its top 8 bits:
    // from 1, 1 * 1664525 + 1013904223 = 1015568748, and 1015568748 >> 24 = 60.
    for (std::uint8_t& byte : raw.pixels())
        byte = static_cast<std::uint8_t>((noise = noise * 1664525u + 1013904223u) >> 24);
    cold_builds(
        state, env.manager.grain_map_texture_cache, [&](const LockedResources& locked) -> auto& {
            // A grain size of 1.0, the same as BM_grain_map's Arg(10), for comparison against the
            // small generated scan.
            return load_grain_map(locked, device_key, env.queue(), raw, 0, image_width, 1.0f);
        });
}

void BM_hal_exposure_curve(benchmark::State& state)
{
    auto& env = environment();
    cold_builds(
        state, env.manager.texture_1d_cache, [&](const LockedResources& locked) -> auto& {
            return load_hal_exposure_curve(locked, device_key, env.queue(), 1.5f);
        });
}

void BM_hal_kernel_curves(benchmark::State& state)
{
    auto& env = environment();
    cold_builds(
        state, env.manager.rgba_texture_1d_cache, [&](const LockedResources& locked) -> auto& {
            return load_hal_kernel_curves(locked, device_key, env.queue(), 30.0f, 2.0f, true);
        });
}

void BM_wheels(benchmark::State& state)
{
    auto& env = environment();
    // Three pairs of values, one for each wheel.
    const std::array<math::vector2<float>, 3> wheels{{{0.25f, 1.0f}, {0.1f, -2.0f}, {0.5f, 0.3f}}};
    cold_builds(
        state, env.manager.float4_buffer_cache, [&](const LockedResources& locked) -> auto& {
            return load_wheels(locked, device_key, env.queue(), wheels, false);
        });
}

void BM_yrgb_curve(benchmark::State& state)
{
    auto& env = environment();
    // The points run past 0 and 1 at both ends, so the curve is defined from -0.1 to 1.1.
    const auto curve = curve_through({{-0.1f, -0.1f}, {0, 0}, {0.3f, 0.4f}, {1, 1}, {1.1f, 1.1f}});
    cold_builds(
        state, env.manager.texture_1d_cache, [&](const LockedResources& locked) -> auto& {
            return load_yrgb_curve(locked, device_key, env.queue(), curve);
        });
}

void BM_rgb_curves(benchmark::State& state)
{
    auto& env = environment();
    const auto curve = curve_through({{-0.1f, -0.1f}, {0, 0}, {0.3f, 0.4f}, {1, 1}, {1.1f, 1.1f}});
    // One curve copied to all three channels.
    const std::array<math::constrained_cubic_spline<float>, 3> curves{curve, curve, curve};
    cold_builds(
        state, env.manager.rgba_texture_1d_cache, [&](const LockedResources& locked) -> auto& {
            return load_rgb_curves(locked, device_key, env.queue(), curves);
        });
}

BENCHMARK(BM_to_rec709_matrix)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_chromatic_adaptation)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_exposure_curve)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_temp_tint_curve)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_grain_curve)->Unit(benchmark::kMicrosecond);
// Run three times, at grain sizes 0.5, 1.0 and 3.0.
BENCHMARK(BM_grain_map)->Arg(5)->Arg(10)->Arg(30)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_grain_map_large_scan)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_hal_exposure_curve)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_hal_kernel_curves)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_wheels)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_yrgb_curve)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_rgb_curves)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
