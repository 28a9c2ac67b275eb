#pragma once
// The backend layer of the kernel source: the few device-side names every kernel uses, written
// once per backend so the kernels themselves are written once.
//
// Compiled two ways:
//   - OpenCL: the build runs the C preprocessor over the kernel source with BRELLIX_OPENCL
//     defined; every macro below expands away and the text is compiled at run time.
//   - CUDA:   nvcc compiles the same kernel source; __CUDACC__ selects the CUDA side.
//
// What a kernel may use besides plain C arithmetic on float, int and uint:
//   qualifiers   __kernel void name(  (kernels must be written exactly like this),
//                __global pointers, __constant program-scope constants, DEVICE_INLINE helpers
//   types        float2/3/4, int2, uint2, uint4, DEVICE_BOOL, sampler_t
//   vectors      make_float2/3/4, make_int2, make_uint2, make_uint4, float3_of(float4),
//                float4_of(float3, w), and on both backends the component-wise + - * / (also with
//                a scalar), unary -, compound assignments, dot, clamp, mix, fmin, fmax, fabs,
//                floor, convert_float4_uint4
//   constants    FLOAT3_CONSTANT(x, y, z) initialises a program-scope __constant float3
//   position     kernel_xy(), block_id_xy(), thread_id_xy(), thread_dim_xy()
//   buffers      read_float4(buffer, position, is_half), write_float4(v, buffer, position, is_half)
//   images       parameter types IMAGE1D_IN, IMAGE2D_IN, IMAGE3D_IN (sampled at normalised
//                coordinates; on CUDA a texture object), IMAGE2D_TEXELS_IN (read texel by texel;
//                on CUDA a surface object), GRAIN_MAP_IN (8-bit integer image; on CUDA a texture
//                object with point sampling), IMAGE2D_OUT (written texel by texel; on CUDA a
//                surface object)
//   image access sample_1d, sample_1d_x, sample_2d, sample_3d (coordinates go through
//                sampling_coordinate first), read_texel_2d, read_texel_2d_uint, write_texel_2d
//   non-finite   is_nan_value, is_finite_value, finite_or_zero (also under fast maths)
//   samplers     DEFINE_SAMPLER(name, OpenCL sampler flags) at program scope; on CUDA the
//                sampling mode lives in the texture object and the sampler is only a name.
// BRELLIX_OPENCL or BRELLIX_CUDA is defined for the rare spot that must differ per backend.

#if defined(__CUDACC__)
#define BRELLIX_CUDA 1
#elif !defined(BRELLIX_OPENCL)
#error "The kernel source is compiled either as OpenCL (BRELLIX_OPENCL) or by nvcc"
#endif

#if defined(BRELLIX_OPENCL)

// ---------------------------------------------------------------- OpenCL side

#define DEVICE_BOOL unsigned int
#define DEVICE_INLINE static __inline__
#define IMAGE1D_IN __read_only image1d_t
#define IMAGE2D_IN __read_only image2d_t
#define IMAGE2D_TEXELS_IN __read_only image2d_t
#define IMAGE3D_IN __read_only image3d_t
#define GRAIN_MAP_IN __read_only image2d_t
#define IMAGE2D_OUT __write_only image2d_t
#define DEFINE_SAMPLER(name, flags) __constant sampler_t name = flags
#define FLOAT3_CONSTANT(x, y, z) (float3)(x, y, z)

DEVICE_INLINE float2 make_float2(float x, float y)
{
    return (float2)(x, y);
}
DEVICE_INLINE float3 make_float3(float x, float y, float z)
{
    return (float3)(x, y, z);
}
DEVICE_INLINE float4 make_float4(float x, float y, float z, float w)
{
    return (float4)(x, y, z, w);
}
DEVICE_INLINE int2 make_int2(int x, int y)
{
    return (int2)(x, y);
}
DEVICE_INLINE uint2 make_uint2(uint x, uint y)
{
    return (uint2)(x, y);
}
DEVICE_INLINE uint4 make_uint4(uint x, uint y, uint z, uint w)
{
    return (uint4)(x, y, z, w);
}
DEVICE_INLINE float3 float3_of(float4 v)
{
    return v.xyz;
}
DEVICE_INLINE float4 float4_of(float3 v, float w)
{
    return (float4)(v, w);
}
DEVICE_INLINE float4 convert_float4_uint4(uint4 v)
{
    return convert_float4(v);
}
DEVICE_INLINE uint float_bits(float v)
{
    return as_uint(v);
}

