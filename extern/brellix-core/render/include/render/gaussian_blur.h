#pragma once
// The recursive (Deriche) Gaussian blur of the render passes and the transpose it rows through.
// Its cost per pixel does not depend on the radius: a causal and an anti-causal second-order
// recursion run down every column; rows are blurred by transposing the image, running the same
// column pass and transposing back (a column pass reads neighbouring elements of a row).
//
// The blur's sigma argument s is relative to the image: the standard deviation in pixels is
// side / 8192 x 10 x s, side the larger of width and height, so one s blurs the same fraction
// of the picture at every resolution. sigma 0 or side 0 is not a blur (infinite alpha); callers
// blur only for a positive sigma.
//
// Every operation only queues work on the backend's queue or stream and never waits. Nothing is
// caught: a failed launch leaves the image half blurred or transposed.

#include <algorithm>
#include <cstdint>

#include <render/kernel_backends.h>

namespace BrellixCore {

// Passed to the kernels in this order.
struct GaussianCoefficients {
    float b1 = 0, b2 = 0, a0 = 0, a1 = 0, a2 = 0, a3 = 0, coefp = 0, coefn = 0;
};

// The recursion's coefficients for an image side and a sigma argument, in single precision.
// coefp and coefn, the causal and anti-causal gains on a constant signal, sum to 1.
GaussianCoefficients gaussian_coefficients(std::int32_t side, float sigma);

// The coefficients of a width x height image: side is the larger, through float as the kernels'
// callers have always computed it.
inline GaussianCoefficients gaussian_coefficients_for(std::uint64_t width, std::uint64_t height, float sigma)
{
    return gaussian_coefficients(static_cast<std::int32_t>(static_cast<float>(std::max(width, height))),
                                 sigma);
}

// Writes the transpose of `in` into `out` (`out` gives the image's width W, height H, pitch P).
// back false: `in` holds a W x H image in its own pitch; `out` receives it transposed, packed
// (H values per row, W rows). back true: `in` holds that packed transpose; `out` receives the
// image back in its own pitch.
template <typename Backend>
void transpose(Backend& backend, const typename Backend::buffer_type& in, typename Backend::buffer_type& out,
               bool back)
{
    const auto w = static_cast<unsigned>(out.width);
    const auto h = static_cast<unsigned>(out.height);
    const unsigned width = back ? h : w;
    const unsigned height = back ? w : h;
    const int in_pitch = back ? static_cast<int>(h) : static_cast<int>(in.pitch);
    const int out_pitch = back ? static_cast<int>(out.pitch) : static_cast<int>(h);
    backend.launch("transpose", dims2{width, height}, in, out, width, height, in_pitch, out_pitch, false);
}

// Blurs `image` in place. `scratch` (same backend) holds at least width x height elements and
// `height` rows of its own pitch; its content afterwards is unspecified. In a padded image the
// elements beyond the width pass through the packed intermediate and are unspecified too.
template <typename Backend>
void gaussian_blur(Backend& backend, typename Backend::buffer_type& image,
                   typename Backend::buffer_type& scratch, float sigma)
{
    const auto w = static_cast<unsigned>(image.width);
    const auto h = static_cast<unsigned>(image.height);
    const GaussianCoefficients c = gaussian_coefficients_for(w, h, sigma);
    const auto column_pass = [&](unsigned columns, unsigned rows, int pitch_in, int pitch_out) {
        backend.launch("recursive_gaussian", dims1{columns}, image, scratch, columns, rows, pitch_in,
                       pitch_out, c.b1, c.b2, c.a0, c.a1, c.a2, c.a3, c.coefp, c.coefn, false);
    };
    column_pass(w, h, static_cast<int>(image.pitch), static_cast<int>(scratch.pitch));
    transpose(backend, scratch, image, false);
    column_pass(h, w, static_cast<int>(h), static_cast<int>(h));
    transpose(backend, scratch, image, true);
}

// Blurs a 2-D work image in place through its surface (the handles are const, the texels are
// not), with `scratch` (at least as large) in between: columns into the scratch, then rows back
// into the image. No buffers, no transposes.
template <typename Backend>
void gaussian_blur_tex(Backend& backend, const typename Backend::template texture_type<2>& image,
                       const typename Backend::template texture_type<2>& scratch, float sigma)
{
    const auto w = static_cast<unsigned>(image.width);
    const auto h = static_cast<unsigned>(image.height);
    const GaussianCoefficients c = gaussian_coefficients_for(w, h, sigma);
    const auto pass = [&](const char* kernel, unsigned lines, const auto& in, const auto& out) {
        backend.launch(kernel, dims1{lines}, w, h, c.b1, c.b2, c.a0, c.a1, c.a2, c.a3, c.coefp, c.coefn,
                       surface(in), surface(out), surface(out));
    };
    pass("recursive_gaussian_vertical_pass1", w, image, scratch);
    pass("recursive_gaussian_vertical_pass2", w, image, scratch);
    pass("recursive_gaussian_horizontal_pass1", h, scratch, image);
    pass("recursive_gaussian_horizontal_pass2", h, scratch, image);
}

// The backend forms the renderer names.
void gaussian_blur_cl(const gpu::cl_command_queue& queue, const gpu::cl_program& program,
                      gpu::cl_buffer& image, gpu::cl_buffer& scratch, float sigma);
void gaussian_blur_cu(const gpu::cu_command_queue& queue, const gpu::cu_program& program,
                      gpu::cu_buffer& image, gpu::cu_buffer& scratch, float sigma);
void gaussian_blur_tex_cu(const gpu::cu_command_queue& queue, const gpu::cu_program& program,
                          gpu::cu_texture<2>& image, gpu::cu_texture<2>& scratch, float sigma);
void transpose_cl(const gpu::cl_command_queue& queue, const gpu::cl_program& program,
                  const gpu::cl_buffer& in, gpu::cl_buffer& out, bool back);
void transpose_cu(const gpu::cu_command_queue& queue, const gpu::cu_program& program,
                  const gpu::cu_buffer& in, gpu::cu_buffer& out, bool back);

}  // namespace BrellixCore
