// Speed of every kernel the OpenCL form runs, at 1920 x 1080 on the default OpenCL device,
// reported in megapixels per second. Run by hand:
//   POCL_CACHE_DIR=/tmp/pocl-cache ./kernels_bench
#include <benchmark/benchmark.h>

#include <CL/cl.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gpu/gpu.h>
#include <kernel_library/data_range_ids.h>
#include <kernel_library/halation_planes.h>
#include <kernel_library/kernel_library.h>
#include <kernel_library/launch.h>
#include <kernel_library/launchers.h>

namespace {

namespace gpu = BrellixCore::gpu;
namespace kernels = BrellixCore::kernels;
namespace launch = BrellixCore::kernels::launch;

// 1920 x 1080 gives 2,073,600 pixels; every frame buffer is sized from these two constants.
constexpr std::uint64_t width = 1920;
constexpr std::uint64_t height = 1080;
// Both the texel count of the 1-D curve textures and the size passed to the curve kernels; the two
// must agree.
constexpr unsigned curve_size = 4096;
// One side of the cube: 64 x 64 x 64 = 262,144 texels.
constexpr unsigned lut_size = 64;
constexpr unsigned grain_size = 256;

cl_float4 colour(float r, float g, float b, float a)
{
    return cl_float4{{r, g, b, a}};
}

// The device, its program and every buffer and texture the kernels read or write.
struct bench_environment {
    // Members initialise in declaration order: every buffer and texture below calls ctx() or
    // cl_queue(), so they must stay declared after context and queue.
    gpu::device device = gpu::default_device<gpu::opencl>();
    gpu::context context = gpu::create_context(device);
    gpu::command_queue queue = gpu::create_command_queue(device, context);
    gpu::program program = gpu::create_program(device, context);

    const gpu::cl_context& ctx() const { return std::get<gpu::cl_context>(context); }
    const gpu::cl_command_queue& cl_queue() const { return std::get<gpu::cl_command_queue>(queue); }
    const gpu::cl_kernel& kernel(const std::string& name) const
    {
        return std::get<gpu::cl_program>(program).get_kernel(name);
    }
    kernels::opencl_launcher launcher() const { return {cl_queue(), std::get<gpu::cl_program>(program)}; }

    // pristine is never given to a kernel; restore_frames copies it over frame and second before
    // each timed launch.
    gpu::cl_buffer pristine = frame_buffer();
    gpu::cl_buffer frame = frame_buffer();
    gpu::cl_buffer second = frame_buffer();
    // Output of recursive_gaussian and transpose; it is never restored, since neither of those
    // cases reads it.
    gpu::cl_buffer scratch = frame_buffer();
    // A near-identity matrix, so repeated application keeps the values close to the input range.
    gpu::cl_buffer matrix = small_buffer({colour(1.01f, 0.0f, 0.0f, 0.0f), colour(0.0f, 1.0f, 0.01f, 0.0f),
                                          colour(0.0f, 0.0f, 0.99f, 0.0f), colour(0.0f, 0.0f, 0.0f, 1.0f)});
    gpu::cl_buffer wheels = small_buffer({colour(1.02f, 1.0f, 0.98f, 0.0f), colour(0.01f, 0.0f, -0.01f, 0.0f),
                                          colour(0.99f, 1.0f, 1.01f, 0.0f)});
    // A single-channel ramp from 0 to 1; table holds four channels per texel (u, sqrt u, u
    // squared, 0.5).
    gpu::cl_texture<1> curve = curve_texture(gpu::texture_format::float1);
    gpu::cl_texture<1> table = curve_texture(gpu::texture_format::float4);
    gpu::cl_texture<1> grain_curve = grain_response();
    gpu::cl_texture<2> grain_map = grain_texture();
    gpu::cl_texture<3> lut = lut_texture();
    // Working textures for the texture and halation cases; they are not restored, so each one
    // holds whatever the previous case wrote.
    gpu::cl_texture<2> work_in = gpu::cl_texture<2>(ctx(), width, height, gpu::texture_format::float4);
    gpu::cl_texture<2> work_out = gpu::cl_texture<2>(ctx(), width, height, gpu::texture_format::float4);
    // The halation accumulation's planes over the frame at radius 0.0085.
    kernels::halation_planes planes = *kernels::halation_planes_for(width, height, 0.0085f, curve_size);
    gpu::cl_buffer planes_buffer = gpu::cl_buffer(ctx(), planes.float4s());

