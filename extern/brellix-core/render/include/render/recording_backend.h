#pragma once
// A backend that runs nothing and records every launch: the kernel's name, its dimensions and
// its arguments as text (buffers and textures by their names). Tests compare the record of a
// pass chain or a blur with a table.

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <gpu/buffer.h>
#include <gpu/texture.h>

#include <render/kernel_backends.h>

namespace BrellixCore {

// Geometry as the real objects carry it, and a name the record shows.
struct recorded_buffer : gpu::buffer_layout {
    std::string name;
};
template <int N>
struct recorded_texture : gpu::texture_extent {
    std::string name;
};

struct recorded_launch {
    std::string kernel;
    std::vector<std::size_t> dims;
    std::vector<std::string> arguments;
};

class recording_backend {
public:
    using buffer_type = recorded_buffer;
    template <int N>
    using texture_type = recorded_texture<N>;

    // Which halation blur the chain runs: on work buffers (the OpenCL form) or on the work images
    // themselves (the CUDA form).
    explicit recording_backend(bool halation_blur_on_buffers = true)
        : halation_blur_on_buffers_(halation_blur_on_buffers)
    {}
    bool halation_blur_on_buffers() const { return halation_blur_on_buffers_; }

    template <std::size_t N, typename... Args>
    void launch(std::string_view kernel_name, const std::array<std::size_t, N>& dims, const Args&... args)
    {
        launches.push_back({std::string(kernel_name), {dims.begin(), dims.end()}, {text(args)...}});
    }

    // Numbers in the shortest form that keeps a float ("%.9g"), bools as true/false.
    template <typename T>
    static std::string text(const T& value)
    {
        if constexpr (std::is_same_v<T, recorded_buffer>) {
            return value.name;
        } else if constexpr (std::is_same_v<T, bool>) {
            return value ? "true" : "false";
        } else if constexpr (std::is_same_v<T, float>) {
            char out[32];
            std::snprintf(out, sizeof out, "%.9g", static_cast<double>(value));
            return out;
        } else if constexpr (std::is_integral_v<T>) {
            return std::to_string(value);
        } else if constexpr (std::is_same_v<T, float4_value>) {
            return "(" + text(value[0]) + " " + text(value[1]) + " " + text(value[2]) + " " + text(value[3]) +
                   ")";
        } else {
            return texture_text(value);
        }
    }

    std::vector<recorded_launch> launches;

private:
    template <int N>
    static std::string texture_text(const recorded_texture<N>& texture)
    {
        return texture.name;
    }
    template <int N>
    static std::string texture_text(const surface_argument<recorded_texture<N>>& s)
    {
        return "surface " + s.texture.name;
    }

    bool halation_blur_on_buffers_;
};

}  // namespace BrellixCore
