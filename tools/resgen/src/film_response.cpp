// Film LUTs, view LUTs and grain responses: smooth, film-like content per stock.

#include "byte_writer.h"

#include <colorscience/catalogue.h>
#include <colorscience/transfer_functions.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace BrellixCore::resgen {

namespace {

constexpr std::size_t edge = 64;
constexpr std::size_t curve_samples = 4096;

// Rejects indexes outside the catalogue's film stock table before indexing it.
const FilmStock& stock_row(std::int32_t film_stock)
{
    if (film_stock < 0 || static_cast<std::size_t>(film_stock) >= film_stock_count)
        throw std::invalid_argument("Unknown film stock: " + std::to_string(film_stock));
    return FilmStockTable[static_cast<std::size_t>(film_stock)];
}

// What tells the stocks apart: tone contrast, colour saturation and a warm or cool balance.
struct stock_character {
    double contrast;
    double saturation;
    double warmth;  // red gain 1 + warmth, blue gain 1 - warmth
};

// Values derived from the index: contrast 0.9 to 1.06 (i % 5), saturation 0.85 to 1.1 (i % 6) or 0
// for monochrome, and warmth from -0.05 to 0.05. E.g. stock 3 gives contrast 1.02 and warmth (111
// % 11 - 5) * 0.01 = -0.04.
stock_character character_of(std::int32_t film_stock)
{
    const FilmStock& stock = stock_row(film_stock);
    const auto i = static_cast<std::uint32_t>(film_stock);
    return {0.9 + 0.04 * (i % 5), stock.monochrome ? 0.0 : 0.85 + 0.05 * (i % 6),
            (static_cast<double>((i * 37) % 11) - 5.0) * 0.01};
}

// A negative-to-print tone curve over scene-linear light: an S-shape in stops around 18 % grey,
// 0 for black and approaching 1 in the highlights. Tabulated over stops for speed.
class tone_curve {
public:
    explicit tone_curve(double contrast)
    {
        for (std::size_t i = 0; i < curve_samples; ++i) {
            const double stops =
                min_stops + (max_stops - min_stops) * static_cast<double>(i) / (curve_samples - 1);
            // Centred half a stop below grey, so at 18 % (0 stops) the value is slightly above
            // 0.5; at -18 stops it is practically 0.
            table_[i] = 0.5 + 0.5 * std::tanh(contrast * (stops + 0.5) / 3.5);
        }
    }
    double operator()(double linear) const
    {
        // Clamped to 1e-6 so that zero or negative light gives a finite stop value; positions
        // outside -18..10 stops take the end samples.
        const double stops = std::log2(std::max(linear, 1e-6) / 0.18);
        const double position =
            std::clamp((stops - min_stops) / (max_stops - min_stops), 0.0, 1.0) * (curve_samples - 1);
        // Linear interpolation between neighbouring samples; `above` is clamped so the last sample
        // interpolates with itself.
        const auto below = static_cast<std::size_t>(position);
        const std::size_t above = std::min(below + 1, curve_samples - 1);
        const double t = position - static_cast<double>(below);
        return table_[below] + (table_[above] - table_[below]) * t;
    }

private:
    static constexpr double min_stops = -18.0;
    static constexpr double max_stops = 10.0;
    std::array<double, curve_samples> table_{};
};

// The print response of a view LUT over a log-like input in [0, 1], normalised to 0 and 1 at the ends.
double print_curve(double x, double contrast)
{
    const auto s = [contrast](double v) {
        return std::tanh(contrast * 4.0 * (v - 0.45));
    };
    // Shifted and scaled so that x = 0 maps exactly to 0 and x = 1 exactly to 1, whatever the
    // contrast.
    return (s(x) - s(0.0)) / (s(1.0) - s(0.0));
}

double luma(const std::array<double, 3>& rgb)
{
    // Rec. 709 luma weights.
    return 0.2126 * rgb[0] + 0.7152 * rgb[1] + 0.0722 * rgb[2];
}

// A 64-cubed RGB float lattice (red fastest) of `texel` over the lattice's channel indexes.
template <typename Texel>
bytes lattice(Texel&& texel)
{
    bytes out;
    // 64³ texels × 3 channels × 4 bytes = 3,145,728 bytes.
    out.reserve(edge * edge * edge * 3 * 4);
    for (std::size_t b = 0; b < edge; ++b)
        for (std::size_t g = 0; g < edge; ++g)
            for (std::size_t r = 0; r < edge; ++r)
                for (const double value : texel(r, g, b)) detail::put_f32(out, static_cast<float>(value));
    return out;
}

}  // namespace

