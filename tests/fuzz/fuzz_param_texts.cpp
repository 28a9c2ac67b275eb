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
        std::array<double, paramtext::grain_point_count> heights{};
        paramtext::read_grain_text(text, heights);
        (void)paramtext::write_grain_text(heights);
    });
    read_text([&] {
        std::array<paramtext::WheelValues, paramtext::wheel_count> wheels{};
        (void)paramtext::read_wheels_text(text, wheels);
        (void)paramtext::write_wheels_text(wheels);
    });
    read_text([&] {
        const auto curve = parse_curve(text);
        for (const float x : {-0.1f, 0.0f, 0.5f, 1.0f, 1.1f}) (void)curve(x);
    });
    read_text([&] {
        for (std::size_t zone = 0; zone < 5; ++zone) (void)grain_zone_of_text(text, zone);
    });
    read_text([&] {
        if (const auto params = wheel_params_of_text(text)) {
            std::array<double, wheel_value_count> values{};
            std::copy(params->begin(), params->end(), values.begin());
            (void)wheels_text_of_params(values);
        }
    });
    return 0;
}
