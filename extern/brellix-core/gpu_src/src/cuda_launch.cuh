#pragma once
// The one CUDA launcher template: configures the grid of a kernel from its dimensions, starts it
// on the caller's stream with each argument in its device form and reports the launch result.
// Launchers are free functions without state, one per row of the kernel table.

#include <array>
#include <cstddef>
#include <type_traits>

#include <cuda_runtime.h>

#include <kernel_library/kernel_params.h>
#include <kernel_library/launch_geometry.h>

namespace BrellixCore::kernels {

// A float4 as a float4, an image as the object its parameter kind reads, the rest unchanged.
template <class Kind, class T>
__host__ auto device_argument(const T& value)
{
    if constexpr (std::is_same_v<Kind, params::vec4>)
        return make_float4(value.x, value.y, value.z, value.w);
    else if constexpr (params::is_image<Kind>)
        return Kind::sampled ? value.texture_object : value.surface_object;
    else
        return value;
}

template <class Dims, auto Kernel, class KindList>
struct cuda_launch;

template <class Dims, auto Kernel, class... Kinds>
struct cuda_launch<Dims, Kernel, params::kind_list<Kinds...>> {
    static cudaError_t run(cudaStream_t stream, const std::array<std::size_t, params::rank<Dims>>& dims,
                           params::cuda_host<Kinds>... args)
    {
        const launch_geometry geometry = geometry_for(dims);
        const dim3 block(geometry.block[0], geometry.block[1], geometry.block[2]);
        const dim3 grid(geometry.grid[0], geometry.grid[1], geometry.grid[2]);
        Kernel<<<grid, block, 0, stream>>>(device_argument<Kinds>(args)...);
        return cudaGetLastError();
    }
};

}  // namespace BrellixCore::kernels
