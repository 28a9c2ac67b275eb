/*
 * Computes the coefficients of a second-order recursive Gaussian from the image side and sigma.
 * Also wraps backend-generic blur and transpose routines for OpenCL and CUDA, each wrapper
 * building a backend from its queue and program and forwarding the call. The blur takes a scratch
 * buffer or texture of the caller's as working space.
 */
#include <render/gaussian_blur.h>

#include <cmath>

namespace BrellixCore {

GaussianCoefficients gaussian_coefficients(std::int32_t side, float sigma)
{
    // 0.00012207031 is 2^-13: the standard deviation is side / 8192 x 10 x sigma pixels.
    const float alpha = 1.695f / ((static_cast<float>(side) * 0.00012207031f) * (sigma * 10.0f));
    // e1 = e^-alpha and e2 = e^-2alpha feed both the feedback and feed-forward terms.
    const float e1 = std::exp(-alpha);
    const float e2 = std::exp(-2.0f * alpha);
    GaussianCoefficients c;
    // Feedback coefficients, shared by the forward and backward passes.
    c.b1 = -2.0f * e1;
    c.b2 = e2;
    // k scales the feed-forward terms; together with the coefficients below it makes coefp + coefn
    // = 1, so a constant image passes through both passes unchanged.
    const float k = (1.0f - e1) * (1.0f - e1) / (1.0f + 2.0f * alpha * e1 - e2);
    c.a0 = k;
    c.a1 = k * (alpha - 1.0f) * e1;
    c.a2 = k * (alpha + 1.0f) * e1;
    c.a3 = -k * e2;
    // coefp and coefn are the levels the causal and anticausal passes settle to for a constant
    // input of 1.
    c.coefp = (c.a0 + c.a1) / (1.0f + c.b1 + c.b2);
    c.coefn = (c.a2 + c.a3) / (1.0f + c.b1 + c.b2);
    return c;
}

void gaussian_blur_cl(const gpu::cl_command_queue& queue, const gpu::cl_program& program,
                      gpu::cl_buffer& image, gpu::cl_buffer& scratch, float sigma)
{
    // Backends are built per call from the given queue and program.
    opencl_backend backend(queue, program);
    gaussian_blur(backend, image, scratch, sigma);
}

void gaussian_blur_cu(const gpu::cu_command_queue& queue, const gpu::cu_program& program,
                      gpu::cu_buffer& image, gpu::cu_buffer& scratch, float sigma)
{
    cuda_backend backend(queue, program);
    gaussian_blur(backend, image, scratch, sigma);
}

// Texture variant, only for CUDA.
void gaussian_blur_tex_cu(const gpu::cu_command_queue& queue, const gpu::cu_program& program,
                          gpu::cu_texture<2>& image, gpu::cu_texture<2>& scratch, float sigma)
{
    cuda_backend backend(queue, program);
    gaussian_blur_tex(backend, image, scratch, sigma);
}

void transpose_cl(const gpu::cl_command_queue& queue, const gpu::cl_program& program,
                  const gpu::cl_buffer& in, gpu::cl_buffer& out, bool back)
{
    opencl_backend backend(queue, program);
    transpose(backend, in, out, back);
}

void transpose_cu(const gpu::cu_command_queue& queue, const gpu::cu_program& program,
                  const gpu::cu_buffer& in, gpu::cu_buffer& out, bool back)
{
    cuda_backend backend(queue, program);
    transpose(backend, in, out, back);
}

}  // namespace BrellixCore
