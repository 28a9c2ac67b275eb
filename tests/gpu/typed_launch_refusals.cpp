// Typed launches refuse wrongly typed arguments at compile time on both backends. The normal
// build compiles the correct launches below for both launchers; each negative compile test
// (tests/gpu/CMakeLists.txt) adds one wrong launch with REFUSE_<case> for one backend
// (LAUNCH_BACKEND) and expects the compiler's refusal.

#include <array>
#include <cstddef>
#include <cstdint>

#include <kernel_library/launch.h>
#include <kernel_library/launchers.h>

namespace brellix_test {

namespace launch = BrellixCore::kernels::launch;

// Never called: the explicit instantiations at the end make the compiler check every launch in
// this body for the chosen backends.
template <class Backend>
void launches(const Backend& backend, const typename Backend::buffer_type& frame,
              const typename Backend::template texture_type<1>& curve,
              const typename Backend::template texture_type<2>& image)
{
    const std::array<std::size_t, 2> dims{8, 8};
    const std::uint64_t pitch = 8;
    launch::apply_exposure(backend, dims, frame, 8u, 8u, 8, false, 2.0f, 1.0f);
    // copy takes its pitch as a 32-bit signed argument, so the 64-bit pitch is cast here;
    // REFUSE_UINT64_FOR_INT32 passes it uncast.
    launch::copy(backend, dims, frame, frame, 8u, 8u, static_cast<std::int32_t>(pitch), 8, false);
    launch::apply_1d_lut(backend, dims, frame, 8u, 8u, 8, false, 16u, 1.0f, curve);
    launch::recursive_gaussian(backend, std::array<std::size_t, 1>{8}, frame, frame, 8u, 8u, 8, 8, 0.f, 0.f,
                               0.f, 0.f, 0.f, 0.f, 0.f, 0.f, false);
    // transpose takes a work-group split rather than plain dims, and a local_memory size last: 4 x
    // 5 values of 16 bytes, 320 bytes.
    launch::transpose(backend, BrellixCore::gpu::work_groups_2d{{8, 8}, {4, 4}}, frame, frame, 8u, 8u, 8, 8,
                      false, BrellixCore::gpu::local_memory{4 * 5 * 16});
    launch::resize_texture_bicubic(backend, dims, 8u, 8u, 1.0f, image, image);
#if defined(REFUSE_INT_FOR_FLOAT)
    // Each case below repeats one launch above with a single argument changed: here the integer 2
    // where the gain is a float.
    launch::apply_exposure(backend, dims, frame, 8u, 8u, 8, false, 2, 1.0f);
#elif defined(REFUSE_DOUBLE_FOR_FLOAT)
    launch::apply_exposure(backend, dims, frame, 8u, 8u, 8, false, 2.0, 1.0f);
#elif defined(REFUSE_UINT64_FOR_INT32)
    launch::copy(backend, dims, frame, frame, 8u, 8u, pitch, 8, false);
#elif defined(REFUSE_INT_FOR_UINT32)
    // The int 8 in place of the 32-bit unsigned width.
    launch::copy(backend, dims, frame, frame, 8, 8u, 8, 8, false);
#elif defined(REFUSE_INT_FOR_BOOL)
    launch::copy(backend, dims, frame, frame, 8u, 8u, 8, 8, 0);
#elif defined(REFUSE_WRONG_TEXTURE_DIMENSIONS)
    launch::apply_1d_lut(backend, dims, frame, 8u, 8u, 8, false, 16u, 1.0f, image);
#elif defined(REFUSE_WRONG_DIMS)
    // Two-dimensional dims for a kernel launched with one dimension.
    launch::recursive_gaussian(backend, dims, frame, frame, 8u, 8u, 8, 8, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f, 0.f,
                               0.f, false);
#elif defined(REFUSE_MISSING_ARGUMENT)
    // The same transpose without its trailing local_memory argument.
    launch::transpose(backend, BrellixCore::gpu::work_groups_2d{{8, 8}, {4, 4}}, frame, frame, 8u, 8u, 8, 8,
                      false);
#elif defined(REFUSE_KERNEL_OF_THE_OTHER_BACKEND)
    // if constexpr inside a template leaves the untaken branch uninstantiated, so each backend
    // compiles only the launch of a kernel that, by the test's expectation, the other backend
    // alone has.
    if constexpr (Backend::api == BrellixCore::kernels::backend_api::opencl)
        launch::recursive_gaussian_vertical_pass1(backend, std::array<std::size_t, 1>{8}, 8u, 8u, 0.f, 0.f,
                                                  0.f, 0.f, 0.f, 0.f, 0.f, 0.f, image, image, image);
    else
        launch::texture_to_buffer(backend, dims, frame, 8u, 8u, 8, false, image);
#endif
}

}  // namespace brellix_test

#if defined(LAUNCH_BACKEND)
// Instantiates only the backend the negative compile test names, so its REFUSE_ case is compiled
// for that backend alone.
template void brellix_test::launches<LAUNCH_BACKEND>(const LAUNCH_BACKEND&,
                                                     const LAUNCH_BACKEND::buffer_type&,
                                                     const LAUNCH_BACKEND::texture_type<1>&,
                                                     const LAUNCH_BACKEND::texture_type<2>&);
#else
// The normal build instantiates both launchers, so the correct launches must compile for OpenCL
// and CUDA alike.
template void brellix_test::launches<BrellixCore::kernels::opencl_launcher>(
    const BrellixCore::kernels::opencl_launcher&, const BrellixCore::gpu::cl_buffer&,
    const BrellixCore::gpu::cl_texture<1>&, const BrellixCore::gpu::cl_texture<2>&);
template void brellix_test::launches<BrellixCore::kernels::cuda_launcher>(
    const BrellixCore::kernels::cuda_launcher&, const BrellixCore::gpu::cu_buffer&,
    const BrellixCore::gpu::cu_texture<1>&, const BrellixCore::gpu::cu_texture<2>&);
#endif
