#include <Brellix/FilmLutData.h>

#include "LittleEndian.h"

#include <cmath>
#include <stdexcept>

namespace BrellixCore {

namespace {

std::invalid_argument invalid_tin_data()
{
    return std::invalid_argument("Invalid tin data.");
}

// A LUT value that the kernels can interpolate: a NaN or an infinity would spread into every
// pixel that samples near it, so a table holding one is refused like a short one.
float lut_value(std::span<const std::uint8_t> payload, std::size_t offset)
{
    const float value = little_endian::f32(payload, offset);
    if (!std::isfinite(value)) throw invalid_tin_data();
    return value;
}

}  // namespace

Lut1dTable tin_to_1d_table(std::span<const std::uint8_t> payload)
{
    if (payload.size() < lut_1d_entries * 4) throw invalid_tin_data();
    Lut1dTable table{};
    for (std::size_t i = 0; i < lut_1d_entries; ++i) table[i] = lut_value(payload, 4 * i);
    return table;
}

Lut3dTable tin_to_3d_table(std::span<const std::uint8_t> payload)
{
    if (payload.size() < lut_3d_texels * 12) throw invalid_tin_data();
    Lut3dTable table(lut_3d_texels);
    for (std::size_t k = 0; k < lut_3d_texels; ++k)
        table[k] = {lut_value(payload, 12 * k), lut_value(payload, 12 * k + 4),
                    lut_value(payload, 12 * k + 8), 1.0f};
    return table;
}

}  // namespace BrellixCore