DEVICE_INLINE uint2 kernel_xy(void)
{
    return (uint2)(get_global_id(0), get_global_id(1));
}
DEVICE_INLINE uint2 block_id_xy(void)
{
    return (uint2)(get_group_id(0), get_group_id(1));
}
DEVICE_INLINE uint2 thread_id_xy(void)
{
    return (uint2)(get_local_id(0), get_local_id(1));
}
DEVICE_INLINE uint2 thread_dim_xy(void)
{
    return (uint2)(get_local_size(0), get_local_size(1));
}

// Element `position` of a buffer of float4 pixels, or of half4 pixels when is_half is set.
DEVICE_INLINE float4 read_float4(__global const float4* buffer, uint position, DEVICE_BOOL is_half)
{
    if (is_half) return vload_half4(position, (__global const half*)buffer);
    return buffer[position];
}

// Half stores round toward zero.
DEVICE_INLINE void write_float4(float4 v, __global float4* buffer, uint position, DEVICE_BOOL is_half)
{
    if (is_half)
        vstore_half4_rtz(v, position, (__global half*)buffer);
    else
        buffer[position] = v;
}

#else

// ---------------------------------------------------------------- CUDA side

#include <cuda_fp16.h>
#include <cuda_runtime.h>

typedef unsigned int uint;
typedef int sampler_t;

#define __kernel __global__
#define __global
#define __constant __constant__
#define DEVICE_BOOL bool
#define DEVICE_INLINE static __inline__ __device__
#define IMAGE1D_IN cudaTextureObject_t
#define IMAGE2D_IN cudaTextureObject_t
#define IMAGE2D_TEXELS_IN cudaSurfaceObject_t
#define IMAGE3D_IN cudaTextureObject_t
#define GRAIN_MAP_IN cudaTextureObject_t
#define IMAGE2D_OUT cudaSurfaceObject_t
#define DEFINE_SAMPLER(name, flags) static constexpr sampler_t name = 0
#define FLOAT3_CONSTANT(x, y, z) \
    {                            \
        x, y, z                  \
    }

