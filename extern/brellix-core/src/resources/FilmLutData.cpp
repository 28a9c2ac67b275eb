#include <Brellix/FilmLutData.h>

#include "LittleEndian.h"

#include <stdexcept>

namespace BrellixCore {

Lut1dTable tin_to_1d_table(std::span<const std::uint8_t> payload)
{
    if (payload.size() < lut_1d_entries * 4) throw std::invalid_argument("Invalid tin data.");
    Lut1dTable table{};
    for (std::size_t i = 0; i < lut_1d_entries; ++i) table[i] = little_endian::f32(payload, 4 * i);
    return table;
}

Lut3dTable tin_to_3d_table(std::span<const std::uint8_t> payload)
{
    if (payload.size() < lut_3d_texels * 12) throw std::invalid_argument("Invalid tin data.");
    Lut3dTable table(lut_3d_texels);
    for (std::size_t k = 0; k < lut_3d_texels; ++k)
        table[k] = {little_endian::f32(payload, 12 * k), little_endian::f32(payload, 12 * k + 4),
                    little_endian::f32(payload, 12 * k + 8), 1.0f};
    return table;
}

}  // namespace BrellixCore
