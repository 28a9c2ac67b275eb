#pragma once
// The launch primitive of each real backend for the typed launches of launch.h: the kernel is
// found by name in the program and queued with libgpu's execute (which never waits). Small
// views over a queue and a program, so a render pipeline's own backends can wrap them.

#include <array>
#include <cstddef>
#include <string_view>
#include <tuple>
#include <type_traits>

#include <gpu/execute.h>
#include <gpu/texture.h>
#include <kernel_library/launch.h>

namespace BrellixCore::kernels {

// What each launcher names: its object types, its device API, the queue and the program.
template <backend_api Api, class Queue, class Program, class Buffer, template <int> class Texture>
struct launcher_view {
    using buffer_type = Buffer;
    template <int N>
    using texture_type = Texture<N>;
    static constexpr backend_api api = Api;

    const Queue& queue;
    const Program& program;
};

struct opencl_launcher : launcher_view<backend_api::opencl, gpu::cl_command_queue, gpu::cl_program,
                                       gpu::cl_buffer, gpu::cl_texture> {
    // Under the kernel object's argument lock (see gpu::execute).
    template <class Dims, class... Args>
    void launch(std::string_view kernel_name, const Dims& dims, const Args&... args) const
    {
        gpu::execute(queue, program.get_kernel(kernel_name), dims, args...);
    }
};

struct cuda_launcher : launcher_view<backend_api::cuda, gpu::cu_command_queue, gpu::cu_program,
                                     gpu::cu_buffer, gpu::cu_texture> {
    template <std::size_t N, class... Args>
    void launch(std::string_view kernel_name, const std::array<std::size_t, N>& dims,
                const Args&... args) const
    {
        const gpu::cu_kernel& kernel = program.get_kernel(kernel_name);
        std::apply([&](const auto&... cuda_args) { gpu::execute(queue, kernel, dims, cuda_args...); },
                   std::tuple_cat(cuda_arguments(args)...));
    }

    // Work-groups are OpenCL's: on CUDA the launcher's own blocks cover their global size.
    template <class... Args>
    void launch(std::string_view kernel_name, const gpu::work_groups_2d& groups, const Args&... args) const
    {
        launch(kernel_name, groups.global, args...);
    }

private:
    // What the CUDA launcher takes for an argument: a texture as both its objects, no local
    // memory (CUDA kernels declare their scratch), everything else unchanged.
    template <class T>
    static auto cuda_arguments(const T& value)
    {
        if constexpr (std::is_same_v<T, gpu::local_memory>)
            return std::tuple<>();
        else
            return std::tuple<const T&>(value);
    }
    template <int N>
    static std::tuple<cuda_image_objects> cuda_arguments(const gpu::cu_texture<N>& texture)
    {
        return {cuda_image_objects{texture.texture_object, texture.surface_object}};
    }
};

}  // namespace BrellixCore::kernels
