// Speed of every kernel the OpenCL form runs, at 1920 x 1080 on the default OpenCL device,
// reported in megapixels per second. Run by hand:
//   POCL_CACHE_DIR=/tmp/pocl-cache ./kernels_bench
#include <benchmark/benchmark.h>

#include <CL/cl.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gpu/gpu.h>
#include <kernel_library/kernel_library.h>

namespace {

namespace gpu = BrellixCore::gpu;

constexpr std::uint64_t width = 1920;
constexpr std::uint64_t height = 1080;
constexpr unsigned curve_size = 4096;
constexpr unsigned lut_size = 64;
constexpr unsigned grain_size = 256;

cl_float4 colour(float r, float g, float b, float a)
{
    return cl_float4{{r, g, b, a}};
}

// The device, its program and every buffer and texture the kernels read or write.
struct bench_environment {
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

    gpu::cl_buffer pristine = frame_buffer();
    gpu::cl_buffer frame = frame_buffer();
    gpu::cl_buffer second = frame_buffer();
    gpu::cl_buffer scratch = frame_buffer();
    gpu::cl_buffer matrix = small_buffer({colour(1.01f, 0.0f, 0.0f, 0.0f), colour(0.0f, 1.0f, 0.01f, 0.0f),
                                          colour(0.0f, 0.0f, 0.99f, 0.0f), colour(0.0f, 0.0f, 0.0f, 1.0f)});
    gpu::cl_buffer wheels = small_buffer({colour(1.02f, 1.0f, 0.98f, 0.0f), colour(0.01f, 0.0f, -0.01f, 0.0f),
                                          colour(0.99f, 1.0f, 1.01f, 0.0f)});
    gpu::cl_texture<1> curve = curve_texture(gpu::texture_format::float1);
    gpu::cl_texture<1> table = curve_texture(gpu::texture_format::float4);
    gpu::cl_texture<1> grain_curve = grain_response();
    gpu::cl_texture<2> grain_map = grain_texture();
    gpu::cl_texture<3> lut = lut_texture();
    gpu::cl_texture<2> work_in = gpu::cl_texture<2>(ctx(), width, height, gpu::texture_format::float4);
    gpu::cl_texture<2> work_out = gpu::cl_texture<2>(ctx(), width, height, gpu::texture_format::float4);

    void finish() const
    {
        if (clFinish(cl_queue().handle) != CL_SUCCESS) throw std::runtime_error("clFinish failed");
    }

    // The kernels work in place: every launch starts again from the same generated frame, so a
    // kernel's rate never depends on what earlier cases or iterations left in the buffers.
    void restore_frames() const
    {
        const std::size_t bytes = width * height * 16;
        for (const gpu::cl_buffer* target : {&frame, &second})
            if (clEnqueueCopyBuffer(cl_queue().handle, pristine.handle, target->handle, 0, 0, bytes, 0,
                                    nullptr, nullptr) != CL_SUCCESS)
                throw std::runtime_error("clEnqueueCopyBuffer failed");
        finish();
    }

private:
    gpu::cl_buffer frame_buffer() const
    {
        std::vector<cl_float4> pixels(width * height);
        for (std::uint64_t y = 0; y < height; ++y)
            for (std::uint64_t x = 0; x < width; ++x)
                pixels[y * width + x] =
                    colour(float(x) / width, float(y) / height, 0.5f * float(x + y) / (width + height), 1.0f);
        gpu::cl_buffer b(ctx(), width, height, width * 16, gpu::pixel_format::float4);
        gpu::write(cl_queue(), b, pixels.data());
        return b;
    }

    gpu::cl_buffer small_buffer(const std::vector<cl_float4>& rows) const
    {
        gpu::cl_buffer b(ctx(), rows.size());
        gpu::write(cl_queue(), b, rows.data());
        return b;
    }

