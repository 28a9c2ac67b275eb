// The CUDA call table of a build without the CUDA form: every call reports that no CUDA
// device exists, so device selection falls back to OpenCL.

#include <gpu/detail/calls.h>

namespace BrellixCore::gpu::detail {
namespace {

constexpr int no_cuda = 100;  // the runtime's cudaErrorNoDevice

template <typename... Args>
int unavailable(Args...)
{
    return no_cuda;
}

const char* error_string(int code)
{
    return code == 0 ? "no error" : "this build has no CUDA support";
}

}  // namespace

cuda_calls make_cuda_calls()
{
    cuda_calls calls{};
    calls.get_device_count = &unavailable<int*>;
    calls.get_device_properties = &unavailable<cuda_device_properties*, int>;
    calls.get_device = &unavailable<int*>;
    calls.set_device = &unavailable<int>;
    calls.free = &unavailable<void*>;
    calls.malloc = &unavailable<void**, std::size_t>;
    calls.memcpy = &unavailable<void*, const void*, std::size_t, cuda_copy_direction>;
    calls.stream_create = &unavailable<CUstream_st**>;
    calls.stream_destroy = &unavailable<CUstream_st*>;
    calls.stream_synchronize = &unavailable<CUstream_st*>;
    calls.malloc_array = &unavailable<cudaArray**, cuda_channels, std::size_t, std::size_t, bool>;
    calls.malloc_3d_array = &unavailable<cudaArray**, std::size_t>;
    calls.memcpy_2d_to_array = &unavailable<cudaArray*, const void*, std::size_t, std::size_t>;
    calls.memcpy_3d = &unavailable<cudaArray*, const void*, std::size_t>;
    calls.free_array = &unavailable<cudaArray*>;
    calls.create_texture_object = &unavailable<unsigned long long*, cudaArray*, const cuda_texture_mode&>;
    calls.destroy_texture_object = &unavailable<unsigned long long>;
    calls.create_surface_object = &unavailable<unsigned long long*, cudaArray*>;
    calls.destroy_surface_object = &unavailable<unsigned long long>;
    calls.get_last_error = &unavailable<>;
    calls.get_error_string = &error_string;
    return calls;
}

}  // namespace BrellixCore::gpu::detail
