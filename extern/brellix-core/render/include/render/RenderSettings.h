#pragma once

// Everything one render needs from the effect's parameters, already in the units the kernels and
// the resource loaders take, with one flag per stage that says whether the stage changes the
// image. Built by the settings builder for each render, completed by the render action and the
// render entries, then only read. It refers to no parameter, device or host object.
//
// A stage flag (suffix `_active`) gates a stage of resource preparation and of the pass chain; an
// enable (suffix `_enable`) is the user's switch, which gates the builder's block for the stage.
// Fields of a block whose enable is off keep their defaults and its stage flags stay false.

#include <array>
#include <cstdint>

#include <math/constrained_cubic_spline.h>
#include <math/vector.h>

namespace BrellixCore {

struct RenderSettings {
    // Image.
    std::uint32_t width = 0;      // pixels (the LUT export: N * N)
    std::uint32_t height = 0;     // pixels (the LUT export: N)
    std::int32_t profile_id = 1;  // camera profile id, the value of "ProfileID"
    bool host_memory = false;     // host-memory images: preparation creates the input and output pass buffers
    std::int32_t src_row_bytes = 0;  // row length in bytes of the host's "Source" image
    std::int32_t dst_row_bytes = 0;  // row length in bytes of the host's "Output" image
    std::int32_t film_stock = 0;     // row of FilmStockTable, the value of "Film Stock"

    // Camera block.
    bool primary_enable = false;
    float exposure = 0.0f;  // stops, -4 .. 4
    float temp = 0.0f;      // camera-pack profiles -4000 .. 4000, others -0.5 .. 0.5
    float tint = 0.0f;      // camera-pack profiles -100 .. 100, others -0.3 .. 0.3

    // Film block.
    float film_chroma = 1.0f;      // chroma weight of the film LUT, 0 .. 1
    float film_luma = 1.0f;        // luma weight of the film LUT, 0 .. 1
    float print_film = 1.0f;       // weight of the print-film view LUT, 0 .. 1
    float film_color = 1.0f;       // film colour weight, 0 .. 1 (camera-pack profiles)
    float vibrance = 1.0f;         // vibrance of the film and view LUT bakes, 0 .. 1
    float film_saturation = 1.0f;  // saturation of the film and view LUT bakes, 0.5 .. 1.5
    bool monochrome = false;       // the film stock is black and white
    bool log_profile = false;      // the profile renders through the colour science of its camera pack
    bool film_stock_enable = false;
    bool film_lut_active = false;
    bool view_lut_1d_active = false;  // black-and-white stock
    bool view_lut_3d_active = false;  // colour stock
    bool exposure_active = false;
    bool temp_tint_active = false;

    // Grain block.
    bool grain_enable = false;
    math::constrained_cubic_spline<float> grain_curve;  // five points (x, amount)
    float grain_saturation = 1.0f;                      // 0 .. 2
    float grain_size = 1.0f;                            // grain-map scale, 0.5 .. 5.5
    float grain_strength = 0.0f;         // 0 .. 2 times the stock's strength factor; grain runs above 0
    std::uint64_t grain_col_offset = 0;  // grain-map column offset of this frame
    std::uint64_t grain_row_offset = 0;  // grain-map row offset of this frame
    float softness = 0.0f;               // sigma of the image blur, 0 .. 1; applied above 0

    // Levels.
    bool levels_enable = false;
    float black_point = 0.0f;
    float mid_point = 0.0f;
    float white_point = 0.0f;
    bool levels_active = false;

    // Final saturation, colour wheels, lift/gamma/gain.
    float saturation = 1.0f;  // 0 .. 2
    bool saturation_active = false;
    bool wheels_enable = false;  // also gates `saturation` and lift/gamma/gain
    // Shadows, midtones, highlights: x amount, y angle in radians; once `wheels_active` is set,
    // x holds the squared amount and y the negated angle.
    std::array<math::vector2<float>, 3> wheels{};
    bool wheels_active = false;
    float lift = 0.0f;   // -0.5 .. 0.5
    float gamma = 0.0f;  // -0.5 .. 0.5
    float gain = 0.0f;   // -0.5 .. 0.5
    bool lgg_active = false;

    // Curves: input range [-0.1, 1.1] once built.
    bool curves_enable = false;
    std::array<math::constrained_cubic_spline<float>, 3> rgb_curves;  // red, green, blue
    bool rgb_curves_active = false;
    math::constrained_cubic_spline<float> luma_curve;
    bool luma_curve_active = false;

    // Halation.
    bool hal_enable = false;
    bool hal_active = false;            // strength above 0, or the halation map is to be viewed
    std::uint32_t hal_proxy_width = 0;  // size of the halation work images, pixels
    std::uint32_t hal_proxy_height = 0;
    bool hal_view_map = false;  // "View Halation Alone"
    float hal_exposure = 0.0f;  // stops: camera-pack profiles 0 .. 6, others -1 .. 2.5
    bool hal_exposure_active = false;
    float hal_radius = 1.0f;         // fraction of the larger side of the halation work image
    float hal_rotation = 0.0f;       // hue rotation of the halation colour, radians
    float hal_kernel_power = 50.0f;  // exponent of the kernel curves' first channel
    float hal_green = 0.3f;          // green share, 0 .. 1
    float hal_soften = 1.0f;         // the blur sigma is hal_soften / 1.75
    float hal_brightness = 1.0f;     // 0 .. 0.75
    float hal_falloff = 1.0f;        // exponent of the highlight fall-off curve, 0 .. 4
    float hal_strength = 1.0f;
    float hal_saturation = 1.0f;
};

}  // namespace BrellixCore
