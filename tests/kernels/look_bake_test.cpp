// A look bake on an identity lattice: the look-adjustment kernels in the order the film LUT
// loaders run them, on the device and in the reference.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <numbers>

#include "kernel_harness.h"

namespace brellix_test {
namespace {

const opencl_kernels& cl()
{
    return opencl_kernels::instance();
}

constexpr std::size_t lattice_n = 16;                 // the bakes use 64; 16 keeps the test quick
constexpr std::size_t width = lattice_n * lattice_n;  // the lattice as an image: red fastest, then green
constexpr std::size_t height = lattice_n;             // one row per blue value
// Texel count of the hue and weight textures, also passed to the look kernels.
constexpr unsigned look_size = 4096;

ref::image identity_lattice()
{
    // Pixel (b·16 + g)·16 + r is x = 16g + r of row b and holds (r, g, b)/15 in float; e.g. r = 5
    // gives 1/3 and r = 15 gives exactly 1.
    ref::image lattice(width, height);
    for (std::size_t b = 0; b < lattice_n; ++b)
        for (std::size_t g = 0; g < lattice_n; ++g)
            for (std::size_t r = 0; r < lattice_n; ++r) {
                const float n = static_cast<float>(lattice_n - 1);
                lattice.pixels[(b * lattice_n + g) * lattice_n + r] = {
                    static_cast<float>(r) / n, static_cast<float>(g) / n, static_cast<float>(b) / n, 1.0};
            }
    return lattice;
}

// A film table: the lattice bent a little per channel.
ref::image film_table(const ref::image& lattice)
{
    ref::image table = lattice;
    for (auto& p : table.pixels)
        p = to_float(ref::colour{0.95 * std::pow(p.x, 1.1) + 0.02, 0.9 * p.y + 0.05 * p.z,
                                 0.1 + 0.85 * std::sqrt(p.z), 1.0});
    return table;
}

double bump(double u, double centre, double spread)
{
    // A Gaussian bump: 1 at the centre and e^-1 one spread away.
    return std::exp(-std::pow((u - centre) / spread, 2));
}

// Hue texture: (hue rotation, 0, skin, 0).
double hue_texture(double u, int c)
{
    switch (c) {
        case 0:
            return 0.2 * bump(u, 0.28, 0.03);
        case 2:
            return bump(u, 0.16, 0.07);
        default:
            return 0.0;
    }
}

// Weight texture: luma weight, saturation weight, vibrance skin curve, saturation curve.
double weight_texture(double u, int c)
{
    // With g about 2.71, above 1, each of these curves is 1 where its exponent is 0 (case 0 at u =
    // 0.5, case 1 at u = 0.56, case 3 at u = 0) and falls as the exponent grows.
    const double g = 1.0 / (std::sqrt(6.283185307179586) * 0.4) * 2.718281828459045;
    switch (c) {
        case 0:
            return std::pow(g, -std::pow(u - 0.5, 18) / (0.001 * 0.001));
        case 1:
            return std::pow(g, -std::pow(u - 0.56, 40) / (6e-6 * 6e-6));
        case 2:
            return 0.75 * bump(u, 0.16, 0.05);
        default:
            return std::pow(g, -u * u / (0.6 * 0.6));
    }
}

struct bake {
    const char* name;
    bool log_profile;  // the camera-pack form: all offsets at once, no offset by curve
    ref::colour offset;
    double vibrance, vibrance_scale, film_saturation;
};

class LookBake : public ::testing::TestWithParam<bake> {};

TEST_P(LookBake, MatchesTheReference)
{
    const bake& b = GetParam();
    const auto lattice = identity_lattice();
    const auto table = film_table(lattice);
    const auto hues = curve_texture(look_size, hue_texture);
    const auto weights = curve_texture(look_size, weight_texture);
    const ref::colour o = to_float(b.offset);
    const double vibrance_inc = to_float(b.vibrance * b.vibrance_scale);
    // The blend is chosen by vibrance. FilmLut (0.3 ≤ 0.5) blends with factor 0.6, the strong case
    // (0.8) skips the blend, and CameraPackFilmLut (0.2 ≤ 0.25) blends with factor 4 × 0.2 = 0.8.
    const bool blend = b.log_profile ? b.vibrance <= 0.25 : b.vibrance <= 0.5;
    const double blend_factor = to_float(b.log_profile ? 4.0 * b.vibrance : 2.0 * b.vibrance);
    // The camera-pack form maps film_saturation in float arithmetic: 1.4 gives 0.9 + 0.9 × 0.2 =
    // 1.08. The other form passes it through unchanged.
    const double saturation =
        b.log_profile ? to_float(0.9f + (static_cast<float>(b.film_saturation) - 0.5f) * (1.1f - 0.9f))
                      : to_float(b.film_saturation);

    // Device.
    const auto lattice_buffer = upload(lattice);
    // The lattice is the measured input of the hue-saturation step. work starts as the film table
    // and is changed in place, while table_buffer keeps the table for the blend.
    const auto table_buffer = upload(table);
    auto work = upload(table);
    const auto hue_tex = upload_table(hues);
    const auto weight_tex = upload_table(weights);
    const std::array<std::size_t, 2> dims{width, height};
    const std::uint32_t w = width, h = height;
    // The pitch equals the width, so these images have no padding.
    const std::int32_t pitch = width;
    // The camera-pack form offsets all three channels in one kernel; the other form offsets red
    // and blue plainly and green through the curve textures.
    if (b.log_profile) {
        launch::apply_rgb_offset(cl(), dims, work, w, h, pitch, false, float(o.x), float(o.y), float(o.z));
    } else {
        launch::apply_rgb_offset(cl(), dims, work, w, h, pitch, false, float(o.x), 0.0f, float(o.z));
        launch::apply_rgb_offset_with_curve(cl(), dims, work, w, h, pitch, false, 0.0f, float(o.y), 0.0f,
                                            look_size, hue_tex, weight_tex);
    }
    launch::apply_hs_curves(cl(), dims, lattice_buffer, work, w, h, pitch, false, look_size, hue_tex,
                            weight_tex);
    launch::apply_vibrance(cl(), dims, work, w, h, pitch, false, float(vibrance_inc), look_size, weight_tex);
    if (blend)
        launch::apply_image_blend(cl(), dims, work, table_buffer, w, h, pitch, false, float(blend_factor));
    launch::apply_saturation(cl(), dims, work, w, h, pitch, false, float(saturation));

    // Reference.
    ref::image expected = table;
    // The same chain is applied per pixel in the same order, each step taking the previous step's
    // result.
    for (std::size_t i = 0; i < expected.pixels.size(); ++i) {
        ref::colour v = expected.pixels[i];
        if (b.log_profile) {
            v = ref::apply_rgb_offset(v, o.x, o.y, o.z);
        } else {
            v = ref::apply_rgb_offset(v, o.x, 0.0, o.z);
            v = ref::apply_rgb_offset_with_curve(v, 0.0, o.y, 0.0, look_size, hues, weights);
        }
        v = ref::apply_hs_curves(lattice.pixels[i], v, look_size, hues, weights);
        v = ref::apply_vibrance(v, vibrance_inc, look_size, weights);
        if (blend) v = ref::apply_image_blend(v, table.pixels[i], blend_factor);
        expected.pixels[i] = ref::apply_saturation(v, saturation);
    }
    // One bound covers the whole chain of up to six kernels.
    expect_image_near(download(work), expected, 2e-4, b.name);
}

// Three bakes: two film-LUT forms, one with the blend and one without, and the camera-pack form.
// Each instance takes its bake's name.
INSTANTIATE_TEST_SUITE_P(
    Kernels, LookBake,
    ::testing::Values(bake{"FilmLut", false, {0.02, -0.01, 0.03, 0}, 0.3, 1.5, 1.2},
                      bake{"FilmLutStrongVibranceNoBlend", false, {-0.03, 0.02, 0.0, 0}, 0.8, 2.0, 0.7},
                      bake{"CameraPackFilmLut", true, {0.01, 0.02, -0.02, 0}, 0.2, 1.2, 1.4}),
    [](const ::testing::TestParamInfo<bake>& row) { return std::string(row.param.name); });

}  // namespace
}  // namespace brellix_test
