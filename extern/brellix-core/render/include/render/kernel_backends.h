#pragma once
// The backends the render passes are written over. Blur, transpose, the pass chain and the render
// entries are each one template over a backend, so the OpenCL and the CUDA form cannot drift
// apart; tests run the same templates on a recording backend (recording_backend.h).
//
// Every kernel is started through its typed entry, kernels::launch::<name>(backend, dims, ...)
// (kernel_library/launch.h), which refuses wrongly typed arguments at compile time and calls the
// backend's one primitive launch(kernel_name, dims, args...). The two real backends are the kernel
// library's launchers with what the passes need besides: the transpose's tile side, the form
// of the halation blur and whether the device is a CPU (which accumulates the halation from
// buffers, pass_chain.h).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include <gpu/gpu.h>
#include <kernel_library/launch.h>
#include <kernel_library/launchers.h>

namespace BrellixCore {

using dims1 = std::array<std::size_t, 1>;
using dims2 = std::array<std::size_t, 2>;

// Whether the queue's device is a CPU (CL_DEVICE_TYPE_CPU). A failed query throws
// std::runtime_error "Failed to get the device type: " + the GPU library's text.
bool runs_on_cpu_device(const gpu::cl_command_queue& queue);

// The OpenCL form: kernels of a built program on one command queue, through the GPU library's
// locked execute, so concurrent renders sharing a kernel object never mix their arguments.
class opencl_backend : public kernels::opencl_launcher {
public:
    // `transpose_tile`: the side of the transpose's square work-groups; 0 takes the largest the
    // kernel and the device allow (tests set others).
    opencl_backend(const gpu::cl_command_queue& on_queue, const gpu::cl_program& kernels_of,
                   std::size_t transpose_tile = 0)
        : kernels::opencl_launcher{{on_queue, kernels_of}}, transpose_tile_(transpose_tile)
    {}

    // The halation map is blurred in work buffers (OpenCL images have no surfaces).
    static constexpr bool halation_blur_on_buffers = true;

    // The transpose's tile side on this queue's device. A failed query throws
    // "Renderer::transpose_cl: " + the GPU library's text.
    std::size_t transpose_tile();

    // Whether this queue's device is a CPU, asked once (runs_on_cpu_device).
    bool on_cpu_device();

    // Queues a kernel as the launcher does; the transpose's refused arguments and launch throw
    // "Renderer::transpose_cl: Failed to set kernel args [transpose]: " and
    // "Renderer::transpose_cl: Failed to exec kernel [transpose]: " + the OpenCL error name.
    template <class Dims, class... Args>
    void launch(std::string_view kernel_name, const Dims& dims, const Args&... args) const
    {
        if (kernel_name != "transpose") return opencl_launcher::launch(kernel_name, dims, args...);
        try {
            opencl_launcher::launch(kernel_name, dims, args...);
        } catch (const gpu::kernel_call_error& e) {
            throw_transpose_failure(e);
        }
    }

private:
    [[noreturn]] static void throw_transpose_failure(const gpu::kernel_call_error& e);

    std::size_t transpose_tile_;
    std::optional<bool> on_cpu_device_;
};

// The CUDA form: the launchers of the program's kernel table on one stream.
class cuda_backend : public kernels::cuda_launcher {
public:
    cuda_backend(const gpu::cu_command_queue& on_queue, const gpu::cu_program& kernels_of)
        : kernels::cuda_launcher{{on_queue, kernels_of}}
    {}

    // The halation map is blurred through the surfaces of the work images, without buffers.
    static constexpr bool halation_blur_on_buffers = false;

    // Only the global size reaches CUDA, whose launcher picks its own blocks: any tile will do.
    static constexpr std::size_t transpose_tile() { return 16; }

    // CUDA devices are GPUs.
    static constexpr bool on_cpu_device() { return false; }
};

}  // namespace BrellixCore