    gpu::cl_texture<1> curve_texture(gpu::texture_format format) const
    {
        std::vector<cl_float4> texels(curve_size);
        std::vector<float> values(curve_size);
        for (unsigned i = 0; i < curve_size; ++i) {
            const float u = float(i) / (curve_size - 1);
            values[i] = u;
            texels[i] = colour(u, std::sqrt(u), u * u, 0.5f);
        }
        return gpu::cl_texture<1>(ctx(), curve_size, format,
                                  format == gpu::texture_format::float1
                                      ? static_cast<const void*>(values.data())
                                      : static_cast<const void*>(texels.data()));
    }

    gpu::cl_texture<1> grain_response() const
    {
        std::vector<float> values(256);
        for (unsigned i = 0; i < 256; ++i) values[i] = 0.5f * std::sin(3.14159f * i / 255.0f);
        return gpu::cl_texture<1>(ctx(), 256, gpu::texture_format::float1, values.data());
    }

    gpu::cl_texture<2> grain_texture() const
    {
        std::vector<std::uint8_t> texels(grain_size * grain_size * 4);
        std::uint32_t state = 1;
        for (auto& t : texels) {
            state = state * 1664525u + 1013904223u;
            t = static_cast<std::uint8_t>(state >> 24);
        }
        return gpu::cl_texture<2>(ctx(), grain_size, grain_size, gpu::texture_format::uchar4, texels.data());
    }

