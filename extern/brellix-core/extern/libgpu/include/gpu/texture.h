#pragma once
// Textures: OpenCL images, and CUDA arrays with a texture object (and for the 2-D kinds a
// surface object). Five kinds exist:
//   1-D single-channel float curve       texture_format::float1, width w
//   1-D float4 table                     texture_format::float4, width w
//   2-D float4 work image (read-write)   texture_format::float4, w x h, never uploaded at creation
//   2-D 8-bit RGBA image (the grain map) texture_format::uchar4, w x h
//   3-D float4 LUT                       n x n x n
// Host data is tightly packed, x fastest.

#include <CL/cl.h>

#include <cstddef>
#include <cstdint>
#include <variant>

#include <gpu/objects.h>

struct cudaArray;

namespace BrellixCore::gpu {

enum class texture_format { float1, float4, uchar4 };

// Extents in texels (elements for an array); 1 for the dimensions that a kind does not have.
struct texture_extent {
    std::uint64_t width = 1;
    std::uint64_t height = 1;
    std::uint64_t depth = 1;
};

template <int N>
class cl_texture : public texture_extent {
    static_assert(N >= 1 && N <= 3);

public:
    cl_mem handle = nullptr;
    bool borrowed = false;  // never set by the library; a borrowed image is never released

    cl_texture() = default;
    // 1-D: float1 or float4 of width w, read-only.
    cl_texture(const cl_context& ctx, std::uint64_t w, texture_format format,
               const void* host = nullptr) requires(N == 1);
    // 2-D: float4 work image (read-write, host data not accepted) or uchar4 image.
    cl_texture(const cl_context& ctx, std::uint64_t w, std::uint64_t h, texture_format format,
               const void* host = nullptr) requires(N == 2);
    // 3-D: float4 LUT of n x n x n, read-only.
    cl_texture(const cl_context& ctx, std::uint64_t n, const void* host = nullptr) requires(N == 3);

    cl_texture(cl_texture&& other) noexcept;
    cl_texture& operator=(cl_texture&& other) noexcept;
    ~cl_texture();

private:
    void release() noexcept;
};

template <int N>
class cu_array : public texture_extent {
    static_assert(N >= 1 && N <= 3);

public:
    cudaArray* handle = nullptr;

    cu_array() = default;
    // 3-D float4 array of extent n, uploaded from host data when given.
    explicit cu_array(std::uint64_t n, const void* host = nullptr) requires(N == 3);
    cu_array(cu_array&& other) noexcept;
    cu_array& operator=(cu_array&& other) noexcept;
    ~cu_array();

private:
    template <int M>
    friend class cu_texture;
    cu_array(cudaArray* array, const texture_extent& extent) : texture_extent(extent), handle(array) {}
    void release() noexcept;
};

template <int N>
class cu_texture : public texture_extent {
    static_assert(N >= 1 && N <= 3);

public:
    unsigned long long texture_object = 0;
    cu_array<N> array;
    unsigned long long surface_object = 0;

    cu_texture() = default;
    // `unnormalized`: texel coordinates instead of 0..1 (the render pipeline asks for it only
    // for the grain map).
    cu_texture(std::uint64_t w, texture_format format, bool unnormalized,
               const void* host = nullptr) requires(N == 1);
    cu_texture(std::uint64_t w, std::uint64_t h, texture_format format, bool unnormalized,
               const void* host = nullptr) requires(N == 2);
    cu_texture(std::uint64_t n, bool unnormalized, const void* host = nullptr) requires(N == 3);

    cu_texture(cu_texture&& other) noexcept;
    cu_texture& operator=(cu_texture&& other) noexcept;
    ~cu_texture();

private:
    void release() noexcept;
    void create_objects(texture_format format, bool unnormalized);
};

template <int N>
using texture = std::variant<std::monostate, cu_texture<N>, cl_texture<N>>;

}  // namespace BrellixCore::gpu
