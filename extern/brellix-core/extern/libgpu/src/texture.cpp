/*
 * Creates and frees the GPU images that back textures: OpenCL image objects in 1, 2 and 3
 * dimensions, and CUDA arrays with a texture object on top, plus a surface object in 2-D. Each
 * constructor checks the texel format allowed for its dimension, allocates, optionally uploads
 * host data and, for CUDA, then builds the objects that read the array. Each wrapper frees its
 * handles in release(), which its destructor and move assignment share, and a moved-from wrapper
 * keeps null handles. The explicit instantiations at the end give each dimension only the
 * constructor its requires clause allows.
 */
#include <gpu/texture.h>

#include <stdexcept>
#include <string>
#include <utility>

#include <gpu/detail/calls.h>
#include "release.h"

namespace BrellixCore::gpu {

using detail::cuda_api;
using detail::opencl_api;
using detail::throw_cuda_error;

namespace {

// Only the image type and extent are set in the description; with host data the image copies it at
// creation, so the caller's buffer need not outlive the call, and const_cast is needed because the
// OpenCL call takes a non-const pointer.
cl_mem create_image(const cl_context& ctx, cl_mem_object_type type, cl_channel_order order,
                    cl_channel_type channel, cl_mem_flags access, std::uint64_t w, std::uint64_t h,
                    std::uint64_t d, const void* host)
{
    const cl_image_format format{order, channel};
    cl_image_desc description{};
    description.image_type = type;
    description.image_width = w;
    description.image_height = h;
    description.image_depth = d;
    const cl_mem_flags flags = host ? (access | CL_MEM_COPY_HOST_PTR) : access;
    cl_int result = CL_SUCCESS;
    cl_mem image =
        opencl_api().create_image(ctx.handle, flags, &format, &description, const_cast<void*>(host), &result);
    if (result != CL_SUCCESS) throw std::runtime_error("clCreateImage failed! " + cl_error_name(result));
    return image;
}

// Only float1 is a single-channel image; uchar4 and float4 both use RGBA.
cl_channel_order order_of(texture_format format)
{
    return format == texture_format::float1 ? CL_R : CL_RGBA;
}
// uchar4 maps to 8-bit unsigned integers, both other formats to float.
cl_channel_type type_of(texture_format format)
{
    return format == texture_format::uchar4 ? CL_UNSIGNED_INT8 : CL_FLOAT;
}

// Bytes per texel, used for the upload's row pitch: 4 for float1 and uchar4, 16 for float4; a
// 256-wide float4 row is 4096 bytes.
std::size_t texel_bytes(texture_format format)
{
    switch (format) {
        case texture_format::float1:
        case texture_format::uchar4:
            return 4;
        case texture_format::float4:
            break;
    }
    return 16;
}

detail::cuda_channels channels_of(texture_format format)
{
    switch (format) {
        case texture_format::float1:
            return detail::cuda_channels::float1;
        case texture_format::uchar4:
            return detail::cuda_channels::uchar4;
        case texture_format::float4:
            break;
    }
    return detail::cuda_channels::float4;
}

}  // namespace

// ---------------------------------------------------------------- cl_texture

template <int N>
cl_texture<N>::cl_texture(const cl_context& ctx, std::uint64_t w, texture_format format,
                          const void* host) requires(N == 1)
    : texture_extent{w, 1, 1}
{
    // A 1-D texture accepts float1 or float4; a uchar4 request throws before anything is
    // allocated.
    if (format == texture_format::uchar4) throw std::invalid_argument("A 1-D texture holds float texels");
    handle = create_image(ctx, CL_MEM_OBJECT_IMAGE1D, order_of(format), type_of(format), CL_MEM_READ_ONLY, w,
                          1, 1, host);
}

template <int N>
cl_texture<N>::cl_texture(const cl_context& ctx, std::uint64_t w, std::uint64_t h, texture_format format,
                          const void* host) requires(N == 2)
    : texture_extent{w, h, 1}
{
    // A 2-D texture accepts uchar4 or float4, always as an RGBA image; float1 throws before
    // allocation.
    if (format == texture_format::float1) throw std::invalid_argument("A 2-D texture holds four channels");
    // The float work image is written by kernels only; it is never created with data.
    const void* initial = format == texture_format::float4 ? nullptr : host;
    handle = create_image(ctx, CL_MEM_OBJECT_IMAGE2D, CL_RGBA, type_of(format), CL_MEM_READ_WRITE, w, h, 1,
                          initial);
}

// 3-D images are float RGBA cubes of side n, created in the member initializer.
template <int N>
cl_texture<N>::cl_texture(const cl_context& ctx, std::uint64_t n, const void* host) requires(N == 3)
    : texture_extent{n, n, n},
      handle(create_image(ctx, CL_MEM_OBJECT_IMAGE3D, CL_RGBA, CL_FLOAT, CL_MEM_READ_ONLY, n, n, n, host))
{}

// The new object always owns the handle it takes, whatever the source's borrowed flag was.
template <int N>
cl_texture<N>::cl_texture(cl_texture&& other) noexcept
    : texture_extent(other), handle(std::exchange(other.handle, nullptr)), borrowed(false)
{}

// The target keeps its own borrowed flag.
template <int N>
cl_texture<N>& cl_texture<N>::operator=(cl_texture&& other) noexcept
{
    if (this != &other) {
        release();
        texture_extent::operator=(other);
        handle = std::exchange(other.handle, nullptr);
    }
    return *this;
}

template <int N>
cl_texture<N>::~cl_texture()
{
    release();
}

template <int N>
void cl_texture<N>::release() noexcept
{
    // A borrowed handle is dropped without being released; either way the wrapper ends with a null
    // handle.
    if (!borrowed)
        detail::release_opencl_object(opencl_api().release_mem_object, handle, "cl_texture",
                                      "Failed to release OpenCL texture: %s");
    handle = nullptr;
}

// ---------------------------------------------------------------- cu_array

template <int N>
cu_array<N>::cu_array(std::uint64_t n, const void* host) requires(N == 3) : texture_extent{n, n, n}
{
    cudaArray* created = nullptr;
    // The 3-D array is a cube of side n.
    if (const int result = cuda_api().malloc_3d_array(&created, n); result != 0)
        throw_cuda_error("Failed to alloc CUDA 3D array! ", result);
    handle = created;
    if (host)
        if (const int result = cuda_api().memcpy_3d(handle, host, n); result != 0) {
            // This object's destructor will not run because the constructor throws, so the array
            // is freed here.
            release();
            throw_cuda_error("Failed to write data to CUDA array! ", result);
        }
}

template <int N>
cu_array<N>::cu_array(cu_array&& other) noexcept
    : texture_extent(other), handle(std::exchange(other.handle, nullptr))
{}

template <int N>
cu_array<N>& cu_array<N>::operator=(cu_array&& other) noexcept
{
    if (this != &other) {
        release();
        texture_extent::operator=(other);
        handle = std::exchange(other.handle, nullptr);
    }
    return *this;
}

template <int N>
cu_array<N>::~cu_array()
{
    release();
}

template <int N>
void cu_array<N>::release() noexcept
{
    // A null handle, as after a move, is skipped; a failed free is logged with N as the dimension
    // and cleared from the runtime.
    if (handle)
        if (const int result = cuda_api().free_array(handle); result != 0)
            detail::log_cuda_release_failure(result, "cu_array", "Failed to release CUDA %dD array! %s", N);
    handle = nullptr;
}

// ---------------------------------------------------------------- cu_texture

template <int N>
cu_texture<N>::cu_texture(std::uint64_t w, texture_format format, bool unnormalized,
                          const void* host) requires(N == 1)
    : texture_extent{w, 1, 1}
{
    if (format == texture_format::uchar4) throw std::invalid_argument("A 1-D texture holds float texels");
    cudaArray* created = nullptr;
    if (const int result = cuda_api().malloc_array(&created, channels_of(format), w, 0, false); result != 0)
        throw_cuda_error("Failed to alloc CUDA array! ", result);
    // Ownership passes to the array member at once, so any later throw in this constructor frees
    // the array through the member's destructor.
    array = cu_array<N>(created, *this);
    if (host)
        if (const int result = cuda_api().memcpy_2d_to_array(created, host, w * texel_bytes(format), 1);
            result != 0)
            throw_cuda_error("Failed to write data to CUDA array! ", result);  // the array member frees it
    create_objects(format, unnormalized);
}

template <int N>
cu_texture<N>::cu_texture(std::uint64_t w, std::uint64_t h, texture_format format, bool unnormalized,
                          const void* host) requires(N == 2)
    : texture_extent{w, h, 1}
{
    if (format == texture_format::float1) throw std::invalid_argument("A 2-D texture holds four channels");
    cudaArray* created = nullptr;
    if (const int result = cuda_api().malloc_array(&created, channels_of(format), w, h, true); result != 0)
        throw_cuda_error("Failed to alloc CUDA array! ", result);
    array = cu_array<N>(created, *this);
    if (host)
        if (const int result = cuda_api().memcpy_2d_to_array(created, host, w * texel_bytes(format), h);
            result != 0)
            throw_cuda_error("Failed to write data to CUDA array! ", result);
    create_objects(format, unnormalized);
}

// cu_array's own constructor allocates and fills the cube; only float4 texels exist in 3-D.
template <int N>
cu_texture<N>::cu_texture(std::uint64_t n, bool unnormalized, const void* host) requires(N == 3)
    : texture_extent{n, n, n}, array(n, host)
{
    create_objects(texture_format::float4, unnormalized);
}

// Texture object on the array, and for the 2-D kinds a surface object. On failure whatever was
// made is released (the destructor does not run for a constructor that throws).
template <int N>
void cu_texture<N>::create_objects(texture_format format, bool unnormalized)
{
    detail::cuda_texture_mode mode;
    // Only 3-D textures clamp their third coordinate; uchar4 textures are read without linear
    // filtering and the others with it; coordinates are normalized unless the caller asked
    // otherwise.
    mode.clamp_z = N == 3;
    mode.linear = format != texture_format::uchar4;
    mode.normalized = !unnormalized;
    if (const int result = cuda_api().create_texture_object(&texture_object, array.handle, mode);
        result != 0) {
        // Reset to 0 so no release sees a value the failed call may have written; the array member
        // frees the array as the constructor unwinds.
        texture_object = 0;
        throw_cuda_error("Failed to create CUDA texture object! ", result);
    }
    if constexpr (N == 2) {
        if (const int result = cuda_api().create_surface_object(&surface_object, array.handle); result != 0) {
            surface_object = 0;
            // The texture object already exists and no member destructor frees it, so release()
            // destroys it and the array before throwing.
            release();
            throw_cuda_error("Failed to create CUDA surface object! ", result);
        }
    }
}

template <int N>
cu_texture<N>::cu_texture(cu_texture&& other) noexcept
    : texture_extent(other),
      texture_object(std::exchange(other.texture_object, 0)),
      array(std::move(other.array)),
      surface_object(std::exchange(other.surface_object, 0))
{}

template <int N>
cu_texture<N>& cu_texture<N>::operator=(cu_texture&& other) noexcept
{
    if (this != &other) {
        // This texture's objects and array are released before the source's are taken, so nothing
        // is leaked.
        release();
        texture_object = std::exchange(other.texture_object, 0);
        surface_object = std::exchange(other.surface_object, 0);
        array = std::move(other.array);
        texture_extent::operator=(other);
    }
    return *this;
}

template <int N>
cu_texture<N>::~cu_texture()
{
    release();
}

// Texture object, surface object, then the array.
template <int N>
void cu_texture<N>::release() noexcept
{
    // The objects that read the array are destroyed before the array they read from.
    if (texture_object != 0)
        if (const int result = cuda_api().destroy_texture_object(texture_object); result != 0)
            detail::log_cuda_release_failure(result, "cu_texture", "Failed to release CUDA texture [%d]! %s",
                                             static_cast<int>(texture_object));
    texture_object = 0;
    if (surface_object != 0)
        if (const int result = cuda_api().destroy_surface_object(surface_object); result != 0)
            detail::log_cuda_release_failure(result, "cu_texture", "Failed to release CUDA surface [%d]! %s",
                                             static_cast<int>(surface_object));
    surface_object = 0;
    // Assigning an empty cu_array frees the old array through cu_array's move assignment.
    array = cu_array<N>();
}

// Member by member, so that each dimension gets only the constructors it has.
#define BRELLIX_MOVE_AND_DESTROY(Class, N)                       \
    template Class<N>::Class(Class<N>&&) noexcept;               \
    template Class<N>& Class<N>::operator=(Class<N>&&) noexcept; \
    template Class<N>::~Class();
// Move operations and destructors exist for every class and dimension; constructors are
// instantiated one by one below because each is constrained to a single dimension.
BRELLIX_MOVE_AND_DESTROY(cl_texture, 1)
BRELLIX_MOVE_AND_DESTROY(cl_texture, 2)
BRELLIX_MOVE_AND_DESTROY(cl_texture, 3)
BRELLIX_MOVE_AND_DESTROY(cu_array, 1)
BRELLIX_MOVE_AND_DESTROY(cu_array, 2)
BRELLIX_MOVE_AND_DESTROY(cu_array, 3)
BRELLIX_MOVE_AND_DESTROY(cu_texture, 1)
BRELLIX_MOVE_AND_DESTROY(cu_texture, 2)
BRELLIX_MOVE_AND_DESTROY(cu_texture, 3)
#undef BRELLIX_MOVE_AND_DESTROY
template cl_texture<1>::cl_texture(const cl_context&, std::uint64_t, texture_format, const void*);
template cl_texture<2>::cl_texture(const cl_context&, std::uint64_t, std::uint64_t, texture_format,
                                   const void*);
template cl_texture<3>::cl_texture(const cl_context&, std::uint64_t, const void*);
template cu_array<3>::cu_array(std::uint64_t, const void*);
template cu_texture<1>::cu_texture(std::uint64_t, texture_format, bool, const void*);
template cu_texture<2>::cu_texture(std::uint64_t, std::uint64_t, texture_format, bool, const void*);
template cu_texture<3>::cu_texture(std::uint64_t, bool, const void*);

}  // namespace BrellixCore::gpu
