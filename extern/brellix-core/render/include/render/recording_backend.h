#pragma once
// A backend that runs nothing and records every launch: the kernel's name, its dimensions (the
// global size of a work-group launch) and its arguments as text, buffers and textures by their
// names. Tests compare the record of a pass chain or a blur with a table. It names no device API,
// so it takes the kernels of both backends; `BufferBlur` picks the form of the halation blur that
// the chain records (true: the OpenCL form on work buffers, false: the CUDA form on the images),
// and `cpu_device` whether the OpenCL form's device is a CPU (the halation accumulation from
// buffers).

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <gpu/buffer.h>
#include <gpu/execute.h>
#include <gpu/texture.h>
#include <kernel_library/kernel_params.h>
#include <platform/c_locale_numbers.h>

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

template <bool BufferBlur>
class basic_recording_backend {
public:
    using buffer_type = recorded_buffer;
    template <int N>
    using texture_type = recorded_texture<N>;

    static constexpr bool halation_blur_on_buffers = BufferBlur;
    // Work-groups of one item: the recorded global size is the image's.
    static constexpr std::size_t transpose_tile() { return 1; }
    bool on_cpu_device() const { return cpu_device; }

    template <typename Dims, typename... Args>
    void launch(std::string_view kernel_name, const Dims& dims, const Args&... args)
    {
        std::vector<std::size_t> global;
        if constexpr (std::is_same_v<Dims, gpu::work_groups_2d>)
            global.assign(dims.global.begin(), dims.global.end());
        else
            global.assign(dims.begin(), dims.end());
        launches.push_back({std::string(kernel_name), global, {text(args)...}});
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
            return platform::general_text(value, 9);
        } else if constexpr (std::is_integral_v<T>) {
            return std::to_string(value);
        } else if constexpr (std::is_same_v<T, kernels::float4_argument>) {
            return "(" + text(value.x) + " " + text(value.y) + " " + text(value.z) + " " + text(value.w) +
                   ")";
        } else if constexpr (std::is_same_v<T, gpu::local_memory>) {
            return "local " + std::to_string(value.bytes);
        } else {
            return value.name;  // a texture
        }
    }

    bool cpu_device = false;
    std::vector<recorded_launch> launches;
};

using recording_backend = basic_recording_backend<true>;
using recording_cuda_backend = basic_recording_backend<false>;

}  // namespace BrellixCore