    void finish() const
    {
        // Waits for all queued work; a failure throws out of the benchmark rather than letting
        // later timings go on.
        if (clFinish(cl_queue().handle) != CL_SUCCESS) throw std::runtime_error("clFinish failed");
    }

    // The kernels work in place: every launch starts again from the same generated frame, so a
    // kernel's rate never depends on what earlier cases or iterations left in the buffers.
    void restore_frames() const
    {
        // 16 bytes per float4 pixel with no row padding: 1920 x 1080 x 16 = 33,177,600 bytes.
        const std::size_t bytes = width * height * 16;
        for (const gpu::cl_buffer* target : {&frame, &second})
            if (clEnqueueCopyBuffer(cl_queue().handle, pristine.handle, target->handle, 0, 0, bytes, 0,
                                    nullptr, nullptr) != CL_SUCCESS)
                throw std::runtime_error("clEnqueueCopyBuffer failed");
        // The copies are only enqueued; waiting here keeps their cost out of the resumed timing.
        finish();
    }

private:
    gpu::cl_buffer frame_buffer() const
    {
        // A gradient rather than a constant frame: pixel (960, 540) gets (0.5, 0.5, 0.25, 1).
        std::vector<cl_float4> pixels(width * height);
        for (std::uint64_t y = 0; y < height; ++y)
            for (std::uint64_t x = 0; x < width; ++x)
                pixels[y * width + x] =
                    colour(float(x) / width, float(y) / height, 0.5f * float(x + y) / (width + height), 1.0f);
        // Row pitch is width * 16 bytes, so rows are packed and the byte count in restore_frames
        // covers the frame exactly.
        gpu::cl_buffer b(ctx(), width, height, width * 16, gpu::pixel_format::float4);
        gpu::write(cl_queue(), b, pixels.data());
        return b;
    }

    gpu::cl_buffer small_buffer(const std::vector<cl_float4>& rows) const
    {
        // Sized by the number of rows given (four for the matrix, three for the wheels), then
        // filled from them.
        gpu::cl_buffer b(ctx(), rows.size());
        gpu::write(cl_queue(), b, rows.data());
        return b;
    }

    gpu::cl_texture<1> curve_texture(gpu::texture_format format) const
    {
        std::vector<cl_float4> texels(curve_size);
        std::vector<float> values(curve_size);
        for (unsigned i = 0; i < curve_size; ++i) {
            // Divides by curve_size - 1 so the last texel is exactly 1: i = 4095 gives u = 1.
            const float u = float(i) / (curve_size - 1);
            values[i] = u;
            texels[i] = colour(u, std::sqrt(u), u * u, 0.5f);
        }
        // Chooses the array whose texel size matches the format: 4 bytes per texel for float1, 16
        // for float4.
        return gpu::cl_texture<1>(ctx(), curve_size, format,
                                  format == gpu::texture_format::float1
                                      ? static_cast<const void*>(values.data())
                                      : static_cast<const void*>(texels.data()));
    }

    gpu::cl_texture<1> grain_response() const
    {
        std::vector<float> values(256);
        // Half a sine period: 0 at i = 0, rising to 0.5 near the middle, back close to 0 at i =
        // 255.
        for (unsigned i = 0; i < 256; ++i) values[i] = 0.5f * std::sin(3.14159f * i / 255.0f);
        return gpu::cl_texture<1>(ctx(), 256, gpu::texture_format::float1, values.data());
    }

    gpu::cl_texture<2> grain_texture() const
    {
        std::vector<std::uint8_t> texels(grain_size * grain_size * 4);
        // A fixed seed of 1, so the grain texture is the same on every run.
        std::uint32_t state = 1;
        for (auto& t : texels) {
            state = state * 1664525u + 1013904223u;
            // Takes the top byte of each step, because the low bits of a power-of-two-modulus
            // linear congruential generator repeat with short periods.
            t = static_cast<std::uint8_t>(state >> 24);
        }
        return gpu::cl_texture<2>(ctx(), grain_size, grain_size, gpu::texture_format::uchar4, texels.data());
    }

