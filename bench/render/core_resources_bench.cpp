// Cold build times of the core GPU resources on the default OpenCL device: every iteration drops
// the cached entry and builds it again (film and view LUT bakes, the 1-D view LUT, the
// colour-science record, a work buffer and a work image), plus the look tables alone. Run by
// hand: bench_render_core_resources_bench [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include <gpu/gpu.h>
#include <kernel_library/kernel_library.h>
#include <render/color_science.h>
#include <render/film_lut.h>
#include <render/look_bake.h>
#include <render/view_lut.h>
#include <render/work_buffers.h>
#include <platform/file.h>
#include <resgen/resource_tree.h>

namespace {

using namespace BrellixCore;

// One device key for every load below; each iteration clears the cache it loaded into, so an entry
// under this key never carries over from one iteration to the next.
constexpr std::uint64_t key = 555;

// The OpenCL device with its program, and a generated resource tree with its manager.
struct bench_environment {
    // A folder of this user's alone, never one another user made there first.
    std::filesystem::path root = platform::make_private_temporary_folder("brellix-render-bench-");
    // Members are initialised in declaration order, and the context, queue and program are each
    // made from the objects above them, so reordering these lines would use one not yet built.
    gpu::device dev = gpu::default_device<gpu::opencl>();
    gpu::context ctx = gpu::create_context(dev);
    gpu::command_queue queue = gpu::create_command_queue(dev, ctx);
    gpu::program prog = gpu::create_program(dev, ctx);
    // Held by pointer because the manager can only be made in the constructor body, after
    // generate_tree has filled the folder.
    std::unique_ptr<ResourceManager> manager;

    bench_environment()
    {
        // Generates the film stocks 0 and 8 and the cameras 1 and 2, the indices the benchmarks
        // below pass.
        resgen::generate_tree(root, {.film_stocks = {0, 8}, .cameras = {1, 2}});
        manager = std::make_unique<ResourceManager>(root);
    }
    ~bench_environment()
    {
        // Reset first: members are destroyed only after this body has run, so without this the
        // manager would outlive the removal of its tree.
        manager.reset();
        // A failed removal is caught so that the destructor, run at exit, never throws.
        try {
            platform::remove_private_temporary_folder(root);
        } catch (const std::system_error&) {
            // Left for the exit's removal.
        }
    }
    // The queue is a variant; std::get picks its OpenCL alternative and throws
    // std::bad_variant_access if it holds another.
    const gpu::cl_command_queue& q() const { return std::get<gpu::cl_command_queue>(queue); }
};

bench_environment& env()
{
    // Built on the first call, so the device and tree are set up only when a benchmark first runs,
    // and destroyed at program exit.
    static bench_environment made;
    return made;
}

// Builds with `load` and drops the entry again, every iteration.
template <typename Cache, typename Load>
void cold_builds(benchmark::State& state, Cache& cache, Load&& load)
{
    for (auto _ : state) {
        // A fresh lock each iteration, held until the iteration ends; the locking, the load and
        // the clear all fall inside the timed loop.
        LockedResources locked(*env().manager);
        // The address of the returned entry is kept alive for the optimiser, so the load cannot be
        // dropped as unused.
        benchmark::DoNotOptimize(&load(locked));
        // Emptying the cache makes the next iteration build the entry again instead of finding it.
        cache.clear();
    }
}

void look_tables_alone(benchmark::State& state)
{
    // The bake is made once, outside the loop, so only look_tables is timed.
    const LookBake bake = film_lut_bake(FilmStockTable[0], 0.3f, 1.2f);
    for (auto _ : state) benchmark::DoNotOptimize(look_tables(bake));
}

void film_lut(benchmark::State& state)
{
    // The camera profile is looked up before the loop, so its lookup is not timed.
    const CameraProfile& profile = env().manager->get_camera(1);
    cold_builds(
        state, env().manager->texture_3d_cache, [&](const LockedResources& locked) -> auto& {
            return load_film_lut(locked, key, env().q(), env().prog, profile, 0, 0.3f, 1.2f);
        });
}

void film_lut_ty(benchmark::State& state)
{
    const CameraProfile& profile = env().manager->get_camera(2);
    cold_builds(
        state, env().manager->texture_3d_cache, [&](const LockedResources& locked) -> auto& {
            return load_film_lut_ty(locked, key, env().q(), env().prog, profile, 0, 0.2f, 1.2f);
        });
}

void film_lut_monochrome_unbaked(benchmark::State& state)
{
    const CameraProfile& profile = env().manager->get_camera(1);
    cold_builds(
        state, env().manager->texture_3d_cache, [&](const LockedResources& locked) -> auto& {
            return load_film_lut(locked, key, env().q(), env().prog, profile, 8, 0.3f, 1.2f);
        });
}

void view_lut_3d(benchmark::State& state)
{
    cold_builds(
        state, env().manager->texture_3d_cache, [&](const LockedResources& locked) -> auto& {
            return load_view_lut_3d(locked, key, env().q(), env().prog, 0, 0.3f, 1.2f);
        });
}

void view_lut_1d(benchmark::State& state)
{
    cold_builds(
        state, env().manager->texture_1d_cache, [&](const LockedResources& locked) -> auto& {
            return load_view_lut_1d(locked, key, env().q(), 8);
        });
}

void color_science(benchmark::State& state)
{
    const CameraProfile& profile = env().manager->get_camera(2);
    // The pack is fetched once under a lock of its own, released when this lambda returns, so the
    // timed loop measures load_color_science alone.
    const camerapack::pack& pack = [&]() -> const camerapack::pack& {
        LockedResources locked(*env().manager);
        return env().manager->camera_pack(profile).value;
    }();
    cold_builds(
        state, env().manager->color_science_cache, [&](const LockedResources& locked) -> auto& {
            return load_color_science(locked, key, env().q(), pack, profile);
        });
}

void work_buffer_1080p(benchmark::State& state)
{
    cold_builds(
        state, env().manager->float4_buffer_cache, [&](const LockedResources& locked) -> auto& {
            // 1920 * 16 is the bytes of 1920 elements of four 4-byte floats.
            return load_float4_buffer(locked, key, env().q(), "BLUR", 1920, 1080, 1920 * 16, 1);
        });
}

void work_image_1080p(benchmark::State& state)
{
    cold_builds(
        state, env().manager->image_texture_cache, [&](const LockedResources& locked) -> auto& {
            return load_image_texture(locked, key, env().q(), "HAL_INPUT_TEX", 1920, 1080);
        });
}

BENCHMARK(look_tables_alone)->Unit(benchmark::kMillisecond);
BENCHMARK(film_lut)->Unit(benchmark::kMillisecond);
BENCHMARK(film_lut_ty)->Unit(benchmark::kMillisecond);
BENCHMARK(film_lut_monochrome_unbaked)->Unit(benchmark::kMillisecond);
BENCHMARK(view_lut_3d)->Unit(benchmark::kMillisecond);
BENCHMARK(view_lut_1d)->Unit(benchmark::kMillisecond);
BENCHMARK(color_science)->Unit(benchmark::kMillisecond);
BENCHMARK(work_buffer_1080p)->Unit(benchmark::kMillisecond);
BENCHMARK(work_image_1080p)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
