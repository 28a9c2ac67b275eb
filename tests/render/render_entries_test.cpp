// The render entries on PoCL over the generated resource tree: frames through the host-memory
// entry against a CPU reference of the pass chain for the camera, film and finishing stages; the
// render window honoured; bad images refused before anything is read; the host-buffer and LUT
// entries; the grain offset jitter.
#include <gtest/gtest.h>

#include <CL/cl.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <render/film_lut.h>
#include <render/gaussian_blur.h>
#include <render/load_resources.h>
#include <render/pass_chain.h>
#include <render/render_entries.h>
#include <gpu/detail/calls.h>
#include <gpu_test_helpers.h>
#include <test_support/failure_text.h>

#include "host_frames.h"

namespace BrellixCore {
namespace {

using namespace render_testing;
using brellix_test::expect_colour_near;
using brellix_test::expect_image_near;

constexpr std::int32_t plain_profile = 3;  // Rec709, no camera pack

gpu::device_set& own_set()
{
    return core_context().software_renderer();
}
const gpu::cl_command_queue& own_queue()
{
    return std::get<gpu::cl_command_queue>(own_set().queue);
}

// ---------------------------------------------------------------- device textures, read back

std::vector<float> read_image(const cl_mem image, std::size_t w, std::size_t h, std::size_t d,
                              std::size_t channels)
{
    std::vector<float> texels(w * h * d * channels);
    const std::size_t origin[3] = {0, 0, 0};
    const std::size_t region[3] = {w, h, d};
    EXPECT_EQ(clEnqueueReadImage(own_queue().handle, image, CL_TRUE, origin, region, 0, 0, texels.data(), 0,
                                 nullptr, nullptr),
              CL_SUCCESS);
    return texels;
}

ref::texture1d read_curve(const gpu::cl_texture<1>& t, std::size_t channels)
{
    const auto v = read_image(t.handle, t.width, 1, 1, channels);
    ref::texture1d out;
    for (std::size_t i = 0; i < t.width; ++i)
        out.texels.push_back(channels == 1 ? ref::colour{v[i], v[i], v[i], v[i]}
                                           : ref::colour{v[4 * i], v[4 * i + 1], v[4 * i + 2], v[4 * i + 3]});
    return out;
}

ref::texture3d read_lut(const gpu::cl_texture<3>& t)
{
    const auto v = read_image(t.handle, t.width, t.height, t.depth, 4);
    ref::texture3d out{t.width, {}};
    for (std::size_t i = 0; i < v.size(); i += 4) out.texels.push_back({v[i], v[i + 1], v[i + 2], v[i + 3]});
    return out;
}

ref::grain_map read_grain_map(const gpu::cl_texture<2>& t)
{
    std::vector<std::uint8_t> bytes(t.width * t.height * 4);
    const std::size_t origin[3] = {0, 0, 0};
    const std::size_t region[3] = {t.width, t.height, 1};
    EXPECT_EQ(clEnqueueReadImage(own_queue().handle, t.handle, CL_TRUE, origin, region, 0, 0, bytes.data(), 0,
                                 nullptr, nullptr),
              CL_SUCCESS);
    ref::grain_map out{t.width, t.height, {}};
    for (std::size_t i = 0; i < bytes.size(); i += 4)
        out.texels.push_back({bytes[i], bytes[i + 1], bytes[i + 2], bytes[i + 3]});
    return out;
}

ref::matrix_rows read_rows(const gpu::cl_buffer& b)
{
    std::vector<float> v(12);
    EXPECT_EQ(
        clEnqueueReadBuffer(own_queue().handle, b.handle, CL_TRUE, 0, 48, v.data(), 0, nullptr, nullptr),
        CL_SUCCESS);
    return {ref::colour{v[0], v[1], v[2], v[3]}, ref::colour{v[4], v[5], v[6], v[7]},
            ref::colour{v[8], v[9], v[10], v[11]}};
}

// The resources a render with these (completed) settings used: the same cache entries.
ResourceSet resources_of(RenderSettings settings)
{
    return load_resources(core_context().resources(), software_device_key, own_queue(),
                          core_context().program_for(own_set()), settings);
}

// ---------------------------------------------------------------- the host-memory entry

using per_pixel = std::function<ref::colour(ref::colour, std::size_t x, std::size_t y)>;

ref::image map_pixels(const ref::image& in, const per_pixel& f)
{
    ref::image out = in;
    for (std::size_t y = 0; y < in.height; ++y)
        for (std::size_t x = 0; x < in.width; ++x) out.at(x, y) = f(in.at(x, y), x, y);
    return out;
}

class HostMemoryEntry : public ::testing::Test {
protected:
    // A 7 x 5 frame with padded Source rows and tight Output rows.
    const PixelRect window{0, 0, 7, 5};
    host_frame source{window, 9};
    host_frame output{window, 7};
    RenderInstanceState instance;