bytes film_lut_payload(const camera& source, std::int32_t film_stock)
{
    const stock_character character = character_of(film_stock);
    const tone_curve curve(character.contrast);
    const colorscience::scalar_function decode =
        colorscience::to_linear_scalar_map.lookup(source.transfer_function);
    // A curve id with no decoding function yields an empty function, which is reported instead of
    // being called.
    if (!decode)
        throw std::invalid_argument("Camera curve without decoding: " +
                                    std::to_string(source.transfer_function));

    // The footage's code values at the lattice points, decoded once.
    std::array<double, edge> linear{};
    for (std::size_t i = 0; i < edge; ++i) {
        const double value = decode(static_cast<double>(i) / (edge - 1));
        // Negative and non-finite decoded values become 0, so the tone curve only ever sees light
        // of zero or more.
        linear[i] = std::isfinite(value) ? std::max(value, 0.0) : 0.0;
    }
    const std::array<double, 3> balance{1.0 + character.warmth, 1.0, 1.0 - character.warmth};

    return lattice([&](std::size_t r, std::size_t g, std::size_t b) {
        std::array<double, 3> rgb{linear[r] * balance[0], linear[g] * balance[1], linear[b] * balance[2]};
        const double y = luma(rgb);
        // Saturation scales each channel's distance from luma before the tone curve; with
        // saturation 0 (monochrome) every channel becomes curve(y), giving grey output.
        for (double& channel : rgb) channel = curve(std::max(y + character.saturation * (channel - y), 0.0));
        return rgb;
    });
}

bytes view_lut_1d_payload(std::int32_t film_stock)
{
    const stock_character character = character_of(film_stock);
    bytes out;
    out.reserve(curve_samples * 4);
    for (std::size_t i = 0; i < curve_samples; ++i)
        detail::put_f32(out, static_cast<float>(print_curve(static_cast<double>(i) / (curve_samples - 1),
                                                            character.contrast)));
    return out;
}

bytes view_lut_3d_payload(std::int32_t film_stock)
{
    const stock_character character = character_of(film_stock);
    std::array<double, edge> printed{};
    for (std::size_t i = 0; i < edge; ++i)
        printed[i] = print_curve(static_cast<double>(i) / (edge - 1), character.contrast);

    return lattice([&](std::size_t r, std::size_t g, std::size_t b) {
        std::array<double, 3> rgb{printed[r], printed[g], printed[b]};
        const double y = luma(rgb);
        // A fixed 5 % saturation boost around luma, clamped to [0, 1].
        for (double& channel : rgb) channel = std::clamp(y + 1.05 * (channel - y), 0.0, 1.0);
        return rgb;
    });
}

std::vector<float> grain_response_values(std::int32_t film_stock)
{
    const FilmStock& stock = stock_row(film_stock);
    // E.g. colour stock 4: 0.9 + 0.02 × 4 = 0.98, so the middle zone is 0.98.
    const double factor =
        (stock.monochrome ? 1.1 : 0.9) + 0.02 * (static_cast<std::uint32_t>(film_stock) % 6);
    std::vector<float> zones;
    for (const double base : {0.6, 0.85, 1.0, 0.8, 0.5}) zones.push_back(static_cast<float>(base * factor));
    return zones;
}

bytes grain_response_payload(std::int32_t film_stock)
{
    constexpr std::array<std::size_t, 5> zone_index{0, 191, 383, 574, 766};
    constexpr std::size_t count = 768;
    const std::vector<float> zones = grain_response_values(film_stock);

    // Cosine steps between the zones, the zone values exactly at their indexes.
    std::vector<float> values(count, zones.back());
    for (std::size_t zone = 0; zone + 1 < zone_index.size(); ++zone) {
        const std::size_t from = zone_index[zone], to = zone_index[zone + 1];
        for (std::size_t i = from; i < to; ++i) {
            // t runs from 0 up to just below 1, and the cosine weight eases in and out between the
            // two zone values.
            const double t = static_cast<double>(i - from) / static_cast<double>(to - from);
            const double w = 0.5 - 0.5 * std::cos(t * 3.14159265358979323846);
            values[i] = static_cast<float>(zones[zone] + (zones[zone + 1] - zones[zone]) * w);
        }
    }
    // Each step stops before its end index, so the last zone index is set explicitly.
    values[zone_index.back()] = zones.back();

    bytes out;
    for (const float value : values) detail::put_f32(out, value);
    return out;
}

}  // namespace BrellixCore::resgen
