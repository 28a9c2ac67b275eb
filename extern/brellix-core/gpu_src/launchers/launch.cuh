#pragma once
// The one launcher template: configures the grid of a kernel from its dimensions, starts it on
// the caller's stream and reports the launch result. Launchers are free functions without state.

#include <array>
#include <cstddef>

#include <cuda_runtime.h>

#include <kernel_library/launch_geometry.h>

namespace BrellixCore::kernels {

template <std::size_t N, auto Kernel, typename... Args>
cudaError_t launch(cudaStream_t stream, const std::array<std::size_t, N>& dims, Args... args)
{
    const launch_geometry geometry = geometry_for(dims);
    const dim3 block(geometry.block[0], geometry.block[1], geometry.block[2]);
    const dim3 grid(geometry.grid[0], geometry.grid[1], geometry.grid[2]);
    Kernel<<<grid, block, 0, stream>>>(args...);
    return cudaGetLastError();
}

}  // namespace BrellixCore::kernels
