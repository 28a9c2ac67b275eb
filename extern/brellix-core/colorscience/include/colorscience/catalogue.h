#pragma once
// The film catalogue: what the user can choose as film stock, film size and 3D LUT size, and what
// each choice brings with it. The value of the choices "Film Stock", "Film Size" and
// "3D LUT Size" is the row index into the matching table; their options are the tables' names in
// row order.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <colorscience/catalogue_table.h>
#include <math/vector.h>

namespace BrellixCore {

// Indices into FilmStock::look.
namespace film_look {
inline constexpr std::size_t grain_size = 0;        // factor on the grain size from "Grain Size"
inline constexpr std::size_t grain_strength = 1;    // factor on "Grain Strength" / 100
inline constexpr std::size_t vibrance = 2;          // film-LUT bake, profiles without log flag
inline constexpr std::size_t vibrance_log = 3;      // film-LUT bake, profiles with log flag
inline constexpr std::size_t vibrance_view = 4;     // 3-D view-LUT bake
inline constexpr std::size_t rgb_offset = 5;        // 5..7: red, green, blue offsets in percent
inline constexpr std::size_t rgb_offset_log = 8;    // 8..10, for profiles with log flag
inline constexpr std::size_t rgb_offset_view = 11;  // 11..13, for the 3-D view-LUT bake
inline constexpr std::size_t count = 14;
}  // namespace film_look

struct FilmStock {
    std::string code;                          // film LUT files are <tin>/<tin>_<code>.tun or .tin:
                                               // spelled as the files are ("KodakT-max" included)
    std::string name;                          // option text of "Film Stock"
    std::string guid;                          // the raw grain map is <guid>.bin
    std::string grain_name;                    // the grain response is <grain_name>.emoGrain
    std::string view_lut;                      // the print-film view LUT is <view_lut>.tun
    std::int32_t channels;                     // 3 for a colour stock, 1 for black and white
    bool monochrome;                           // true for a black-and-white stock
    std::array<float, film_look::count> look;  // look factors, indexed by film_look
};

struct FilmSize {
    std::string name;   // option text of "Film Size"
    float grain_scale;  // sets "Grain Size", see grain_size()
    float softness;     // "Image Softness" becomes this

    // The "Grain Size" value this film size sets: (grain_scale - 0.5) * 20, computed in double
    // from the float (so 0.7 gives 3.999999761581421, not 4).
    double grain_size() const { return (static_cast<double>(grain_scale) - 0.5) * 20.0; }
};

struct LutSize {
    std::string name;   // option text of "3D LUT Size"
    std::int32_t edge;  // lattice points per axis of the exported LUT; 0: no export
};

inline constexpr std::size_t film_stock_count = 19;
inline constexpr std::size_t film_size_count = 8;
inline constexpr std::size_t lut_size_count = 6;

// Default rows of the three choices.
inline constexpr std::size_t default_film_stock = 0;
inline constexpr std::size_t default_film_size = 7;  // "35mm Full Frame"
inline constexpr std::size_t default_lut_size = 0;   // "Select Size", no export

namespace detail {
const std::array<FilmStock, film_stock_count>& film_stock_rows();
const std::array<FilmSize, film_size_count>& film_size_rows();
const std::array<LutSize, lut_size_count>& lut_size_rows();
const std::vector<math::vector2<float>>& grain_weight_rows();
}  // namespace detail

inline constexpr catalogue_table<std::array<FilmStock, film_stock_count>, &detail::film_stock_rows>
    FilmStockTable{};
inline constexpr catalogue_table<std::array<FilmSize, film_size_count>, &detail::film_size_rows>
    FilmSizeTable{};
inline constexpr catalogue_table<std::array<LutSize, lut_size_count>, &detail::lut_size_rows> LutSizeTable{};

// Control points of the grain weight curve, sampled at 256 points for log camera profiles; each
// weight doubled scales the matching sample of the stock's grain response.
inline constexpr catalogue_table<std::vector<math::vector2<float>>, &detail::grain_weight_rows>
    grain_weight_points{};

}  // namespace BrellixCore
