// Upload, copy between pitches, buffer-to-texture and read-back of whole frames on the default
// OpenCL device, in megapixels per second. Run by hand: bench_gpu [--benchmark_filter=...]

#include <benchmark/benchmark.h>

#include <CL/cl.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <gpu/gpu.h>
#include <kernel_library/kernel_library.h>
#include <kernel_library/launch.h>
#include <kernel_library/launchers.h>

namespace {

namespace gpu = BrellixCore::gpu;
namespace kernels = BrellixCore::kernels;
namespace launch = BrellixCore::kernels::launch;
using gpu::pixel_format;
using gpu::read;
using gpu::texture_format;
using gpu::write;

struct opencl_device {
    gpu::device dev = gpu::default_device<gpu::opencl>();
    gpu::context ctx = gpu::create_context(dev);
    gpu::command_queue queue = gpu::create_command_queue(dev, ctx);
    gpu::program prog = gpu::create_program(dev, ctx);

    gpu::cl_context& c() { return std::get<gpu::cl_context>(ctx); }
    gpu::cl_command_queue& q() { return std::get<gpu::cl_command_queue>(queue); }
    kernels::opencl_launcher launcher() { return {q(), std::get<gpu::cl_program>(prog)}; }
};

opencl_device& env()
{
    static opencl_device made;
    return made;
}

void report(benchmark::State& state, std::int64_t width, std::int64_t height)
{
    state.counters["megapixels"] = benchmark::Counter(
        static_cast<double>(state.iterations() * width * height) / 1e6, benchmark::Counter::kIsRate);
}

void upload_and_read_back(benchmark::State& state)
{
    const std::uint64_t w = static_cast<std::uint64_t>(state.range(0)),
                        h = static_cast<std::uint64_t>(state.range(1));
    // Only the size matters here: the vector is zero-filled, w * h float4 values of 16 bytes each,
    // about 33 MB for 1920 x 1080.
    std::vector<cl_float4> pixels(w * h);
    gpu::cl_buffer frame(env().c(), w, h);
    for (auto _ : state) {
        write(env().q(), frame, pixels.data());
        read(env().q(), frame, pixels.data());
    }
    report(state, state.range(0), state.range(1));
}

void copy_between_pitches(benchmark::State& state)
{
    const std::uint32_t w = static_cast<std::uint32_t>(state.range(0)),
                        h = static_cast<std::uint32_t>(state.range(1));
    // Rounds the width up to a whole number of 128-pixel steps; both registered widths are already
    // multiples of 128 (1920 = 15 x 128, 3840 = 30 x 128), so for these cases the pitch equals the
    // width.
    const std::uint32_t pitch = (w + 127) / 128 * 128;
    gpu::cl_buffer src(env().c(), w, h), dst(env().c(), w, h, pitch * 16, pixel_format::float4);
    for (auto _ : state) {
        launch::copy(env().launcher(), {w, h}, src, dst, w, h, static_cast<std::int32_t>(src.pitch),
                     static_cast<std::int32_t>(dst.pitch), false);
        // Blocks until the copy kernel has run, so each iteration times the device work and not
        // just the enqueue.
        clFinish(env().q().handle);
    }
    report(state, state.range(0), state.range(1));
}

void buffer_to_texture_and_back(benchmark::State& state)
{
    const std::uint32_t w = static_cast<std::uint32_t>(state.range(0)),
                        h = static_cast<std::uint32_t>(state.range(1));
    gpu::cl_buffer frame(env().c(), w, h);
    const std::int32_t pitch = static_cast<std::int32_t>(frame.pitch);
    const gpu::cl_texture<2> image(env().c(), w, h, texture_format::float4);
    for (auto _ : state) {
        // A round trip through the same image: the buffer is written to the texture and then read
        // back over itself, so the frame ends each iteration as it began.
        launch::buffer_to_texture(env().launcher(), {w, h}, frame, w, h, pitch, false, image);
        launch::texture_to_buffer(env().launcher(), {w, h}, frame, w, h, pitch, false, image);
        clFinish(env().q().handle);
    }
    report(state, state.range(0), state.range(1));
}

// Real time rather than CPU time, because the calling thread is mostly idle inside clFinish while
// the device works.
BENCHMARK(upload_and_read_back)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(copy_between_pitches)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(buffer_to_texture_and_back)
    ->Args({1920, 1080})
    ->Args({3840, 2160})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
