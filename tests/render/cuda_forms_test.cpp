// The CUDA forms of the core loaders on a machine without a CUDA driver: each ends in the CUDA
// runtime's error as a std::runtime_error, never a crash, and inserts nothing.
#include <gtest/gtest.h>

#include <gpu/detail/calls.h>
#include <render/color_science.h>
#include <render/film_lut.h>
#include <render/ResourceSet.h>
#include <render/view_lut.h>
#include <render/work_buffers.h>

#include "render_fixture.h"

namespace BrellixCore::render_testing {
namespace {

class CudaForms : public RenderTest {
protected:
    const gpu::cu_command_queue stream{nullptr};  // the default stream, borrowed: nothing to create
    // A default cu_program inside gpu::program, together with the null stream above, makes each
    // loader below take its CUDA form.
    const gpu::program cuda_program{gpu::cu_program{}};

    // Sums the five caches the loaders in this file fill, so one stray insertion in any of them
    // makes the final check fail.
    std::size_t cached_entries() const
    {
        return manager.texture_3d_cache.size() + manager.texture_1d_cache.size() +
               manager.color_science_cache.size() + manager.float4_buffer_cache.size() +
               manager.image_texture_cache.size();
    }
};

TEST_F(CudaForms, EndInTheCudaErrorAndInsertNothing)
{
    int devices = 0;
    // A return of 0 is CUDA success; only a machine where the query succeeds and finds a device
    // skips, so a missing driver or zero devices runs the test.
    if (gpu::detail::cuda_api().get_device_count(&devices) == 0 && devices > 0)
        GTEST_SKIP() << "this machine has a CUDA device";
    const CameraProfile& plain = manager.get_camera(1);
    const CameraProfile& log = manager.get_camera(2);
    // The lock taken to read the camera pack ends with the lambda, before the test takes its own
    // lock below.
    const camerapack::pack& pack = [&]() -> const camerapack::pack& {
        LockedResources locked(manager);
        return manager.camera_pack(log).value;
    }();
    LockedResources locked(manager);
    EXPECT_THROW(load_float4_buffer(locked, 0, stream, "BLUR", 8, 8, 128, 1), std::runtime_error);
    EXPECT_THROW(load_image_texture(locked, 0, stream, "HAL_MAP_TEX", 8, 8), std::runtime_error);
    EXPECT_THROW(load_film_lut(locked, 0, stream, cuda_program, plain, 0, 0.3f, 1.0f), std::runtime_error);
    // These outcomes are not checked; the repeats with the same arguments further down must still
    // throw, so a first failure leaves nothing cached for a repeat to reuse.
    try {
        load_color_science(locked, 0, stream, pack, log);
    } catch (const std::exception& e) {
    }
    try {
        load_film_lut(locked, 0, stream, cuda_program, plain, 0, 0.3f, 1.0f);
    } catch (const std::exception& e) {
    }
    EXPECT_THROW(load_film_lut(locked, 0, stream, cuda_program, plain, 8, 0.3f, 1.0f), std::runtime_error);
    EXPECT_THROW(load_film_lut_ty(locked, 0, stream, cuda_program, log, 0, 0.3f, 1.0f), std::runtime_error);
    EXPECT_THROW(load_view_lut_1d(locked, 0, stream, 8), std::runtime_error);
    EXPECT_THROW(load_view_lut_3d(locked, 0, stream, cuda_program, 0, 0.3f, 1.0f), std::runtime_error);
    EXPECT_THROW(load_color_science(locked, 0, stream, pack, log), std::runtime_error);
    ResourceSet set(manager);
    // The pass buffers would go into set, which must still be empty after the failure.
    EXPECT_THROW(create_pass_buffers(locked, 0, stream, set, 8, 8, 128, 128, true), std::runtime_error);
    EXPECT_EQ(set.size(), 0u);
    EXPECT_EQ(cached_entries(), 0u);
}

}  // namespace
}  // namespace BrellixCore::render_testing
