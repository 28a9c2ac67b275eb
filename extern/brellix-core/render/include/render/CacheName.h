#pragma once

// Names of the GPU cache entries: "GPU_ID_" + the device key in unsigned decimal + a kind tag
// (such as "_PVLUT_") + the values that decide the content, joined by "_". Floats are written as
// printf "%f" (six decimals) in the C locale whatever the process locale is, integers in decimal,
// flags as "0" or "1", texts as they are. Values that print alike share one entry.

#include <concepts>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace BrellixCore {

// "%f" of the value in the C locale: "0.250000", "-1.500000", "nan", "inf".
std::string cache_name_float(double value);

// One value of a cache name.
inline std::string cache_name_value(float value)
{
    return cache_name_float(value);
}
inline std::string cache_name_value(double value)
{
    return cache_name_float(value);
}
inline std::string cache_name_value(bool flag)
{
    return flag ? "1" : "0";
}
template <std::integral Integer>
requires(!std::same_as<Integer, bool>) std::string cache_name_value(Integer value)
{
    return std::to_string(value);
}
inline std::string cache_name_value(std::string_view text)
{
    return std::string(text);
}
inline std::string cache_name_value(const char* text)
{
    return std::string(text);
}
inline std::string cache_name_value(const std::string& text)
{
    return text;
}

// "GPU_ID_" + key + `kind_tag` + the values joined by "_". The tag carries its own underscores:
// gpu_cache_name(555, "_PVLUT_", 12u, 0, 0.0f, 1.0f) is "GPU_ID_555_PVLUT_12_0_0.000000_1.000000".
template <typename... Values>
std::string gpu_cache_name(std::uint64_t device_key, std::string_view kind_tag, const Values&... values)
{
    std::string name = "GPU_ID_" + std::to_string(device_key);
    name += kind_tag;
    bool first = true;
    ((name += (first ? "" : "_"), name += cache_name_value(values), first = false), ...);
    return name;
}

// A named work object carries no kind tag: "GPU_ID_" + key + "_" + name + "_" + width + "_" + height.
inline std::string work_image_cache_name(std::uint64_t device_key, std::string_view image_name,
                                         std::uint32_t width, std::uint32_t height)
{
    return gpu_cache_name(device_key, "_", image_name, width, height);
}

}  // namespace BrellixCore
