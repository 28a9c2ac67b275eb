#pragma once
// The words of the kernel table (kernel_library/kernel_table.h): where a kernel runs, how it is
// launched and the kind of each of its parameters, plus the types a CUDA launcher takes for each
// kind. Neutral on purpose: the typed launches (launch.h) turn the same kinds into each
// backend's host types. Also compiled by nvcc (C++17).

#include <cstddef>
#include <type_traits>

struct float4;  // CUDA's pixel type; buffers reach CUDA kernels as float4*

namespace BrellixCore::kernels {

// A float4 kernel argument passed by value, as the host writes it.
struct float4_argument {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 0.0f;
};

// Both CUDA objects of a texture: a kernel samples the texture object and reads texel by texel
// or writes through the surface object; the CUDA launcher picks the one its parameter needs.
struct cuda_image_objects {
    unsigned long long texture_object = 0;
    unsigned long long surface_object = 0;
};

namespace params {

// The backends that start a kernel.
enum backends { both, opencl_only, cuda_only };

// Launch forms: 2-D over width x height, 1-D over columns or rows, and 2-D with explicit square
// work-groups (on CUDA the launcher's own 16 x 16 blocks over the groups' global size).
struct dims_2d {};
struct dims_1d {};
struct groups_2d {};

template <class Dims>
inline constexpr std::size_t rank = std::is_same_v<Dims, dims_1d> ? 1 : 2;

// Parameter kinds, by the kernel source's types. Sizes and pitches are 32-bit; where a row says
// i32 for a value the kernel declares uint, callers pass int32 (the same bits on OpenCL; the
// CUDA launcher takes int and passes it on).
struct buffer {};  // __global float4*

// Scalars and float4 values: passed with exactly this host type on both backends.
template <class T>
struct value_kind {
    using value_type = T;
};
struct u32 : value_kind<unsigned int> {};      // uint
struct i32 : value_kind<int> {};               // int
struct f32 : value_kind<float> {};             // float
struct flag : value_kind<bool> {};             // DEVICE_BOOL
struct vec4 : value_kind<float4_argument> {};  // float4

struct local_tile {};  // __local float4* scratch; OpenCL only (CUDA kernels declare theirs)

// Images: a texture of `Dimensions` dimensions that the kernel samples (on CUDA through its
// texture object) or reads texel by texel or writes (on CUDA through its surface object).
template <int Dimensions, bool Sampled>
struct image_kind {
    static constexpr int dimensions = Dimensions;
    static constexpr bool sampled = Sampled;
};
struct image1d : image_kind<1, true> {};       // IMAGE1D_IN
struct image2d : image_kind<2, true> {};       // IMAGE2D_IN
struct image3d : image_kind<3, true> {};       // IMAGE3D_IN
struct grain_map : image_kind<2, true> {};     // GRAIN_MAP_IN (8-bit integer texels)
struct texels2d : image_kind<2, false> {};     // IMAGE2D_TEXELS_IN
struct image2d_out : image_kind<2, false> {};  // IMAGE2D_OUT

template <int Dimensions, bool Sampled>
constexpr bool derives_from_image_kind(const image_kind<Dimensions, Sampled>*)
{
    return true;
}
constexpr bool derives_from_image_kind(const void*)
{
    return false;
}
template <class Kind>
inline constexpr bool is_image = derives_from_image_kind(static_cast<const Kind*>(nullptr));

template <class T>
struct type_is {
    using type = T;
};

// The host type a CUDA launcher takes for a kind: a buffer as its device pointer, an image as
// both its objects, a value as it is.
template <class Kind>
constexpr auto cuda_host_of()
{
    if constexpr (std::is_same_v<Kind, buffer>)
        return type_is<::float4*>{};
    else if constexpr (is_image<Kind>)
        return type_is<cuda_image_objects>{};
    else
        return type_is<typename Kind::value_type>{};
}
template <class Kind>
using cuda_host = typename decltype(cuda_host_of<Kind>())::type;

// The parameter kinds a CUDA launcher takes: the row's without the OpenCL-only scratch.
template <class... Kinds>
struct kind_list {};

template <class... Kinds>
struct cuda_kinds {
    using type = kind_list<>;
};
template <class First, class... Rest>
struct cuda_kinds<First, Rest...> {
    template <class List>
    struct prepend;
    template <class... Tail>
    struct prepend<kind_list<Tail...>> {
        using type = kind_list<First, Tail...>;
    };
    using type = typename prepend<typename cuda_kinds<Rest...>::type>::type;
};
template <class... Rest>
struct cuda_kinds<local_tile, Rest...> {
    using type = typename cuda_kinds<Rest...>::type;
};

}  // namespace params
}  // namespace BrellixCore::kernels