    gpu::cl_texture<3> lut_texture() const
    {
        std::vector<cl_float4> texels;
        texels.reserve(lut_size * lut_size * lut_size);
        // Red varies fastest, then green, then blue: texel index = r + 64 * (g + 64 * b), an
        // identity lookup.
        for (unsigned b = 0; b < lut_size; ++b)
            for (unsigned g = 0; g < lut_size; ++g)
                for (unsigned r = 0; r < lut_size; ++r)
                    texels.push_back(colour(float(r) / (lut_size - 1), float(g) / (lut_size - 1),
                                            float(b) / (lut_size - 1), 1.0f));
        return gpu::cl_texture<3>(ctx(), lut_size, texels.data());
    }
};

bench_environment& env()
{
    // Built on the first env() call, which happens in register_benchmarks before any benchmark
    // runs, so device and buffer set-up is never timed.
    static const std::unique_ptr<bench_environment> environment = std::make_unique<bench_environment>();
    return *environment;
}

void report_rate(benchmark::State& state, std::uint64_t pixels)
{
    // Iteration-invariant rate: 2.0736 megapixels times the iteration count, divided by the
    // elapsed time.
    state.counters["megapixels"] =
        benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// One 2-D launch over the frame per iteration, waited for. hal_accumulate_tex takes many seconds
// here: at radius 0.0085 it takes 15 x 15 samples around every pixel, each one filtered 2-D read
// and three filtered curve reads, which PoCL does in software. Its cost grows with the square of
// the radius; the render pipeline runs it on the smaller halation working size.
void image_kernel(const char* name, std::function<void(const kernels::opencl_launcher&)> launch_once)
{
    // The lambda captures launch_once by value, so each registered benchmark keeps its own
    // std::function after image_kernel returns.
    benchmark::RegisterBenchmark(name,
                                 [=](benchmark::State& state) {
                                     const kernels::opencl_launcher backend = env().launcher();
                                     launch_once(backend);  // the first launch compiles
                                     env().finish();
                                     for (auto _ : state) {
                                         // The restore runs with timing paused, so only the kernel
                                         // launch and its wait are counted.
                                         state.PauseTiming();
                                         env().restore_frames();
                                         state.ResumeTiming();
                                         launch_once(backend);
                                         // The wait keeps the device's execution inside the timed
                                         // span.
                                         env().finish();
                                     }
                                     report_rate(state, width * height);
                                 })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

void register_benchmarks()
{
    // The lambdas capture e by reference; this is sound because env() returns a static object that
    // outlives every benchmark.
    const bench_environment& e = env();
    const std::array<std::size_t, 2> dims{width, height};
    const std::uint32_t w = width, h = height;
    // The kernels get the row pitch as width, a count of pixels, while the buffers were made with
    // width * 16 bytes per row.
    const std::int32_t pitch = static_cast<std::int32_t>(width);
    const std::uint32_t unsigned_pitch = w;  // convert_data_range takes its pitch unsigned
    using launcher = const kernels::opencl_launcher&;

    // Colour management.
    image_kernel("convert_data_range", [=, &e](launcher b) {
        launch::convert_data_range(b, dims, e.frame, w, h, unsigned_pitch, false,
                                   std::uint32_t{BRELLIX_DATA_RANGE_FULL},
                                   std::uint32_t{BRELLIX_DATA_RANGE_LIMITED});
    });
    image_kernel("apply_transfer_function", [=, &e](launcher b) {
        launch::apply_transfer_function(b, dims, e.frame, w, h, pitch, false, {0.0f, 0.0f, 0.01f, 0.01f},
                                        0.4f, {0.99f, 0.99f, 1.0f, 1.0f}, curve_size, e.curve);
    });
    image_kernel("apply_exposure", [=, &e](launcher b) {
        launch::apply_exposure(b, dims, e.frame, w, h, pitch, false, 1.0f, -100.0f);
    });
    image_kernel("apply_matrix", [=, &e](launcher b) {
        launch::apply_matrix(b, dims, e.frame, w, h, pitch, false, e.matrix);
    });
    image_kernel("lin_to_cin",
                 [=, &e](launcher b) { launch::lin_to_cin(b, dims, e.frame, w, h, pitch, false); });
    image_kernel("cin_to_lin",
                 [=, &e](launcher b) { launch::cin_to_lin(b, dims, e.frame, w, h, pitch, false); });
    image_kernel("apply_chromatic_adaptation", [=, &e](launcher b) {
        launch::apply_chromatic_adaptation(b, dims, e.frame, w, h, pitch, false, e.matrix);
    });
    // Lookups and look adjustments.
    image_kernel("apply_3d_lut", [=, &e](launcher b) {
        launch::apply_3d_lut(b, dims, e.frame, w, h, pitch, false, lut_size, 1.0f, 1.0f, 1.0f, e.lut);
    });
    image_kernel("apply_2d_lut", [=, &e](launcher b) {
        launch::apply_2d_lut(b, dims, e.frame, w, h, pitch, false, curve_size, e.table);
    });
    image_kernel("apply_1d_lut", [=, &e](launcher b) {
        launch::apply_1d_lut(b, dims, e.frame, w, h, pitch, false, curve_size, 1.0f, e.curve);
    });
    image_kernel("apply_rgb_offset", [=, &e](launcher b) {
        launch::apply_rgb_offset(b, dims, e.frame, w, h, pitch, false, 0.0f, 0.0f, 0.0f);
    });
    image_kernel("apply_rgb_offset_with_curve", [=, &e](launcher b) {
        launch::apply_rgb_offset_with_curve(b, dims, e.frame, w, h, pitch, false, 0.0f, 0.0f, 0.0f,
                                            curve_size, e.table, e.table);
    });
    image_kernel("apply_hs_curves", [=, &e](launcher b) {
        // Reads and writes both frame and second, and restore_frames resets both of them.
        launch::apply_hs_curves(b, dims, e.second, e.frame, w, h, pitch, false, curve_size, e.table, e.table);
    });
    image_kernel("apply_vibrance", [=, &e](launcher b) {
        launch::apply_vibrance(b, dims, e.frame, w, h, pitch, false, 0.5f, curve_size, e.table);
    });
    image_kernel("apply_image_blend", [=, &e](launcher b) {
        // Blends frame with second, which is also restored, so both inputs start every iteration
        // equal to the pristine frame.
        launch::apply_image_blend(b, dims, e.frame, e.second, w, h, pitch, false, 0.5f);
    });
    image_kernel("apply_saturation", [=, &e](launcher b) {
        launch::apply_saturation(b, dims, e.frame, w, h, pitch, false, 1.0f);
    });
    // Grain.
    image_kernel("apply_grain", [=, &e](launcher b) {
        launch::apply_grain(b, dims, e.frame, w, h, pitch, false, 0.5f, 1.0f, grain_size, grain_size, 17u, 5u,
                            e.grain_map, e.grain_curve);
    });
    // Halation.
    image_kernel("buffer_to_hal_texture", [=, &e](launcher b) {
        launch::buffer_to_hal_texture(b, dims, e.frame, w, h, pitch, false,
                                      static_cast<std::int32_t>(curve_size), e.curve, e.work_in);
    });
    image_kernel("buffer_to_texture", [=, &e](launcher b) {
        launch::buffer_to_texture(b, dims, e.frame, w, h, pitch, false, e.work_in);
    });
    image_kernel("texture_to_buffer", [=, &e](launcher b) {
        launch::texture_to_buffer(b, dims, e.frame, w, h, pitch, false, e.work_in);
    });
    image_kernel("resize_texture_bicubic", [=, &e](launcher b) {
        // Reads work_in as whatever the buffer_to_texture cases left there and writes work_out.
        launch::resize_texture_bicubic(b, dims, w, h, 1.0f, e.work_in, e.work_out);
    });
    image_kernel("hal_accumulate_tex", [=, &e](launcher b) {
        // This is the costly case described above image_kernel: the radius sets the sample window
        // around each pixel.
        launch::hal_accumulate_tex(b, dims, w, h, 0.0085f, 0.1f, 0.8f, e.table, e.work_in, e.work_out);
    });
    // The form CPU devices run: the input curve and the frame to the planes, then the sums.
    image_kernel("hal_accumulate_planes", [=, &e](launcher b) {
        const kernels::halation_planes& p = e.planes;
        // Three launches make up one timed iteration: the curve goes into the planes buffer first,
        // then the frame's proxy planes, and only then the sums.
        launch::hal_input_curve_to_planes(b, {p.curve_texels}, e.planes_buffer, p.curve_texels, e.table);
        launch::hal_proxy_planes(b, p.plane_dims(), e.planes_buffer, w, h, p.curve_texels, p.pad, p.row,
                                 e.work_in);
        launch::hal_accumulate_planes(b, kernels::halation_planes::accumulate_dims(w, h), w, h, 0.0085f, 0.1f,
                                      0.8f, e.table, e.planes_buffer, p.curve_texels, p.pad, p.row,
                                      e.work_out);
    });
    image_kernel("hal_blend_tex", [=, &e](launcher b) {
        // Reads work_out, which holds the last halation accumulation that ran.
        launch::hal_blend_tex(b, dims, e.frame, w, h, pitch, false, false, false, 0.5f, 0.8f, 1.0f, false,
                              e.table, e.work_out);
    });
    image_kernel(
        "copy", [=, &e](launcher b) { launch::copy(b, dims, e.frame, e.second, w, h, pitch, pitch, false); });
    // Grading.
    image_kernel("apply_yrgb_curve", [=, &e](launcher b) {
        launch::apply_yrgb_curve(b, dims, e.frame, w, h, pitch, false, static_cast<std::int32_t>(curve_size),
                                 e.curve);
    });
    image_kernel("apply_rgb_curves", [=, &e](launcher b) {
        launch::apply_rgb_curves(b, dims, e.frame, w, h, pitch, false, static_cast<std::int32_t>(curve_size),
                                 e.table);
    });
    image_kernel("apply_levels", [=, &e](launcher b) {
        launch::apply_levels(b, dims, e.frame, w, h, pitch, false, 0.0f, 0.5f, 1.0f);
    });
    image_kernel("apply_lift_gamma_gain", [=, &e](launcher b) {
        launch::apply_lift_gamma_gain(b, dims, e.frame, w, h, pitch, false, 0.05f, 0.95f, 0.01f, 0.0f, 0.01f);
    });
    image_kernel("apply_color_wheels", [=, &e](launcher b) {
        launch::apply_color_wheels(b, dims, e.frame, w, h, pitch, false, e.wheels);
    });
    image_kernel("apply_color_wheels_log", [=, &e](launcher b) {
        launch::apply_color_wheels_log(b, dims, e.frame, w, h, pitch, false, e.wheels);
    });

    // The column pass: one work item per column.
    benchmark::RegisterBenchmark("recursive_gaussian",
                                 [=, &e](benchmark::State& state) {
                                     // Unlike image_kernel, nothing is restored between
                                     // iterations: the pass reads frame and writes scratch.
                                     const kernels::opencl_launcher backend = env().launcher();
                                     auto column_pass = [&] {
                                         // A one-dimensional range of width work items, one per
                                         // column.
                                         launch::recursive_gaussian(
                                             backend, std::array<std::size_t, 1>{width}, e.frame, e.scratch,
                                             w, h, pitch, pitch, -0.367198f, 0.033709f, 0.419534f, 0.053533f,
                                             0.207585f, -0.014142f, 0.709767f, 0.290233f, false);
                                         env().finish();
                                     };
                                     column_pass();  // the first launch compiles
                                     for (auto _ : state) column_pass();
                                     report_rate(state, width * height);
                                 })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);

    // Transpose with the square tile the render pipeline picks from the kernel's work-group size.
    benchmark::RegisterBenchmark(
        "transpose",
        [=, &e](benchmark::State& state) {
            // The kernel's work-group size limit on this device decides the tile.
            const auto& kernel = env().kernel("transpose");
            const auto& device = std::get<gpu::cl_device>(env().device);
            // The tile is the floor of the square root: 256 gives 16, 1024 gives 32, and 128 gives
            // 11.
            const std::size_t tile =
                static_cast<std::size_t>(std::sqrt(static_cast<double>(kernel.work_group_size(device))));
            auto round_up = [tile](std::size_t n) {
                // With tile 16, 1080 rounds up to 1088 and 1920 stays 1920; with tile 11, 1920
                // becomes 1925.
                return (n + tile - 1) / tile * tile;
            };
            // The global size is a multiple of the local size in each dimension, as OpenCL
            // requires when a local size is given.
            const gpu::work_groups_2d range{{round_up(width), round_up(height)}, {tile, tile}};
            auto transpose = [&] {
                // The destination pitch is the height because the transposed rows are the source's
                // columns.
                launch::transpose(env().launcher(), range, e.frame, e.scratch, w, h, pitch,
                                  static_cast<std::int32_t>(height), false,
                                  gpu::local_memory{tile * (tile + 1) * 16});
                env().finish();
            };
            transpose();  // the first launch compiles
            for (auto _ : state) transpose();
            // Records the chosen tile in the output, since it depends on the device.
            state.counters["tile"] = static_cast<double>(tile);
            report_rate(state, width * height);
        })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Initialize removes the flags it understands; anything left over is reported and ends the
    // program.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    // Runs after flag parsing and before running, and builds the environment through its first
    // env() call.
    register_benchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
