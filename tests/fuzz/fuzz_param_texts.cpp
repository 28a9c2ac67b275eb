// Parameter texts (curves, grain response, colour wheels), as the on-screen controls and the
// effect read them from a host's project: any bytes either give values or fail with the
// exceptions the readers name (std::invalid_argument, std::out_of_range).

#include <paramtext/param_text.h>
#include <plugin/effect_texts.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

template <typename Read>
void read_text(Read&& read)
{
    try {
        read();
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace BrellixCore;
    const std::string text(reinterpret_cast<const char*>(data), size);

    read_text([&] {
        std::vector<math::vector2<double>> points;
        paramtext::read_curve_text(text, points);
        (void)paramtext::write_curve_text(points);
    });
    read_text([&] {
        const auto heights = paramtext::read_grain_text(text);
        (void)paramtext::write_grain_text(paramtext::bounded_grain_heights(heights));
        std::array<double, 5> zones{};
        for (std::size_t k = 0; k < zones.size(); ++k) zones[k] = heights[k] * 100.0;
        (void)grain_text_of_zones(zones);
    });
    read_text([&] {
        const auto wheels = paramtext::read_wheels_text(text);
        const auto params = wheel_params_of_wheels(wheels);
        std::array<double, wheel_value_count> values{};
        std::copy(params.begin(), params.end(), values.begin());
        (void)wheels_text_of_params(values);
        (void)paramtext::write_wheels_text(paramtext::bounded_wheels(wheels));
    });
    read_text([&] {
        const auto curve = parse_curve(text);
        for (const float x : {-0.1f, 0.0f, 0.5f, 1.0f, 1.1f}) (void)curve(x);
    });
    return 0;
}
