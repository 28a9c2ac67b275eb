#include <gpu/detail/calls.h>

#include <stdexcept>

namespace BrellixCore::gpu::detail {

cuda_calls make_cuda_calls();  // cuda_runtime.cpp, or cuda_unavailable.cpp without the CUDA form

opencl_calls& opencl_api()
{
    static opencl_calls calls;
    return calls;
}

cuda_calls& cuda_api()
{
    static cuda_calls calls = make_cuda_calls();
    return calls;
}

std::string cuda_error_text(int code)
{
    const char* text = cuda_api().get_error_string(code);
    return text ? text : "";
}

void clear_cuda_error() noexcept
{
    cuda_api().get_last_error();
}

void throw_cuda_error(const std::string& message, int code)
{
    clear_cuda_error();
    throw std::runtime_error(message + cuda_error_text(code));
}

}  // namespace BrellixCore::gpu::detail