    HostMemoryEntry() { source.fill(11); }

    void render(RenderSettings& s)
    {
        render_host_memory(core_context(), own_set(), s, instance, source.image, output.image, window);
    }
};

TEST_F(HostMemoryEntry, CameraStageMatchesTheReference)
{
    RenderSettings s = settings_for(window, plain_profile);
    s.exposure_active = s.temp_tint_active = true;
    s.exposure = 1.0f;
    s.temp = 0.25f;
    s.tint = -0.1f;
    render(s);
    const ResourceSet used = resources_of(s);
    const auto exposure = read_curve(used.get<gpu::cl_texture<1>>(ResourceId::exposure_curve), 1);
    const auto temp_tint = read_curve(used.get<gpu::cl_texture<1>>(ResourceId::temp_tint_curve), 4);
    const auto expected = map_pixels(source.window(window), [&](ref::colour v, std::size_t, std::size_t) {
        return ref::apply_2d_lut(ref::apply_1d_lut(v, 4096, 1.0, exposure), 4096, temp_tint);
    });
    expect_image_near(output.window(window), expected, 1e-4, "camera stage");
}

// Softness, grain and the film LUT, in this order for a profile without camera pack.
TEST_F(HostMemoryEntry, FilmStageMatchesTheReference)
{
    RenderSettings s = settings_for(window, plain_profile);
    s.film_lut_active = true;
    s.film_luma = 0.75f;
    s.film_chroma = 0.5f;
    s.softness = 0.5f;
    s.grain_strength = 0.6f;
    s.grain_saturation = 0.5f;
    s.grain_curve.set_points({{0, 0.2f}, {0.25f, 0.4f}, {0.5f, 0.5f}, {0.75f, 0.3f}, {1, 0.1f}});
    instance.random = [] {
        return 1000u;
    };
    render(s);
    const ResourceSet used = resources_of(s);
    const auto lut = read_lut(used.get<gpu::cl_texture<3>>(ResourceId::film_lut));
    const auto& map_texture = used.get<gpu::cl_texture<2>>(ResourceId::grain_map);
    const auto map = read_grain_map(map_texture);
    const auto curve = read_curve(used.get<gpu::cl_texture<1>>(ResourceId::grain_curve), 1);
    const auto col = static_cast<unsigned>((1000 % (map.width / 2) + map.width / 4) % map.width);
    const auto row = static_cast<unsigned>((1000 % (map.height / 2) + map.height / 4) % map.height);
    EXPECT_EQ(s.grain_col_offset, col);
    EXPECT_EQ(s.grain_row_offset, row);

    const GaussianCoefficients c = gaussian_coefficients_for(7, 5, 0.5f);
    const auto blurred =
        ref::gaussian_blur(source.window(window), {c.b1, c.b2, c.a0, c.a1, c.a2, c.a3, c.coefp, c.coefn});
    const auto expected = map_pixels(blurred, [&](ref::colour v, std::size_t x, std::size_t y) {
        const ref::colour grained = ref::apply_grain(v, x, y, 0.6, 0.5, col, row, map, curve);
        return ref::apply_3d_lut(grained, 64, 0.75, 0.5, 1.0, lut);
    });
    expect_image_near(output.window(window), expected, 1e-4, "film stage");
}

// The halation of a profile without camera pack: captured through its exposure curve, resampled
// to the proxy size, accumulated, softened three times and composited.
TEST_F(HostMemoryEntry, HalationMatchesTheReference)
{
    RenderSettings s = settings_for(window, plain_profile);
    s.hal_active = true;
    s.hal_proxy_width = 4;
    s.hal_proxy_height = 3;
    s.hal_exposure = 0.5f;
    s.hal_radius = 0.017f;
    s.hal_rotation = 0.3f;
    s.hal_green = 0.4f;
    s.hal_soften = 2.0f;
    s.hal_strength = 1.5f;
    s.hal_brightness = 0.5f;
    s.hal_saturation = 0.8f;
    s.hal_kernel_power = 11.0f;
    s.hal_falloff = 1.4f;
    render(s);
    const ResourceSet used = resources_of(s);
    const auto exposure = read_curve(used.get<gpu::cl_texture<1>>(ResourceId::hal_exposure_curve), 1);
    const auto curves = read_curve(used.get<gpu::cl_texture<1>>(ResourceId::hal_kernel_curves), 4);

    const ref::image image = source.window(window);
    ref::texture2d input{7, 5, {}};
    for (std::size_t y = 0; y < 5; ++y)
        for (std::size_t x = 0; x < 7; ++x)
            input.texels.push_back(ref::buffer_to_hal_texture(image.at(x, y), 4096, exposure));
    const ref::texture2d temp = ref::resize_texture_bicubic(4, 3, 4.0f / 7.0f, input);
    ref::texture2d map = ref::hal_accumulate_tex(4, 3, 0.017f, 0.3f, 0.4f, curves, temp);
    const GaussianCoefficients c = gaussian_coefficients_for(4, 3, 2.0f / 1.75f);
    ref::image blurred(4, 3);
    blurred.pixels = map.texels;
    for (int i = 0; i < 3; ++i)
        blurred = ref::gaussian_blur(blurred, {c.b1, c.b2, c.a0, c.a1, c.a2, c.a3, c.coefp, c.coefn});
    map.texels = blurred.pixels;
    const auto expected = map_pixels(image, [&](ref::colour v, std::size_t x, std::size_t y) {
        return ref::hal_blend_tex(v, x, y, 7, 5, false, false, 1.5f, 0.5f, 0.8f, false, curves, map);
    });
    expect_image_near(output.window(window), expected, 1e-4, "halation");
    double largest_change = 0;  // the halation is visible, so the comparison means something
    for (std::size_t i = 0; i < image.pixels.size(); ++i)
        largest_change = std::max(largest_change, std::abs(expected.pixels[i].x - image.pixels[i].x));
    EXPECT_GT(largest_change, 0.01);
}

// The OpenCL backend as it runs on a GPU: the halation accumulated by the texture form.
class texture_form_backend : public opencl_backend {
public:
    using opencl_backend::opencl_backend;
    static constexpr bool on_cpu_device() { return false; }
};

// On this CPU device the chain accumulates the halation from the proxy's planes; the whole chain
// gives the frame of the texture form within float rounding, for an odd proxy wider than a run.
TEST(HalationOnCpuDevice, TheChainMatchesTheTextureForm)
{
    struct disc {
        float radius, rotation, green;
    };
    const PixelRect window{0, 0, 61, 37};
    host_frame source(window, 61);
    source.fill(17);
    for (const disc d : {disc{0.00323f, 0.0f, 1.0f}, disc{0.017f, 0.3f, 0.4f}}) {
        SCOPED_TRACE("radius " + std::to_string(d.radius));
        RenderSettings s = settings_for(window, plain_profile);
        s.hal_active = true;
        s.hal_proxy_width = 23;
        s.hal_proxy_height = 13;
        s.hal_exposure = 0.5f;
        s.hal_radius = d.radius;
        s.hal_rotation = d.rotation;
        s.hal_green = d.green;
        s.hal_soften = 2.0f;
        s.hal_strength = 1.5f;
        s.hal_brightness = 0.5f;
        s.hal_saturation = 0.8f;
        s.hal_kernel_power = 2.0f;
        s.hal_falloff = 1.4f;
        s.host_memory = true;
        s.src_row_bytes = s.dst_row_bytes = 61 * 16;
        const ResourceSet used = resources_of(s);
        ASSERT_TRUE(used.holds(ResourceId::hal_planes));
        auto& image = used.get<gpu::cl_buffer>(ResourceId::pass_out);
        auto& second = used.get<gpu::cl_buffer>(ResourceId::pass_in);
        const auto& program = std::get<gpu::cl_program>(core_context().program_for(own_set()));
        const auto frame_of = [&](auto backend) {
            gpu::write(own_queue(), image, source.pixels.data());
            run_pass_chain(backend, held_resources<opencl_backend>(used), second, image, s);
            host_frame out(window, 61);
            gpu::read(own_queue(), image, out.pixels.data());
            return out.window(window);
        };
        const ref::image from_planes = frame_of(opencl_backend(own_queue(), program));
        const ref::image from_textures = frame_of(texture_form_backend(own_queue(), program));
        expect_image_near(from_planes, from_textures, 1e-5, "texture form");
        double largest_change = 0;  // the halation is visible, so the comparison means something
        const ref::image original = source.window(window);
        for (std::size_t i = 0; i < original.pixels.size(); ++i)
            largest_change =
                std::max(largest_change, std::abs(from_planes.pixels[i].x - original.pixels[i].x));
        EXPECT_GT(largest_change, 0.01);
    }
}

TEST_F(HostMemoryEntry, FinishingStageMatchesTheReference)
{
    RenderSettings s = settings_for(window, plain_profile);
    s.lgg_active = s.wheels_active = s.levels_active = s.saturation_active = true;
    s.lift = 0.1f;
    s.gamma = -0.2f;
    s.gain = 0.3f;
    s.wheels = {math::vector2<float>{0.04f, -1.0f}, {0.09f, -2.5f}, {0.01f, -4.0f}};
    s.black_point = 0.05f;
    s.mid_point = 0.45f;
    s.white_point = 0.9f;
    s.saturation = 1.3f;
    render(s);
    const ResourceSet used = resources_of(s);
    const auto wheels = read_rows(used.get<gpu::cl_buffer>(ResourceId::wheels));
    const auto expected = map_pixels(source.window(window), [&](ref::colour v, std::size_t, std::size_t) {
        v = ref::apply_lift_gamma_gain(v, 0.05f, 0.95f, 0.1f * 0.5f, -0.2f * 0.5f, 0.3f / 1.5f);
        v = ref::apply_color_wheels(v, wheels);
        v = ref::apply_levels(v, 0.05f, 0.45f, 0.9f);
        return ref::apply_saturation(v, 1.3f);
    });
    expect_image_near(output.window(window), expected, 1e-4, "finishing stage");
}

// A window inside larger bounds: read from and written to its place; nothing else is written.
TEST(HostMemoryWindow, RendersIntoTheWindowOnly)
{
    const PixelRect window{1, 2, 6, 5};
    host_frame source({-2, -1, 10, 7}, 13);
    host_frame output({0, 0, 9, 6}, 10);
    source.fill(3);
    output.fill(4);
    const std::vector<float> before = output.pixels;
    RenderSettings s = settings_for(window, plain_profile);
    s.saturation_active = true;
    s.saturation = 0.0f;
    RenderInstanceState instance;
    render_host_memory(core_context(), own_set(), s, instance, source.image, output.image, window);

    const auto expected = map_pixels(source.window(window), [](ref::colour v, std::size_t, std::size_t) {
        return ref::apply_saturation(v, 0.0);
    });
    expect_image_near(output.window(window), expected, 1e-5, "window");
    for (std::int32_t y = 0; y < 6; ++y)
        for (std::int32_t x = 0; x < 10; ++x) {  // the row padding (x = 9) included
            const bool inside = x >= window.x1 && x < window.x2 && y >= window.y1 && y < window.y2;
            if (inside) continue;
            const std::size_t i = static_cast<std::size_t>((y * 10 + x) * 4);
            for (std::size_t k = 0; k < 4; ++k)
                ASSERT_EQ(output.pixels[i + k], before[i + k]) << x << "," << y;
        }
}

// Images that do not hold the window, or whose rows are not what they claim, are refused before
// a byte is read (AddressSanitizer watches the reads).
TEST(HostMemoryWindow, RefusesBadImagesWithoutReadingThem)
{
    own_set();  // set up (and logged) before the log is captured
    const PixelRect window{0, 0, 6, 4};
    struct bad_case {
        std::string name;
        PixelRect source_bounds;
        std::int64_t source_row_bytes;
        std::string message;
    };
    const std::vector<bad_case> cases = {
        {"source smaller than the window",
         {0, 0, 5, 4},
         16 * 5,
         "Source image does not cover the render window."},
        {"source lower than the window",
         {0, 1, 6, 4},
         16 * 6,
         "Source image does not cover the render window."},
        {"row bytes zero", {0, 0, 6, 4}, 0, "Source image has invalid row bytes: 0."},
        {"row bytes negative", {0, 0, 6, 4}, -96, "Source image has invalid row bytes: -96."},
        {"row bytes not whole pixels", {0, 0, 6, 4}, 100, "Source image has invalid row bytes: 100."},
        {"row bytes shorter than a row", {0, 0, 6, 4}, 80, "Source image has invalid row bytes: 80."},
        {"row bytes beyond 32 bits",
         {0, 0, 6, 4},
         std::int64_t{1} << 32,
         "Source image has invalid row bytes: 4294967296."},
    };
    for (const bad_case& c : cases) {
        // Exactly the bytes the bounds and row bytes claim (at least one pixel), so a read past
        // them is caught.
        const std::int64_t rows = c.source_bounds.y2 - c.source_bounds.y1;
        std::vector<float> pixels(static_cast<std::size_t>(
            std::max<std::int64_t>(4, std::min<std::int64_t>(c.source_row_bytes, 4096) * rows / 4)));
        HostImage source{pixels.data(), c.source_bounds, c.source_row_bytes};
        host_frame output(window, 6);
        RenderSettings s = settings_for(window, plain_profile);
        s.saturation_active = true;
        RenderInstanceState instance;
        ::testing::internal::CaptureStdout();
        try {
            render_host_memory(core_context(), own_set(), s, instance, source, output.image, window);
            ADD_FAILURE() << c.name << ": not refused";
        } catch (const std::invalid_argument& e) {
            EXPECT_EQ(e.what(), c.message) << c.name;
        }
        EXPECT_EQ(::testing::internal::GetCapturedStdout(), "[WRN] render: " + c.message + "\n") << c.name;
        EXPECT_EQ(output.pixels, std::vector<float>(output.pixels.size(), -7.0f)) << c.name;
    }
}

// ---------------------------------------------------------------- host buffers and the LUT

// The host's OpenCL buffers: rendered in place into the Output; the Source is never written, even
// when the chain needs a scratch buffer.
TEST(HostBuffersEntry, RendersIntoTheOutputAndLeavesTheSource)
{
    const PixelRect window{0, 0, 6, 4};
    host_frame source(window, 6);
    source.fill(21);
    const auto& context = std::get<gpu::cl_context>(own_set().context);
    gpu::cl_buffer source_buffer(context, 6, 4);
    gpu::cl_buffer output_buffer(context, 6, 4);
    gpu::write(own_queue(), source_buffer, source.pixels.data());
    RenderSettings s = settings_for(window, plain_profile);
    s.softness = 0.5f;
    RenderInstanceState instance;
    render_host_buffers(core_context(), own_set(), s, instance, HostImage{source_buffer.handle, window, 96},
                        HostImage{output_buffer.handle, window, 96}, window);

    host_frame output(window, 6), source_after(window, 6);
    gpu::read(own_queue(), output_buffer, output.pixels.data());
    gpu::read(own_queue(), source_buffer, source_after.pixels.data());
    EXPECT_EQ(source_after.pixels, source.pixels);
    const GaussianCoefficients c = gaussian_coefficients_for(6, 4, 0.5f);
    expect_image_near(
        output.window(window),
        ref::gaussian_blur(source.window(window), {c.b1, c.b2, c.a0, c.a1, c.a2, c.a3, c.coefp, c.coefn}),
        1e-5, "blurred in place");
}

// Device memory cannot be addressed from inside: a window that does not start at the device
// images' first pixel, or an Output larger than the window, is refused before anything runs.
TEST(HostBuffersEntry, RefusesAWindowInsideDeviceImages)
{
    const auto& context = std::get<gpu::cl_context>(own_set().context);
    gpu::cl_buffer source_buffer(context, 6, 4);
    gpu::cl_buffer output_buffer(context, 6, 4);
    const PixelRect bounds{0, 0, 6, 4};
    const PixelRect window{1, 0, 6, 4};
    RenderSettings s = settings_for(window, plain_profile);
    s.saturation_active = true;
    RenderInstanceState instance;
    ::testing::internal::CaptureStdout();
    EXPECT_THROW(render_host_buffers(core_context(), own_set(), s, instance,
                                     HostImage{source_buffer.handle, bounds, 96},
                                     HostImage{output_buffer.handle, bounds, 96}, window),
                 std::invalid_argument);
    EXPECT_EQ(
        ::testing::internal::GetCapturedStdout(),
        "[WRN] render: Device images must start at the render window, and the Output must be the window.\n");
}

// The identity lattice of n points per axis rendered on the own set (key 555) with `s`, which
// takes the lattice's size.
std::vector<host_float4> render_own_lattice(std::uint32_t n, RenderSettings& s)
{
    std::vector<host_float4> lattice = identity_lattice(n);
    s.width = n * n;
    s.height = n;
    render_lut(core_context(), own_set(), core_context().program_for(own_set()), n * n, n, lattice, s);
    return lattice;
}

TEST(LutEntry, RendersTheLatticeWithTheExportsResources)
{
    const std::uint32_t n = 4;
    RenderSettings s;
    s.saturation_active = true;
    s.saturation = 0.5f;
    s.softness = 0.7f;  // switched off by the entry: the lattice is its own scratch
    std::vector<host_float4> lattice = render_own_lattice(n, s);
    const std::vector<host_float4> identity = identity_lattice(n);
    for (std::size_t i = 0; i < lattice.size(); ++i) {
        const ref::colour in{identity[i][0], identity[i][1], identity[i][2], identity[i][3]};
        expect_colour_near({lattice[i][0], lattice[i][1], lattice[i][2], lattice[i][3]},
                           ref::apply_saturation(in, 0.5), 1e-5, "lattice " + std::to_string(i));
    }
    EXPECT_THROW(
        render_lut(core_context(), own_set(), core_context().program_for(own_set()), n, n, lattice, s),
        std::invalid_argument);
}

// The lattice's resources are cached under the key of the set it renders on (the export's own set
// has key 42); here the own set's, 555.
TEST(LutEntry, CachesItsResourcesUnderTheKeyOfItsSet)
{
    RenderSettings s;
    s.exposure_active = true;
    s.exposure = 0.37f;  // an exposure curve no other test caches
    render_own_lattice(2, s);
    const auto cached_as = [](const std::string& prefix) {
        const std::lock_guard<std::mutex> lock(core_context().resources().mutex);
        for (const auto& [name, entry] : core_context().resources().texture_1d_cache)
            if (name.rfind(prefix, 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(cached_as("GPU_ID_555_EXP_0.370000_"));
    EXPECT_FALSE(cached_as("GPU_ID_42_EXP_0.370000_"));
}

// ---------------------------------------------------------------- hostile pixel values

// Halation (work images and their blurs) and image softness: the recursive blurs carry a value
// along whole rows and columns.
RenderSettings spreading_settings(const PixelRect& window)
{
    RenderSettings s = settings_for(window, plain_profile);
    s.hal_active = true;
    s.hal_proxy_width = 8;
    s.hal_proxy_height = 6;
    s.hal_radius = 0.017f;
    s.hal_soften = 2.0f;
    s.hal_strength = 1.5f;
    s.softness = 0.5f;
    return s;
}

// The window rendered through the host-memory entry or, in device buffers, the host-buffer entry.
std::vector<float> rendered(bool host_buffers, host_frame& source, RenderSettings s)
{
    const PixelRect& window = source.image.bounds;
    host_frame output(window, (window.x2 - window.x1));
    RenderInstanceState instance;
    if (!host_buffers) {
        render_host_memory(core_context(), own_set(), s, instance, source.image, output.image, window);
        return output.pixels;
    }
    const auto& context = std::get<gpu::cl_context>(own_set().context);
    const auto width = static_cast<std::uint32_t>(window.x2 - window.x1);
    const auto height = static_cast<std::uint32_t>(window.y2 - window.y1);
    gpu::cl_buffer source_buffer(context, width, height, static_cast<std::uint64_t>(source.image.row_bytes),
                                 gpu::pixel_format::float4);
    gpu::cl_buffer output_buffer(context, width, height);
    gpu::write(own_queue(), source_buffer, source.pixels.data());
    render_host_buffers(core_context(), own_set(), s, instance,
                        HostImage{source_buffer.handle, window, source.image.row_bytes},
                        HostImage{output_buffer.handle, window, output.image.row_bytes}, window);
    gpu::read(own_queue(), output_buffer, output.pixels.data());
    return output.pixels;
}

// One NaN and one infinite pixel in a frame with halation and softness: the frame renders as if
// they were 0, on both host entries; before, every pixel of the frame became NaN.
TEST(NonFiniteSource, RendersAsIfTheSamplesWereZero)
{
    const PixelRect window{0, 0, 24, 16};
    for (const bool host_buffers : {false, true}) {
        const std::string entry = host_buffers ? "host buffers" : "host memory";
        host_frame hostile(window, 26), zeroed(window, 26);
        hostile.fill(5);
        hostile.at(3, 4)[1] = std::numeric_limits<float>::quiet_NaN();
        hostile.at(17, 9)[0] = std::numeric_limits<float>::infinity();
        hostile.at(17, 9)[3] = -std::numeric_limits<float>::infinity();
        zeroed.pixels = hostile.pixels;
        zeroed.at(3, 4)[1] = 0.0f;
        zeroed.at(17, 9)[0] = zeroed.at(17, 9)[3] = 0.0f;

        const std::vector<float> out = rendered(host_buffers, hostile, spreading_settings(window));
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](float v) { return std::isfinite(v); })) << entry;
        EXPECT_EQ(out, rendered(host_buffers, zeroed, spreading_settings(window))) << entry;
    }
}

// Constant overbright frames through the film LUT read its top corner: a texel index computed from
// 1e8 or more overflowed and read the LUT's black instead.
TEST(OverbrightSource, KeepsTheFilmLutsTop)
{
    const PixelRect window{0, 0, 4, 3};
    RenderSettings s = settings_for(window, plain_profile);
    s.film_lut_active = true;
    s.film_luma = s.film_chroma = 1.0f;
    std::vector<std::vector<float>> outputs;
    for (const float value : {3e7f, 1e8f, 1e10f, std::numeric_limits<float>::max()}) {
        host_frame source(window, 4);
        for (std::int32_t y = 0; y < 3; ++y)
            for (std::int32_t x = 0; x < 4; ++x) std::fill_n(source.at(x, y), 3, value);
        outputs.push_back(rendered(false, source, s));
    }
    const auto lut = read_lut(resources_of(s).get<gpu::cl_texture<3>>(ResourceId::film_lut));
    const ref::colour top = lut.texels.back();
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        EXPECT_EQ(outputs[i], outputs[0]) << "value " << i;
        expect_colour_near({outputs[i][0], outputs[i][1], outputs[i][2], 1}, {top.x, top.y, top.z, 1}, 1e-4,
                           "top of the LUT");
    }
}

// ---------------------------------------------------------------- failures

// A host-buffer render that fails after queueing work still waits for its queue before its leased
// work objects go back (another queue of the device may lease them next); a failed wait then is
// logged and the render's own failure leaves. On success a failed wait is the render's failure.
TEST(HostBuffersEntry, WaitsForItsQueueBeforeGivingLeasesBackOnEveryPath)
{
    static std::atomic<int> launches, finishes;
    static std::atomic<int> failing_launch;
    static std::atomic<cl_int> finish_result;
    struct path {
        const char* name;
        int failing_launch;  // 0: none
        cl_int finish_result;
        std::string failure;
        std::string log;
    };
    const std::string queue_failure = "Failed to finish the OpenCL queue: CL_OUT_OF_HOST_MEMORY";
    const std::vector<path> paths = {
        {"success", 0, CL_SUCCESS, "", ""},
        {"chain fails", 2, CL_SUCCESS, "Failed execute recursive_gaussian kernel:CL_OUT_OF_RESOURCES", ""},
        {"chain and wait fail", 2, CL_OUT_OF_HOST_MEMORY,
         "Failed execute recursive_gaussian kernel:CL_OUT_OF_RESOURCES",
         "[ERR] render: " + queue_failure + "\n"},
        {"wait fails", 0, CL_OUT_OF_HOST_MEMORY, queue_failure, ""},
    };
    const gpu::detail::scoped_call_override counted_launches(
        gpu::detail::opencl_api().enqueue_nd_range_kernel,
        +[](cl_command_queue q, cl_kernel k, cl_uint d, const size_t* o, const size_t* g, const size_t* l,
            cl_uint n, const cl_event* w, cl_event* e) -> cl_int {
            if (++launches == failing_launch) return CL_OUT_OF_RESOURCES;
            return clEnqueueNDRangeKernel(q, k, d, o, g, l, n, w, e);
        });
    const gpu::detail::scoped_call_override counted_finishes(
        gpu::detail::opencl_api().finish, +[](cl_command_queue q) -> cl_int {
            ++finishes;
            const cl_int done = clFinish(q);
            return finish_result == CL_SUCCESS ? done : finish_result.load();
        });
    const PixelRect window{0, 0, 6, 4};
    const auto& context = std::get<gpu::cl_context>(own_set().context);
    gpu::cl_buffer source_buffer(context, 6, 4), output_buffer(context, 6, 4);
    for (const path& p : paths) {
        launches = finishes = 0;
        failing_launch = p.failing_launch;
        finish_result = p.finish_result;
        RenderSettings s = settings_for(window, plain_profile);
        s.softness = 0.5f;  // the chain writes a leased scratch buffer
        RenderInstanceState instance;
        std::string failure;
        const std::string log = gpu::testing::stdout_of([&] {
            try {
                render_host_buffers(core_context(), own_set(), s, instance,
                                    HostImage{source_buffer.handle, window, 96},
                                    HostImage{output_buffer.handle, window, 96}, window);
            } catch (const std::runtime_error& e) {
                failure = e.what();
            }
        });
        EXPECT_EQ(failure, p.failure) << p.name;
        EXPECT_EQ(log, p.log) << p.name;
        EXPECT_EQ(finishes, 1) << p.name;
        EXPECT_GE(launches, 2) << p.name;  // the Source was queued before the chain
    }
}

// After a failed set-up of the plug-in's own device (here: no command queue) the set has no
// program, and every render says so with the registry's text rather than a variant's.
TEST(HostMemoryWindow, AfterAFailedOwnDeviceSetUpRendersNameTheMissingProgram)
{
    const gpu::detail::scoped_call_override no_queue(
        gpu::detail::opencl_api().create_command_queue,
        +[](cl_context, cl_device_id, cl_command_queue_properties, cl_int* result) -> cl_command_queue {
            if (result) *result = CL_OUT_OF_RESOURCES;
            return nullptr;
        });
    CoreContext failing(generated_program_data());
    EXPECT_THROW(failing.software_renderer(), std::runtime_error);
    gpu::device_set& incomplete = failing.software_renderer();
    const PixelRect window{0, 0, 4, 2};
    host_frame source(window, 4), output(window, 4);
    RenderSettings s = settings_for(window, plain_profile);
    s.saturation_active = true;
    RenderInstanceState instance;
    EXPECT_EQ(test_support::failure_text<std::out_of_range>([&] {
                  render_host_memory(failing, incomplete, s, instance, source.image, output.image, window);
              }),
              "invalid unordered_map<K, T> key");
}

// ---------------------------------------------------------------- grain offsets

TEST(GrainOffsetJitter, MovesAQuarterToThreeQuartersAndWraps)
{
    RenderInstanceState instance;
    unsigned next = 0;
    const std::vector<std::uint32_t> randoms = {0, 1023, 5, 2047};
    instance.random = [&] {
        return randoms[next++ % randoms.size()];
    };
    RenderSettings s;
    jitter_grain_offset(instance, 2048, 2048, s);  // + 512, + 1023 + 512
    EXPECT_EQ(s.grain_col_offset, 512u);
    EXPECT_EQ(s.grain_row_offset, 1535u);
    jitter_grain_offset(instance, 2048, 2048, s);  // + 5 + 512, + 1023 + 512, wrapped
    EXPECT_EQ(s.grain_col_offset, 1029u);
    EXPECT_EQ(s.grain_row_offset, (1535u + 1535u) % 2048u);
    EXPECT_EQ(instance.grain_col_offset, s.grain_col_offset);

    // Maps of one to three texels never divide by zero.
    for (const std::uint32_t side : {1u, 2u, 3u}) {
        RenderInstanceState tiny;
        tiny.random = [] {
            return 7u;
        };
        RenderSettings t;
        jitter_grain_offset(tiny, side, side, t);
        EXPECT_LT(t.grain_col_offset, side);
        EXPECT_LT(t.grain_row_offset, side);
    }
}

TEST_F(HostMemoryEntry, WithoutGrainTheOffsetsStay)
{
    RenderSettings s = settings_for(window, plain_profile);
    s.saturation_active = true;
    instance.grain_col_offset = 5;
    render(s);
    EXPECT_EQ(instance.grain_col_offset, 5u);
    EXPECT_EQ(s.grain_col_offset, 0u);
}

}  // namespace
}  // namespace BrellixCore

