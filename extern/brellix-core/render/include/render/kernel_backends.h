#pragma once
// The backends the render passes are written over. Blur, transpose, the pass chain, resource
// preparation and the render entries are each one template over a backend, so the OpenCL and the
// CUDA form cannot drift apart; tests run the same templates on a recording backend.
//
// A backend names its object types (`buffer_type`, `texture_type<N>`) and has one primitive,
//   launch(kernel_name, dims, args...)
// which queues the kernel over `dims` ({count} or {width, height}) and never waits. Arguments are
// the backend's buffers and textures, plain numbers (exactly the kernel's types: unsigned,
// int, float, bool) and `float4_value`s. A texture the kernel reads texel by texel or writes
// (IMAGE2D_TEXELS_IN, IMAGE2D_OUT) is passed as `surface(texture)`: on CUDA that is its surface
// object, where a plain texture argument is its texture object.

#include <array>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gpu/gpu.h>

#include <render/DeviceObjects.h>  // float4_value: four floats passed by value

#if __has_include(<vector_types.h>)
#include <vector_types.h>  // CUDA's float4, which the CUDA launchers take by value
#else
// Without the CUDA toolkit the CUDA kernel table is empty; this stands in for its float4.
struct float4 {
    float x, y, z, w;
};
#endif

namespace BrellixCore {

using dims1 = std::array<std::size_t, 1>;
using dims2 = std::array<std::size_t, 2>;

// A 2-D texture that the kernel accesses through its surface on CUDA (see above).
template <typename Texture>
struct surface_argument {
    const Texture& texture;
};
template <typename Texture>
surface_argument<Texture> surface(const Texture& texture)
{
    return {texture};
}

// The OpenCL form: kernels of a built program on one command queue, through the library's locked
// `execute`, so concurrent renders sharing a kernel object never mix their arguments.
class opencl_backend {
public:
    using buffer_type = gpu::cl_buffer;
    template <int N>
    using texture_type = gpu::cl_texture<N>;

    // `transpose_tile`: the side of the transpose's square work-groups; 0 takes the largest the
    // kernel and the device allow (tests set others).
    opencl_backend(const gpu::cl_command_queue& queue, const gpu::cl_program& program,
                   std::size_t transpose_tile = 0)
        : queue_(queue), program_(program), transpose_tile_(transpose_tile)
    {}

    template <std::size_t N, typename... Args>
    void launch(std::string_view kernel_name, const std::array<std::size_t, N>& dims, const Args&... args)
    {
        if constexpr (N == 2 && sizeof...(Args) == 7) {
            // The one kernel with a __local argument: launched over square tiles.
            if (kernel_name == "transpose") return launch_transpose(dims, args...);
        }
        gpu::execute(queue_, program_.get_kernel(kernel_name), dims, argument(args)...);
    }

    const gpu::cl_command_queue& queue() const { return queue_; }
    const gpu::cl_program& program() const { return program_; }
    // The halation map is blurred in work buffers (OpenCL images have no surfaces).
    bool halation_blur_on_buffers() const { return true; }

    // The tile side the transpose uses on this queue's device.
    std::size_t transpose_tile();

private:
    template <typename T>
    static const T& argument(const T& value)
    {
        return value;
    }
    template <int N>
    static const gpu::cl_texture<N>& argument(const surface_argument<gpu::cl_texture<N>>& s)
    {
        return s.texture;
    }

    // Square work-groups of the tile side over the rounded-up image, with a tile of
    // side x (side + 1) float4 in local memory; failures are named after the transpose.
    template <typename... Args>
    void launch_transpose(const dims2& dims, const Args&... args)
    {
        try {
            const std::size_t tile = transpose_tile();
            const auto round_up = [tile](std::size_t v) {
                return (v + tile - 1) / tile * tile;
            };
            const gpu::work_groups_2d range{{round_up(dims[0]), round_up(dims[1])}, {tile, tile}};
            gpu::execute(queue_, program_.get_kernel("transpose"), range, args...,
                         gpu::local_memory{tile * (tile + 1) * 16});
        } catch (const std::runtime_error& e) {
            throw std::runtime_error(std::string("Renderer::transpose_cl: ") + e.what());
        }
    }

    const gpu::cl_command_queue& queue_;
    const gpu::cl_program& program_;
    std::size_t transpose_tile_;
};

// The CUDA form: the launchers of the program's kernel table on one stream. Every argument
// reaches the launcher in exactly its table type (refused at run time otherwise).
class cuda_backend {
public:
    using buffer_type = gpu::cu_buffer;
    template <int N>
    using texture_type = gpu::cu_texture<N>;

    cuda_backend(const gpu::cu_command_queue& queue, const gpu::cu_program& program)
        : queue_(queue), program_(program)
    {}

    template <std::size_t N, typename... Args>
    void launch(std::string_view kernel_name, const std::array<std::size_t, N>& dims, const Args&... args)
    {
        gpu::execute(queue_, program_.get_kernel(kernel_name), dims, argument(args)...);
    }

    const gpu::cu_command_queue& queue() const { return queue_; }
    const gpu::cu_program& program() const { return program_; }
    // The halation map is blurred through the surfaces of the work images, without buffers.
    bool halation_blur_on_buffers() const { return false; }

private:
    template <typename T>
    static const T& argument(const T& value)
    {
        return value;
    }
    template <int N>
    static unsigned long long argument(const gpu::cu_texture<N>& texture)
    {
        return texture.texture_object;
    }
    static unsigned long long argument(const surface_argument<gpu::cu_texture<2>>& s)
    {
        return s.texture.surface_object;
    }
    static ::float4 argument(const float4_value& v) { return ::float4{v[0], v[1], v[2], v[3]}; }

    const gpu::cu_command_queue& queue_;
    const gpu::cu_program& program_;
};

}  // namespace BrellixCore