// Component-wise vector arithmetic as OpenCL C has it built in.
#define BRELLIX_VECTOR_OPERATORS(T, APPLY)         \
    DEVICE_INLINE T operator+(T a, T b)            \
    {                                              \
        return APPLY(a, b, +);                     \
    }                                              \
    DEVICE_INLINE T operator-(T a, T b)            \
    {                                              \
        return APPLY(a, b, -);                     \
    }                                              \
    DEVICE_INLINE T operator*(T a, T b)            \
    {                                              \
        return APPLY(a, b, *);                     \
    }                                              \
    DEVICE_INLINE T operator/(T a, T b)            \
    {                                              \
        return APPLY(a, b, /);                     \
    }                                              \
    DEVICE_INLINE T operator+(T a, float s)        \
    {                                              \
        return a + T##_splat(s);                   \
    }                                              \
    DEVICE_INLINE T operator-(T a, float s)        \
    {                                              \
        return a - T##_splat(s);                   \
    }                                              \
    DEVICE_INLINE T operator*(T a, float s)        \
    {                                              \
        return a * T##_splat(s);                   \
    }                                              \
    DEVICE_INLINE T operator/(T a, float s)        \
    {                                              \
        return a / T##_splat(s);                   \
    }                                              \
    DEVICE_INLINE T operator+(float s, T a)        \
    {                                              \
        return T##_splat(s) + a;                   \
    }                                              \
    DEVICE_INLINE T operator-(float s, T a)        \
    {                                              \
        return T##_splat(s) - a;                   \
    }                                              \
    DEVICE_INLINE T operator*(float s, T a)        \
    {                                              \
        return T##_splat(s) * a;                   \
    }                                              \
    DEVICE_INLINE T operator/(float s, T a)        \
    {                                              \
        return T##_splat(s) / a;                   \
    }                                              \
    DEVICE_INLINE T operator-(T a)                 \
    {                                              \
        return T##_splat(0.0f) - a;                \
    }                                              \
    DEVICE_INLINE T& operator+=(T& a, T b)         \
    {                                              \
        return a = a + b;                          \
    }                                              \
    DEVICE_INLINE T& operator-=(T& a, T b)         \
    {                                              \
        return a = a - b;                          \
    }                                              \
    DEVICE_INLINE T& operator*=(T& a, T b)         \
    {                                              \
        return a = a * b;                          \
    }                                              \
    DEVICE_INLINE T& operator/=(T& a, T b)         \
    {                                              \
        return a = a / b;                          \
    }                                              \
    DEVICE_INLINE T& operator+=(T& a, float s)     \
    {                                              \
        return a = a + s;                          \
    }                                              \
    DEVICE_INLINE T& operator-=(T& a, float s)     \
    {                                              \
        return a = a - s;                          \
    }                                              \
    DEVICE_INLINE T& operator*=(T& a, float s)     \
    {                                              \
        return a = a * s;                          \
    }                                              \
    DEVICE_INLINE T& operator/=(T& a, float s)     \
    {                                              \
        return a = a / s;                          \
    }                                              \
    DEVICE_INLINE T fmin(T a, T b)                 \
    {                                              \
        return T##_map2(a, b, fminf);              \
    }                                              \
    DEVICE_INLINE T fmax(T a, T b)                 \
    {                                              \
        return T##_map2(a, b, fmaxf);              \
    }                                              \
    DEVICE_INLINE T fmin(T a, float s)             \
    {                                              \
        return fmin(a, T##_splat(s));              \
    }                                              \
    DEVICE_INLINE T fmax(T a, float s)             \
    {                                              \
        return fmax(a, T##_splat(s));              \
    }                                              \
    DEVICE_INLINE T clamp(T v, float lo, float hi) \
    {                                              \
        return fmin(fmax(v, lo), hi);              \
    }                                              \
    DEVICE_INLINE T clamp(T v, T lo, T hi)         \
    {                                              \
        return fmin(fmax(v, lo), hi);              \
    }                                              \
    DEVICE_INLINE T mix(T a, T b, float t)         \
    {                                              \
        return a + (b - a) * t;                    \
    }                                              \
    DEVICE_INLINE T mix(T a, T b, T t)             \
    {                                              \
        return a + (b - a) * t;                    \
    }                                              \
    DEVICE_INLINE T fabs(T a)                      \
    {                                              \
        return T##_map1(a, fabsf);                 \
    }                                              \
    DEVICE_INLINE T floor(T a)                     \
    {                                              \
        return T##_map1(a, floorf);                \
    }

DEVICE_INLINE float2 float2_splat(float s)
{
    return make_float2(s, s);
}
DEVICE_INLINE float3 float3_splat(float s)
{
    return make_float3(s, s, s);
}
DEVICE_INLINE float4 float4_splat(float s)
{
    return make_float4(s, s, s, s);
}
#define float2_map1(a, f) make_float2(f(a.x), f(a.y))
#define float3_map1(a, f) make_float3(f(a.x), f(a.y), f(a.z))
#define float4_map1(a, f) make_float4(f(a.x), f(a.y), f(a.z), f(a.w))
#define float2_map2(a, b, f) make_float2(f(a.x, b.x), f(a.y, b.y))
#define float3_map2(a, b, f) make_float3(f(a.x, b.x), f(a.y, b.y), f(a.z, b.z))
#define float4_map2(a, b, f) make_float4(f(a.x, b.x), f(a.y, b.y), f(a.z, b.z), f(a.w, b.w))
#define BRELLIX_APPLY2(a, b, op) make_float2(a.x op b.x, a.y op b.y)
#define BRELLIX_APPLY3(a, b, op) make_float3(a.x op b.x, a.y op b.y, a.z op b.z)
#define BRELLIX_APPLY4(a, b, op) make_float4(a.x op b.x, a.y op b.y, a.z op b.z, a.w op b.w)
BRELLIX_VECTOR_OPERATORS(float2, BRELLIX_APPLY2)
BRELLIX_VECTOR_OPERATORS(float3, BRELLIX_APPLY3)
BRELLIX_VECTOR_OPERATORS(float4, BRELLIX_APPLY4)

DEVICE_INLINE float clamp(float v, float lo, float hi)
{
    return fminf(fmaxf(v, lo), hi);
}
DEVICE_INLINE int clamp(int v, int lo, int hi)
{
    return min(max(v, lo), hi);
}
DEVICE_INLINE float mix(float a, float b, float t)
{
    return a + (b - a) * t;
}
DEVICE_INLINE float dot(float2 a, float2 b)
{
    return a.x * b.x + a.y * b.y;
}
DEVICE_INLINE float dot(float3 a, float3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
DEVICE_INLINE float dot(float4 a, float4 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
}
DEVICE_INLINE float3 float3_of(float4 v)
{
    return make_float3(v.x, v.y, v.z);
}
DEVICE_INLINE float4 float4_of(float3 v, float w)
{
    return make_float4(v.x, v.y, v.z, w);
}
DEVICE_INLINE float4 convert_float4_uint4(uint4 v)
{
    return make_float4((float)v.x, (float)v.y, (float)v.z, (float)v.w);
}
DEVICE_INLINE uint float_bits(float v)
{
    return __float_as_uint(v);
}

DEVICE_INLINE uint2 kernel_xy()
{
    return make_uint2(blockIdx.x * blockDim.x + threadIdx.x, blockIdx.y * blockDim.y + threadIdx.y);
}
DEVICE_INLINE uint2 block_id_xy()
{
    return make_uint2(blockIdx.x, blockIdx.y);
}
DEVICE_INLINE uint2 thread_id_xy()
{
    return make_uint2(threadIdx.x, threadIdx.y);
}
DEVICE_INLINE uint2 thread_dim_xy()
{
    return make_uint2(blockDim.x, blockDim.y);
}

// Alpha is held within [0, 1] on every read and write of the CUDA side.
DEVICE_INLINE float4 clamp_alpha(float4 v)
{
    v.w = fminf(fmaxf(v.w, 0.0f), 1.0f);
    return v;
}

DEVICE_INLINE float4 read_float4(const float4* buffer, uint position, DEVICE_BOOL is_half)
{
    if (is_half) {
        const __half* h = reinterpret_cast<const __half*>(buffer) + 4u * position;
        return clamp_alpha(
            make_float4(__half2float(h[0]), __half2float(h[1]), __half2float(h[2]), __half2float(h[3])));
    }
    return clamp_alpha(buffer[position]);
}

// Half stores round to the nearest even value.
DEVICE_INLINE void write_float4(float4 v, float4* buffer, uint position, DEVICE_BOOL is_half)
{
    v = clamp_alpha(v);
    if (is_half) {
        __half* h = reinterpret_cast<__half*>(buffer) + 4u * position;
        h[0] = __float2half_rn(v.x);
        h[1] = __float2half_rn(v.y);
        h[2] = __float2half_rn(v.z);
        h[3] = __float2half_rn(v.w);
    } else {
        buffer[position] = v;
    }
}

#endif

// ---------------------------------------------------------------- both backends

// NaN and infinity are told from the bits: the OpenCL program is built with
// -cl-fast-relaxed-math, under which isnan, isfinite and comparisons with NaN may be folded away.
DEVICE_INLINE DEVICE_BOOL is_nan_value(float v)
{
    return (float_bits(v) & 0x7fffffffu) > 0x7f800000u;
}

DEVICE_INLINE DEVICE_BOOL is_finite_value(float v)
{
    return (float_bits(v) & 0x7f800000u) != 0x7f800000u;
}

DEVICE_INLINE float finite_or_zero(float v)
{
    return is_finite_value(v) ? v : 0.0f;
}

// Every sampled image is read through a sampler that clamps to the edge, so a coordinate far
// outside [0, 1] reads the edge texel. The sampler turns the coordinate times the image's size
// into an int texel index, which overflows for overbright values (1e8 on a 64-texel LUT read
// the first texel instead of the last), so coordinates are held within +-256 first (every index
// of an image up to 2^22 texels fits an int) and NaN reads at 0. Nothing within +-256 changes.
DEVICE_INLINE float sampling_coordinate(float u)
{
    const float limit = 256.0f;
    return is_nan_value(u) ? 0.0f : fmin(fmax(u, -limit), limit);
}

#if defined(BRELLIX_OPENCL)

// ---------------------------------------------------------------- OpenCL image access

DEVICE_INLINE float4 sample_1d(IMAGE1D_IN image, sampler_t sampler, float u)
{
    return read_imagef(image, sampler, sampling_coordinate(u));
}

DEVICE_INLINE float sample_1d_x(IMAGE1D_IN image, sampler_t sampler, float u)
{
    return sample_1d(image, sampler, u).x;
}

DEVICE_INLINE float4 sample_2d(IMAGE2D_IN image, sampler_t sampler, float2 uv)
{
    return read_imagef(image, sampler, (float2)(sampling_coordinate(uv.x), sampling_coordinate(uv.y)));
}

DEVICE_INLINE float4 sample_3d(IMAGE3D_IN image, sampler_t sampler, float3 uvw)
{
    return read_imagef(
        image, sampler,
        (float4)(sampling_coordinate(uvw.x), sampling_coordinate(uvw.y), sampling_coordinate(uvw.z), 0.0f));
}

// The texel at integer pixel coordinates (the sampler addresses with pixel coordinates).
DEVICE_INLINE float4 read_texel_2d(IMAGE2D_TEXELS_IN image, sampler_t sampler, int x, int y)
{
    return read_imagef(image, sampler, (int2)(x, y));
}

DEVICE_INLINE uint4 read_texel_2d_uint(GRAIN_MAP_IN image, sampler_t sampler, int x, int y)
{
    return read_imageui(image, sampler, (int2)(x, y));
}

DEVICE_INLINE void write_texel_2d(IMAGE2D_OUT image, int x, int y, float4 v)
{
    write_imagef(image, (int2)(x, y), v);
}

#else

// ---------------------------------------------------------------- CUDA image access

DEVICE_INLINE float4 sample_1d(cudaTextureObject_t image, sampler_t, float u)
{
    return tex1D<float4>(image, sampling_coordinate(u));
}

DEVICE_INLINE float sample_1d_x(cudaTextureObject_t image, sampler_t, float u)
{
    return tex1D<float>(image, sampling_coordinate(u));
}

DEVICE_INLINE float4 sample_2d(cudaTextureObject_t image, sampler_t, float2 uv)
{
    return tex2D<float4>(image, sampling_coordinate(uv.x), sampling_coordinate(uv.y));
}

DEVICE_INLINE float4 sample_3d(cudaTextureObject_t image, sampler_t, float3 uvw)
{
    return tex3D<float4>(image, sampling_coordinate(uvw.x), sampling_coordinate(uvw.y),
                         sampling_coordinate(uvw.z));
}

// Surface loads address x in bytes; clamping keeps every read on the image's edge texels.
DEVICE_INLINE float4 read_texel_2d(cudaSurfaceObject_t image, sampler_t, int x, int y)
{
    return surf2Dread<float4>(image, x * (int)sizeof(float4), y, cudaBoundaryModeClamp);
}

// The grain map's texture object samples texel centres with point filtering.
DEVICE_INLINE uint4 read_texel_2d_uint(cudaTextureObject_t image, sampler_t, int x, int y)
{
    const uchar4 t = tex2D<uchar4>(image, (float)x + 0.5f, (float)y + 0.5f);
    return make_uint4(t.x, t.y, t.z, t.w);
}

DEVICE_INLINE void write_texel_2d(cudaSurfaceObject_t image, int x, int y, float4 v)
{
    surf2Dwrite(v, image, x * (int)sizeof(float4), y);
}

#endif
