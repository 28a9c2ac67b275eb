#pragma once
// What the halation accumulation on the device (kernels/halation_blur.h) and the host's planes
// layout (halation_planes.h) must agree on, written once in the C that OpenCL C, CUDA and C++
// share. The kernel source includes this file (the OpenCL text is preprocessed with it in), and
// so does the host: a change here reaches both sides.

// A device helper in OpenCL, a helper of both sides in CUDA (the host may include this file into
// the same translation unit), a plain inline function on the host.
#if defined(BRELLIX_OPENCL)
#define HALATION_DISC_FUNCTION DEVICE_INLINE
#elif defined(__CUDACC__)
#define HALATION_DISC_FUNCTION __host__ __device__ inline
#else
#define HALATION_DISC_FUNCTION inline
#endif

// Consecutive pixels of a row that one work item of hal_accumulate_planes sums; the planes' rows
// hold the proxy's width rounded up to whole runs.
#define HALATION_RUN 16

// The planes buffer of hal_accumulate_planes, in floats: the input curve's curve_texels texels,
// then the step from each to the next; then the proxy's red, green and blue planes (channel 0 to
// 2), each `rows` rows of `row` floats, the height padded by `pad` rows above and below. Macros,
// so that each side reckons in the unsigned type it passes: the kernels in their 32-bit indices,
// the host in 64 bits where it bounds the buffer's size (halation_planes.h).
#define HALATION_CURVE_STEPS(curve_texels) (curve_texels)
#define HALATION_CURVE_FLOATS(curve_texels) (2u * (curve_texels))
#define HALATION_PLANE_ROWS(height, pad) ((height) + 2u * (pad))
#define HALATION_PLANE_START(curve_texels, row, rows, channel) \
    (HALATION_CURVE_FLOATS(curve_texels) + (channel) * (row) * (rows))
#define HALATION_PLANES_FLOATS(curve_texels, row, rows) HALATION_PLANE_START(curve_texels, row, rows, 3u)

// The radius in texels of the disc a halation accumulation spreads each pixel over: radius_norm
// times the larger side of the width x height proxy. The kernels' rings reach out to it, and the
// host pads the planes by it.
HALATION_DISC_FUNCTION float halation_disc_radius(unsigned int width, unsigned int height, float radius_norm)
{
    return radius_norm * (float)(width > height ? width : height);
}

#undef HALATION_DISC_FUNCTION