namespace BrellixCore {
namespace {

// The CUDA forms run up to the driver, which this machine lacks: the device is made current
// first, so nothing is taken or uploaded; a set mixing backends fails before that.
TEST(CudaEntries, StopAtTheDriverBeforeTakingResources)
{
    CoreContext& core = render_testing::core_context();
    constexpr std::int64_t cuda_key = 7;
    gpu::device_set cuda;
    cuda.device = gpu::cu_device(0, true);
    cuda.context = gpu::cu_context();
    cuda.queue = gpu::cu_command_queue(nullptr);
    cuda.key = cuda_key;
    {
        std::unique_lock<std::mutex> held(core.mutex);
        core.register_program(held, cuda_key, cuda.context,
                              gpu::program(std::in_place_type<gpu::cu_program>));
    }
    const PixelRect window{0, 0, 4, 2};
    render_testing::host_frame source(window, 4), output(window, 4);
    RenderSettings s = render_testing::settings_for(window, plain_profile);
    s.saturation_active = true;
    RenderInstanceState instance;
    try {
        render_host_memory(core, cuda, s, instance, source.image, output.image, window);
        ADD_FAILURE() << "no driver error";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("Failed to set device! ", 0), 0u) << e.what();
    }
    std::vector<host_float4> lattice = identity_lattice(2);
    EXPECT_THROW(render_lut(core, cuda, core.program_for(cuda), 4, 2, lattice, s), std::runtime_error);
    const std::lock_guard<std::mutex> lock(core.resources().mutex);
    for (const auto& [name, entry] : core.resources().float4_buffer_cache)
        EXPECT_EQ(name.find("GPU_ID_7_"), std::string::npos) << name;

    gpu::device_set mixed;
    mixed.device = gpu::cu_device(0, true);
    mixed.context = gpu::cu_context();
    mixed.queue = gpu::cl_command_queue(own_queue().handle);
    mixed.key = cuda_key;
    EXPECT_THROW(render_host_memory_cu(core, mixed, s, instance, source.image, output.image, window),
                 std::bad_variant_access);
}

}  // namespace
}  // namespace BrellixCore
