#pragma once

// The GPU form of a camera pack's transfer curves (ColorScienceGpu) for one camera profile and
// device, cached under "_COLOR_SCI_" with a keep time of 60 seconds. The loader is a template over
// the queue, gpu::cl_command_queue or gpu::cu_command_queue (both instantiated in the library).

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <Brellix/CacheEntry.h>
#include <Brellix/CameraPack.h>
#include <Brellix/CameraProfile.h>
#include <Brellix/ColorScienceGpu.h>
#include <gpu/objects.h>

#include <render/LockedResources.h>

namespace BrellixCore {

inline constexpr std::size_t color_science_texels = 4096;

// The host side of a ColorScienceGpu: both sample tables and the values beside them.
struct ColorScienceTables {
    float to_linear_mid = 0.0f;
    std::vector<float> to_linear;    // T, 4096 samples
    std::vector<float> from_linear;  // F, 4096 samples
    ColorScienceGpu::boundary_points to_linear_left_bounds{};
    ColorScienceGpu::boundary_points to_linear_right_bounds{};
    ColorScienceGpu::boundary_points from_linear_left_bounds{};
    ColorScienceGpu::boundary_points from_linear_right_bounds{};
};

// Samples the pack's curves (copies; the pack is not changed), each split in two halves of 2048
// samples at the mid value (code value of 18 % grey, and 0.18 linear).
ColorScienceTables color_science_tables(const camerapack::pack& pack);

// "GPU_ID_" + key + "_COLOR_SCI_" + profile id.
std::string color_science_cache_name(std::uint64_t device_key, std::uint32_t profile_id);

// Insertion refused: std::runtime_error "Failed to load ty color science model.".
template <typename Queue>
CacheEntry<ColorScienceGpu>& load_color_science(const LockedResources& locked, std::uint64_t device_key,
                                                const Queue& queue, const camerapack::pack& pack,
                                                const CameraProfile& profile);

}  // namespace BrellixCore
