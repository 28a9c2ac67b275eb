#pragma once
// Resource preparation: everything the pass chain of one render reads, taken from the
// ResourceManager's caches (built and uploaded on a miss) and held for the render in the
// returned ResourceSet. The whole preparation runs under the manager's mutex; the set gives its
// uses back when it goes, after the mutex has been released.
//
// Work objects (the pass buffers, the halation work images and buffers, the scratch buffer of a
// render on the host's buffers) are written by the render, so a running render leases them: a
// render takes the first of the names NAME, NAME#1, NAME#2, ... whose entry no other render holds.
// A render alone therefore always works in NAME; concurrent renders of one device and size never
// share a work object.
//
// Two failures do not end the render: a camera pack that cannot be loaded (any exception) and a
// film LUT that cannot be loaded (std::runtime_error) are logged (level ERR, tag "load_resources")
// and switch off, in `settings`, the camera-pack colour science, the film LUT, the view LUTs,
// white balance and halation. Any other failure leaves with the uses taken so far given back.
//
// Queue is gpu::cl_command_queue or gpu::cu_command_queue (both instantiated in the library).

#include <cstdint>

#include <Brellix/ResourceManager.h>
#include <gpu/objects.h>
#include <gpu/program.h>

#include <render/RenderSettings.h>
#include <render/ResourceSet.h>

namespace BrellixCore {

// The resources of one render on device `device_key` with the device's command queue and built
// program. Reads `settings` and may clear stage flags in it (see above). A camera registry without
// id 1 throws std::out_of_range "invalid unordered_map<K, T> key".
template <typename Queue>
ResourceSet load_resources(ResourceManager& manager, std::uint64_t device_key, const Queue& queue,
                           const gpu::program& program, RenderSettings& settings);

// Whether the pass chain writes its second buffer (halation capture of a camera-pack profile,
// image softness): a render on the host's buffers then gets a scratch buffer of its own.
bool writes_second_buffer(const RenderSettings& settings);

}  // namespace BrellixCore
