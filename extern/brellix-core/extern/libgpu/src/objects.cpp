#include <gpu/objects.h>

#include <stdexcept>
#include <utility>

#include <gpu/detail/calls.h>
#include "release.h"

namespace BrellixCore::gpu {

using detail::clear_cuda_error;
using detail::cuda_api;
using detail::opencl_api;
using detail::throw_cuda_error;

// ---------------------------------------------------------------- devices

cu_device::cu_device(cu_device&& other) noexcept
    : ordinal(std::exchange(other.ordinal, -1)), borrowed(other.borrowed)
{}

cu_device& cu_device::operator=(cu_device&& other) noexcept
{
    if (this != &other) {
        ordinal = std::exchange(other.ordinal, -1);
        borrowed = other.borrowed;
    }
    return *this;
}

cu_device::~cu_device()
{
    ordinal = -1;
}

cu_device cu_device::current()
{
    int ordinal = -1;
    if (const int result = cuda_api().get_device(&ordinal); result != 0)
        throw_cuda_error("Failed to get the current CUDA device! ", result);
    return cu_device(ordinal, true);
}

cl_device::cl_device(::cl_command_queue host_queue) : borrowed(true)
{
    cl_device_id queried = nullptr;
    if (const cl_int result = opencl_api().get_command_queue_info(host_queue, CL_QUEUE_DEVICE, sizeof queried,
                                                                  &queried, nullptr);
        result != CL_SUCCESS)
        throw std::runtime_error("Failed to retrieve the device of the command queue! Err:" +
                                 cl_error_name(result));
    if (const cl_int result = opencl_api().retain_device(queried); result != CL_SUCCESS)
        throw std::runtime_error("Failed to retain OpenCL device! " + cl_error_name(result) + ".");
    id = queried;
}

cl_device::cl_device(cl_device&& other) noexcept
    : id(std::exchange(other.id, nullptr)), borrowed(other.borrowed)
{}

cl_device& cl_device::operator=(cl_device&& other) noexcept
{
    if (this != &other) {
        if (id) opencl_api().release_device(id);  // a failure here is ignored
        id = std::exchange(other.id, nullptr);
        borrowed = other.borrowed;
    }
    return *this;
}

cl_device::~cl_device()
{
    if (!borrowed)
        detail::release_opencl_object(opencl_api().release_device, id, "cl_device",
                                      "Failed to release OpenCL device! %s.");
}

// ---------------------------------------------------------------- contexts

cu_context::cu_context(cu_context&& other) noexcept : handle(other.handle), borrowed(other.borrowed) {}

cu_context& cu_context::operator=(cu_context&& other) noexcept
{
    handle = other.handle;
    borrowed = other.borrowed;
    return *this;
}

cl_context::cl_context(::cl_command_queue host_queue) : borrowed(true)
{
    ::cl_context queried = nullptr;
    if (const cl_int result = opencl_api().get_command_queue_info(host_queue, CL_QUEUE_CONTEXT,
                                                                  sizeof queried, &queried, nullptr);
        result != CL_SUCCESS)
        throw std::runtime_error("Failed to retrieve context! Err:" + cl_error_name(result));
    opencl_api().retain_context(queried);  // balanced by the destructor's release
    handle = queried;
}

cl_context::cl_context(cl_context&& other) noexcept
    : handle(std::exchange(other.handle, nullptr)), borrowed(other.borrowed)
{}

cl_context& cl_context::operator=(cl_context&& other) noexcept
{
    if (this != &other) {
        if (handle) opencl_api().release_context(handle);
        handle = std::exchange(other.handle, nullptr);
        borrowed = other.borrowed;
    }
    return *this;
}

cl_context::~cl_context()
{
    detail::release_opencl_object(opencl_api().release_context, handle, "cl_context",
                                  "Failed to release OpenCL context! %s.");
}

// ---------------------------------------------------------------- command queues

cu_command_queue::cu_command_queue() : borrowed(false)
{
    CUstream_st* created = nullptr;
    if (const int result = cuda_api().stream_create(&created); result != 0)
        throw_cuda_error("Failed to create command queue! ", result);
    stream = created;
}

cu_command_queue::cu_command_queue(cu_command_queue&& other) noexcept
    : stream(std::exchange(other.stream, nullptr)), borrowed(other.borrowed)
{}

cu_command_queue& cu_command_queue::operator=(cu_command_queue&& other) noexcept
{
    if (this != &other) {
        destroy_owned_stream();
        borrowed = other.borrowed;
        stream = std::exchange(other.stream, nullptr);
    }
    return *this;
}

cu_command_queue::~cu_command_queue()
{
    destroy_owned_stream();
}

void cu_command_queue::destroy_owned_stream() noexcept
{
    if (stream && !borrowed)
        if (const int result = cuda_api().stream_destroy(stream); result != 0)
            detail::log_cuda_release_failure(result, "cu_command_queue",
                                             "Failed to destroy command queue! %s");
    stream = nullptr;
}

cl_command_queue::cl_command_queue(::cl_context context_handle, cl_device_id device_id)
{
    cl_int result = CL_SUCCESS;
    ::cl_command_queue created = opencl_api().create_command_queue(context_handle, device_id, 0, &result);
    if (result != CL_SUCCESS)
        throw std::runtime_error("Failed to create command queue! Err:" + cl_error_name(result));
    handle = created;
}

cl_command_queue::cl_command_queue(::cl_command_queue host_queue) : handle(host_queue), borrowed(true)
{
    opencl_api().retain_command_queue(host_queue);  // balanced by the destructor's release
}

cl_command_queue::cl_command_queue(cl_command_queue&& other) noexcept
    : handle(std::exchange(other.handle, nullptr)), borrowed(other.borrowed)
{}

cl_command_queue& cl_command_queue::operator=(cl_command_queue&& other) noexcept
{
    if (this != &other) {
        if (handle) opencl_api().release_command_queue(handle);
        handle = std::exchange(other.handle, nullptr);
        borrowed = other.borrowed;
    }
    return *this;
}

cl_command_queue::~cl_command_queue()
{
    detail::release_opencl_object(opencl_api().release_command_queue, handle, "cl_command_queue",
                                  "Failed to release command queue! %s.");
}

// ---------------------------------------------------------------- factories

context create_context(const device& dev)
{
    if (const auto* cl = std::get_if<cl_device>(&dev)) {
        cl_int result = CL_SUCCESS;
        ::cl_context created = opencl_api().create_context(nullptr, 1, &cl->id, nullptr, nullptr, &result);
        if (result != CL_SUCCESS)
            throw std::runtime_error("Failed to create context! " + cl_error_name(result));
        return cl_context(created, false);
    }
    const cu_device& cu = std::get<cu_device>(dev);  // none: std::bad_variant_access
    if (const int result = cuda_api().set_device(cu.ordinal); result != 0)
        throw_cuda_error("Failed to set device! ", result);
    // Makes the runtime create the device's primary context now, not at the first real call.
    if (const int result = cuda_api().free(nullptr); result != 0)
        throw_cuda_error("Failed to force lazy context initialization! ", result);
    return cu_context();
}

command_queue create_command_queue(const device& dev, const context& ctx)
{
    if (std::holds_alternative<cl_device>(dev) && std::holds_alternative<cl_context>(ctx))
        return cl_command_queue(std::get<cl_context>(ctx).handle, std::get<cl_device>(dev).id);
    if (std::holds_alternative<cu_device>(dev) && std::holds_alternative<cu_context>(ctx))
        return cu_command_queue(nullptr);  // the default stream, never destroyed
    throw std::bad_variant_access();
}

std::string device_name(const device& dev)
{
    if (const auto* cl = std::get_if<cl_device>(&dev)) {
        std::size_t size = 0;
        if (const cl_int result = opencl_api().get_device_info(cl->id, CL_DEVICE_NAME, 0, nullptr, &size);
            result != CL_SUCCESS)
            throw std::runtime_error("Failed to retrieve OpenCL device info: " + std::to_string(result));
        if (size == 0) return {};
        std::string name(size, '\0');
        if (const cl_int result =
                opencl_api().get_device_info(cl->id, CL_DEVICE_NAME, size, name.data(), nullptr);
            result != CL_SUCCESS)
            throw std::runtime_error("Failed to retrieve OpenCL device info: " + std::to_string(result));
        name.resize(size - 1);
        return name;
    }
    const cu_device& cu = std::get<cu_device>(dev);
    detail::cuda_device_properties properties;
    if (const int result = cuda_api().get_device_properties(&properties, cu.ordinal); result != 0) {
        clear_cuda_error();
        throw std::runtime_error("Failed to retrieve CUDA device properties: " + std::to_string(result));
    }
    return properties.name;
}

}  // namespace BrellixCore::gpu
