/*
 * Runs the pass chain on one backend per entry. Each call builds a fresh backend over the given
 * queue and program, and the chain reads the held resources with second and image as its two
 * buffers.
 */
#include <render/pass_chain.h>

namespace BrellixCore {

void render_cl(const gpu::cl_command_queue& queue, const gpu::cl_program& program, gpu::cl_buffer& second,
               gpu::cl_buffer& image, const ResourceSet& resources, const RenderSettings& settings)
{
    opencl_backend backend(queue, program);
    run_pass_chain(backend, held_resources<opencl_backend>(resources), second, image, settings);
}

void render_cu(const gpu::cu_command_queue& queue, const gpu::cu_program& program, gpu::cu_buffer& second,
               gpu::cu_buffer& image, const ResourceSet& resources, const RenderSettings& settings)
{
    cuda_backend backend(queue, program);
    run_pass_chain(backend, held_resources<cuda_backend>(resources), second, image, settings);
}

}  // namespace BrellixCore
