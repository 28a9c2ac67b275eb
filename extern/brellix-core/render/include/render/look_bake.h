#pragma once

// The look bake of the 3-D LUTs (film LUTs and the 3-D view LUTs): a 64^3 table adjusted on the
// device by the stock's look values, the vibrance and the film saturation. This header holds the
// host side, the same for both backends: the recipe of each bake and the two 1-D look-up tables
// (hue texture and weight texture) its kernels read.
//
// The kernels run over the lattice seen as an image 4096 wide and 64 high, in this order:
//   1. apply_rgb_offset(work, offset)                 (red and blue only when step 2 runs)
//   2. apply_rgb_offset_with_curve(work, green offset) (film and view bakes only)
//   3. apply_hs_curves(lattice, work)
//   4. apply_vibrance(work, vibrance_inc)
//   5. apply_image_blend(work, table, blend)          (only up to a vibrance threshold)
//   6. apply_saturation(work, saturation)

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include <colorscience/catalogue.h>
#include <math/vector.h>

#include <render/device_objects.h>

namespace BrellixCore {

inline constexpr std::uint32_t look_table_size = 4096;  // texels of the hue and weight textures
inline constexpr std::uint32_t look_lattice_edge = 64;
inline constexpr std::uint32_t look_image_width = 4096;  // the 64^3 lattice as a 4096 x 64 image
inline constexpr std::uint32_t look_image_height = 64;

struct LookBake {
    std::array<math::vector2<float>, 5> hue_rotation_pairs;  // (hue, value) in percent
    bool skin_curve = true;  // the hue texture's third channel holds the skin curve (else 0)
    // The vibrance skin curve resampled to 4096 table entries (else build_hue_curve's own 500).
    bool resample_vibrance_skin = true;
    float vibrance = 0.0f;              // decides the peak of the vibrance skin curve
    std::array<float, 3> offset{};      // red, green, blue
    bool green_offset_by_curve = true;  // step 2 applies the green offset, step 1 red and blue
    float vibrance_inc = 0.0f;
    std::optional<float> blend;  // step 5 with this factor, or no step 5
    float saturation = 1.0f;
};

// The bakes of load_film_lut (profiles without log flag), load_film_lut_ty (log profiles) and
// load_view_lut_3d, for a stock and the render's vibrance and film saturation.
LookBake film_lut_bake(const FilmStock& stock, float vibrance, float film_saturation);
LookBake film_lut_ty_bake(const FilmStock& stock, float vibrance, float film_saturation);
LookBake view_lut_bake(const FilmStock& stock, float vibrance, float film_saturation);

// The weights of the weight texture at t, computed in double from t: luma weight L, saturation
// weight W and saturation curve M.
float look_luma_weight(float t);
float look_saturation_weight(float t);
float look_saturation_curve(float t);
// The peak of the vibrance skin curve in percent: (1 - (1 - (v - 1)^2) * 0.5) * 100, in float.
float vibrance_skin_peak(float vibrance);

struct LookTables {
    std::vector<host_float4> hue;     // texel n at t = n / 4095: (hue rotation, 0, skin or 0, 0)
    std::vector<host_float4> weight;  // (L, W, vibrance skin, M)
};
LookTables look_tables(const LookBake& bake);

}  // namespace BrellixCore