    gpu::cl_texture<3> lut_texture() const
    {
        std::vector<cl_float4> texels;
        texels.reserve(lut_size * lut_size * lut_size);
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
    static const std::unique_ptr<bench_environment> environment = std::make_unique<bench_environment>();
    return *environment;
}

void report_rate(benchmark::State& state, std::uint64_t pixels)
{
    state.counters["megapixels"] =
        benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// One 2-D launch over the frame per iteration, waited for. hal_accumulate_tex takes many seconds
// here: at radius 0.0085 it takes 15 x 15 samples around every pixel, each one filtered 2-D read
// and three filtered curve reads, which PoCL does in software. Its cost grows with the square of
// the radius; the render pipeline runs it on the smaller halation working size.
template <typename... Args>
void image_kernel(const std::string& name, const Args&... args)
{
    benchmark::RegisterBenchmark(name.c_str(),
                                 [=](benchmark::State& state) {
                                     const auto& kernel = env().kernel(name);
                                     gpu::execute(env().cl_queue(), kernel, width, height,
                                                  args...);  // the first launch compiles
                                     env().finish();
                                     for (auto _ : state) {
                                         state.PauseTiming();
                                         env().restore_frames();
                                         state.ResumeTiming();
                                         gpu::execute(env().cl_queue(), kernel, width, height, args...);
                                         env().finish();
                                     }
                                     report_rate(state, width * height);
                                 })
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
}

void register_benchmarks()
{
    auto& e = env();
    const cl_mem frame = e.frame.handle, second = e.second.handle, scratch = e.scratch.handle;
    const cl_mem curve = e.curve.handle, table = e.table.handle, lut = e.lut.handle;
    const cl_mem work_in = e.work_in.handle, work_out = e.work_out.handle;
    const int pitch = static_cast<int>(width);
    const unsigned w = width, h = height;

    // Colour management.
    image_kernel("convert_data_range", frame, w, h, pitch, false, 1u, 0u);
    image_kernel("apply_transfer_function", frame, w, h, pitch, false, colour(0.0f, 0.0f, 0.01f, 0.01f), 0.4f,
                 colour(0.99f, 0.99f, 1.0f, 1.0f), curve_size, curve);
    image_kernel("apply_exposure", frame, w, h, pitch, false, 1.0f, -100.0f);
    image_kernel("apply_matrix", frame, w, h, pitch, false, e.matrix.handle);
    image_kernel("lin_to_cin", frame, w, h, pitch, false);
    image_kernel("cin_to_lin", frame, w, h, pitch, false);
    image_kernel("apply_chromatic_adaptation", frame, w, h, pitch, false, e.matrix.handle);
    // Lookups and look adjustments.
    image_kernel("apply_3d_lut", frame, w, h, pitch, false, lut_size, 1.0f, 1.0f, 1.0f, lut);
    image_kernel("apply_2d_lut", frame, w, h, pitch, false, curve_size, table);
    image_kernel("apply_1d_lut", frame, w, h, pitch, false, curve_size, 1.0f, curve);
    image_kernel("apply_rgb_offset", frame, w, h, pitch, false, 0.0f, 0.0f, 0.0f);
    image_kernel("apply_rgb_offset_with_curve", frame, w, h, pitch, false, 0.0f, 0.0f, 0.0f, curve_size,
                 table, table);
    image_kernel("apply_hs_curves", second, frame, w, h, pitch, false, curve_size, table, table);
    image_kernel("apply_vibrance", frame, w, h, pitch, false, 0.5f, curve_size, table);
    image_kernel("apply_image_blend", frame, second, w, h, pitch, false, 0.5f);
    image_kernel("apply_saturation", frame, w, h, pitch, false, 1.0f);
    // Grain.
    image_kernel("apply_grain", frame, w, h, pitch, false, 0.5f, 1.0f, grain_size, grain_size, 17u, 5u,
                 e.grain_map.handle, e.grain_curve.handle);
    // Halation.
    image_kernel("buffer_to_hal_texture", frame, w, h, pitch, false, static_cast<int>(curve_size), curve,
                 work_in);
    image_kernel("buffer_to_texture", frame, w, h, pitch, false, work_in);
    image_kernel("texture_to_buffer", frame, w, h, pitch, false, work_in);
    image_kernel("resize_texture_bicubic", w, h, 1.0f, work_in, work_out);
    image_kernel("hal_accumulate_tex", w, h, 0.0085f, 0.1f, 0.8f, table, work_in, work_out);
    image_kernel("hal_blend_tex", frame, w, h, pitch, false, false, false, 0.5f, 0.8f, 1.0f, false, table,
                 work_out);
    image_kernel("copy", frame, second, w, h, pitch, pitch, false);
    // Grading.
    image_kernel("apply_yrgb_curve", frame, w, h, pitch, false, curve_size, curve);
    image_kernel("apply_rgb_curves", frame, w, h, pitch, false, curve_size, table);
    image_kernel("apply_levels", frame, w, h, pitch, false, 0.0f, 0.5f, 1.0f);
    image_kernel("apply_lift_gamma_gain", frame, w, h, pitch, false, 0.05f, 0.95f, 0.01f, 0.0f, 0.01f);
    image_kernel("apply_color_wheels", frame, w, h, pitch, false, e.wheels.handle);
    image_kernel("apply_color_wheels_log", frame, w, h, pitch, false, e.wheels.handle);

    // The column pass: one work item per column.
    benchmark::RegisterBenchmark(
        "recursive_gaussian",
        [=](benchmark::State& state) {
            const auto& kernel = env().kernel("recursive_gaussian");
            auto column_pass = [&] {
                gpu::execute(env().cl_queue(), kernel, std::array<std::size_t, 1>{width}, frame, scratch, w,
                             h, pitch, pitch, -0.367198f, 0.033709f, 0.419534f, 0.053533f, 0.207585f,
                             -0.014142f, 0.709767f, 0.290233f, false);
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
        [=](benchmark::State& state) {
            const auto& kernel = env().kernel("transpose");
            const auto& device = std::get<gpu::cl_device>(env().device);
            const std::size_t tile =
                static_cast<std::size_t>(std::sqrt(static_cast<double>(kernel.work_group_size(device))));
            auto round_up = [tile](std::size_t n) {
                return (n + tile - 1) / tile * tile;
            };
            const gpu::work_groups_2d range{{round_up(width), round_up(height)}, {tile, tile}};
            auto transpose = [&] {
                gpu::execute(env().cl_queue(), kernel, range, frame, scratch, w, h, pitch,
                             static_cast<int>(height), false, gpu::local_memory{tile * (tile + 1) * 16});
                env().finish();
            };
            transpose();  // the first launch compiles
            for (auto _ : state) transpose();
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
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    register_benchmarks();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
