// The CUDA call table over the CUDA runtime (linked statically, so the library loads where no
// driver is installed; the runtime then reports the missing driver on the first call).

#include <cuda_runtime.h>

#include <cstring>

#include <gpu/detail/calls.h>

namespace BrellixCore::gpu::detail {
namespace {

int device_properties(cuda_device_properties* out, int ordinal)
{
    cudaDeviceProp properties{};
    if (const cudaError_t result = cudaGetDeviceProperties(&properties, ordinal); result != cudaSuccess)
        return result;
    out->name.assign(properties.name, strnlen(properties.name, sizeof properties.name));
    out->major = properties.major;
    out->minor = properties.minor;
    out->multiprocessor_count = properties.multiProcessorCount;
    if (const cudaError_t result =
            cudaDeviceGetAttribute(&out->clock_rate_khz, cudaDevAttrClockRate, ordinal);
        result != cudaSuccess)
        return result;
    return cudaDeviceGetAttribute(&out->compute_mode, cudaDevAttrComputeMode, ordinal);
}

int copy(void* destination, const void* source, std::size_t bytes, cuda_copy_direction direction)
{
    return cudaMemcpy(
        destination, source, bytes,
        direction == cuda_copy_direction::host_to_device ? cudaMemcpyHostToDevice : cudaMemcpyDeviceToHost);
}

cudaChannelFormatDesc channel_format(cuda_channels channels)
{
    switch (channels) {
        case cuda_channels::float1:
            return cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat);
        case cuda_channels::uchar4:
            return cudaCreateChannelDesc(8, 8, 8, 8, cudaChannelFormatKindUnsigned);
        case cuda_channels::float4:
            break;
    }
    return cudaCreateChannelDesc(32, 32, 32, 32, cudaChannelFormatKindFloat);
}

int malloc_array(cudaArray** array, cuda_channels channels, std::size_t width, std::size_t height,
                 bool surface_load_store)
{
    const cudaChannelFormatDesc format = channel_format(channels);
    return cudaMallocArray(array, &format, width, height, surface_load_store ? cudaArraySurfaceLoadStore : 0);
}

int malloc_3d_array(cudaArray** array, std::size_t extent)
{
    const cudaChannelFormatDesc format = channel_format(cuda_channels::float4);
    return cudaMalloc3DArray(array, &format, make_cudaExtent(extent, extent, extent), 0);
}

int memcpy_2d_to_array(cudaArray* array, const void* source, std::size_t row_bytes, std::size_t height)
{
    return cudaMemcpy2DToArray(array, 0, 0, source, row_bytes, row_bytes, height, cudaMemcpyHostToDevice);
}

int memcpy_3d(cudaArray* array, const void* source, std::size_t extent)
{
    cudaMemcpy3DParms parameters{};
    parameters.srcPtr = make_cudaPitchedPtr(const_cast<void*>(source), extent * 16, extent, extent);
    parameters.dstArray = array;
    parameters.extent = make_cudaExtent(extent, extent, extent);
    parameters.kind = cudaMemcpyHostToDevice;
    return cudaMemcpy3D(&parameters);
}

cudaResourceDesc array_resource(cudaArray* array)
{
    cudaResourceDesc resource{};
    resource.resType = cudaResourceTypeArray;
    resource.res.array.array = array;
    return resource;
}

int create_texture_object(unsigned long long* object, cudaArray* array, const cuda_texture_mode& mode)
{
    const cudaResourceDesc resource = array_resource(array);
    cudaTextureDesc description{};
    description.addressMode[0] = cudaAddressModeClamp;
    description.addressMode[1] = cudaAddressModeClamp;
    description.addressMode[2] = mode.clamp_z ? cudaAddressModeClamp : cudaAddressModeWrap;
    description.filterMode = mode.linear ? cudaFilterModeLinear : cudaFilterModePoint;
    description.readMode = cudaReadModeElementType;
    description.normalizedCoords = mode.normalized ? 1 : 0;
    cudaTextureObject_t created = 0;
    const cudaError_t result = cudaCreateTextureObject(&created, &resource, &description, nullptr);
    *object = created;
    return result;
}

int create_surface_object(unsigned long long* object, cudaArray* array)
{
    const cudaResourceDesc resource = array_resource(array);
    cudaSurfaceObject_t created = 0;
    const cudaError_t result = cudaCreateSurfaceObject(&created, &resource);
    *object = created;
    return result;
}

}  // namespace

cuda_calls make_cuda_calls()
{
    cuda_calls calls{};
    calls.get_device_count = [](int* count) -> int {
        return cudaGetDeviceCount(count);
    };
    calls.get_device_properties = &device_properties;
    calls.get_device = [](int* ordinal) -> int {
        return cudaGetDevice(ordinal);
    };
    calls.set_device = [](int ordinal) -> int {
        return cudaSetDevice(ordinal);
    };
    calls.free = [](void* pointer) -> int {
        return cudaFree(pointer);
    };
    calls.malloc = [](void** pointer, std::size_t bytes) -> int {
        return cudaMalloc(pointer, bytes);
    };
    calls.memcpy = &copy;
    calls.stream_create = [](CUstream_st** stream) -> int {
        return cudaStreamCreate(stream);
    };
    calls.stream_destroy = [](CUstream_st* stream) -> int {
        return cudaStreamDestroy(stream);
    };
    calls.stream_synchronize = [](CUstream_st* stream) -> int {
        return cudaStreamSynchronize(stream);
    };
    calls.malloc_array = &malloc_array;
    calls.malloc_3d_array = &malloc_3d_array;
    calls.memcpy_2d_to_array = &memcpy_2d_to_array;
    calls.memcpy_3d = &memcpy_3d;
    calls.free_array = [](cudaArray* array) -> int {
        return cudaFreeArray(array);
    };
    calls.create_texture_object = &create_texture_object;
    calls.destroy_texture_object = [](unsigned long long object) -> int {
        return cudaDestroyTextureObject(object);
    };
    calls.create_surface_object = &create_surface_object;
    calls.destroy_surface_object = [](unsigned long long object) -> int {
        return cudaDestroySurfaceObject(object);
    };
    calls.get_last_error = []() -> int {
        return cudaGetLastError();
    };
    calls.get_error_string = [](int code) {
        return cudaGetErrorString(static_cast<cudaError_t>(code));
    };
    return calls;
}

}  // namespace BrellixCore::gpu::detail
