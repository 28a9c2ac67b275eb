#pragma once
// Camera gamuts: their numbering, their primaries and white points, and the matrices between
// each gamut's linear RGB and CIE XYZ.

#include <array>
#include <cstdint>
#include <map>
#include <string_view>

#include <colorscience/catalogue_table.h>
#include <math/matrix.h>
#include <math/vector.h>

namespace BrellixCore {

// Gamut ids as camera packs carry them. Ids 0 and 28 have no primaries and no matrices.
enum class gamut_id : std::int32_t {
    unknown = 0,
    s_gamut = 1,
    s_gamut3 = 2,
    s_gamut3_cine = 3,
    v_gamut = 4,
    red_wide_gamut = 5,
    alexa_wide_gamut = 6,
    f_gamut = 7,
    d_gamut = 8,
    cinema_gamut = 9,
    bmd_wide_gamut_v4 = 10,
    n_gamut = 11,
    rec709 = 12,
    ap0 = 13,
    ap1 = 14,
    rec2020 = 15,
    aces2065_1 = 16,
    protune = 17,
    bmd_wide_gamut_v1 = 18,
    bmd_wide_gamut_v3 = 19,
    dci_p3 = 20,
    dragon_color_2 = 21,
    dragon_color = 22,
    red_color_3 = 23,
    tyndrel_0 = 24,
    rec601_625 = 25,
    rec601_525 = 26,
    davinci_wide_gamut = 27,
    smpte_240m = 28,
    arri_wide_gamut_4 = 29,
    f_gamut_c = 30,
    p3_dci = 31,
    p3_d60 = 32,
    p3_d65 = 33,
    apple_wide_gamut = 34,
};

// The ids 0 to apple_wide_gamut, the last: a gamut added after it moves this bound too.
inline constexpr std::int32_t gamut_id_count = static_cast<std::int32_t>(gamut_id::apple_wide_gamut) + 1;

// The display name of a gamut id 0 to 34 ("Rec709" for 12); "Unknown Gamma" for any other id.
std::string_view gamut_name(std::int32_t id);

// CIE 1931 xy of the red, green and blue primaries and of the white point, in that order.
using gamut_chromaticities = std::array<math::vector2<float>, 4>;

namespace detail {
const std::map<std::int32_t, gamut_chromaticities>& gamut_primaries_map();
const std::map<std::int32_t, math::matrix4<float>>& gamut_ciexyz_map();
const std::map<std::int32_t, math::matrix4<float>>& ciexyz_gamut_map();
}  // namespace detail

// Primaries and white of ids 1 to 27 and 29 to 34.
inline constexpr catalogue_table<std::map<std::int32_t, gamut_chromaticities>, &detail::gamut_primaries_map>
    gamut_primaries{};

// Linear RGB of the gamut to CIE XYZ, white at Y = 1: the row sums are the XYZ of the gamut's
// white. Same ids as gamut_primaries; `at` of any other id throws std::out_of_range.
inline constexpr catalogue_table<std::map<std::int32_t, math::matrix4<float>>, &detail::gamut_ciexyz_map>
    gamut_ciexyz{};

// CIE XYZ to linear RGB of the gamut: the inverse of gamut_ciexyz. Same ids.
inline constexpr catalogue_table<std::map<std::int32_t, math::matrix4<float>>, &detail::ciexyz_gamut_map>
    ciexyz_gamut{};

}  // namespace BrellixCore
