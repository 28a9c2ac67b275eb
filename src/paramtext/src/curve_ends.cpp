/*
 * Extends a curve's end segments as straight lines.
 */
#include <paramtext/curve_ends.h>

namespace BrellixCore::paramtext {

float along_end_segment(const math::vector2<float>& anchor, const math::vector2<float>& other, float x)
{
    // Equal x gives a flat end instead of dividing by zero.
    if (other.x == anchor.x) return anchor.y;
    return (other.y - anchor.y) / (other.x - anchor.x) * (x - anchor.x) + anchor.y;
}

}  // namespace BrellixCore::paramtext
