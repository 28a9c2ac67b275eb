#pragma once
// The colour matrices of camera-pack profiles: camera RGB to linear Rec.709 and back (each with a
// Bradford adaptation between the camera's white and D65), and the white-balance matrix that
// applies the temperature and tint offsets inside the pack's gamut.
//
// A matrix lives on the device as a buffer of four float4 rows (64 bytes, row-major); the kernels
// use the upper-left 3 x 3 block. Each loader returns the device's cached entry in the float4
// buffer cache, building and uploading it on a miss (keep time 1 second). The caller holds the
// manager's mutex (the LockedResources argument), takes one use of the entry and files it in its
// resource set. Each loader is a template over the queue: the OpenCL forms create the buffer in the
// queue's context and write on that queue; the CUDA forms work on the calling thread's current
// device and do not read the queue.

#include <cstdint>
#include <string>

#include <Brellix/CacheEntry.h>
#include <Brellix/CameraPack.h>
#include <Brellix/CameraProfile.h>
#include <gpu/buffer.h>
#include <gpu/objects.h>
#include <math/matrix.h>

#include <render/device_objects.h>
#include <render/LockedResources.h>

namespace BrellixCore {

// Camera RGB to linear Rec.709: XYZ-to-Rec.709 x Bradford(camera white -> Rec.709 white) x to_xyz.
math::matrix4<float> to_rec709_matrix(const camerapack::pack& pack);
// Linear Rec.709 to camera RGB: from_xyz x Bradford(Rec.709 white -> camera white) x Rec.709-to-XYZ.
math::matrix4<float> from_rec709_matrix(const camerapack::pack& pack);

// The white balance of a gamut: XYZ-to-gamut x white-balance adaptation x gamut-to-XYZ, for a
// temperature offset in kelvin and a tint offset (positive temperature warms the image). A gamut
// id without matrices (0, 28, outside 1 to 34) throws std::runtime_error "Unknown camera gamut "
// + the id; the shared gamut tables are never changed.
math::matrix4<float> chromatic_adaptation_matrix(std::int32_t gamut, float temperature, float tint);

// GPU cache names. The white-balance name carries the gamut's display name, so it is only
// formed for a gamut with matrices (the same failure as above otherwise).
std::string to_rec709_matrix_cache_name(std::uint64_t device_key, const CameraProfile& profile);
std::string from_rec709_matrix_cache_name(std::uint64_t device_key, const CameraProfile& profile);
std::string chromatic_adaptation_cache_name(std::uint64_t device_key, std::int32_t gamut, float temperature,
                                            float tint);

// A refused insertion throws std::runtime_error "Failed to load to rec.709 matrix.".
template <typename Queue>
CacheEntry<gpu::buffer>& load_to_rec709_matrix(const LockedResources& locked, std::uint64_t device_key,
                                               const Queue& queue, const camerapack::pack& pack,
                                               const CameraProfile& profile);

// A refused insertion throws std::runtime_error "Failed to load from rec.709 matrix.".
template <typename Queue>
CacheEntry<gpu::buffer>& load_from_rec709_matrix(const LockedResources& locked, std::uint64_t device_key,
                                                 const Queue& queue, const camerapack::pack& pack,
                                                 const CameraProfile& profile);

// An unknown gamut fails as chromatic_adaptation_matrix before anything is looked up or created;
// a refused insertion throws std::runtime_error "Failed to load ty white balance model.".
template <typename Queue>
CacheEntry<gpu::buffer>& load_chromatic_adaptation(const LockedResources& locked, std::uint64_t device_key,
                                                   const Queue& queue, std::int32_t gamut, float temperature,
                                                   float tint);

}  // namespace BrellixCore
