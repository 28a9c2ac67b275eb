#pragma once
// Devices, contexts and command queues of both backends, the device set a renderer runs on,
// the choice of the default device and the OpenCL error names.
//
// Every GPU union holds none (index 0), the CUDA form (index 1) or the OpenCL form (index 2).
// Wrappers are move-only; a moved-from wrapper holds a null handle and releases nothing.
// Releases never throw: a failure is logged at level ERR with the class name as tag.

#include <CL/cl.h>

#include <cstdint>
#include <string>
#include <variant>

struct CUstream_st;

namespace BrellixCore::gpu {

// The name of an OpenCL result code: "CL_SUCCESS" for 0 through "CL_INVALID_GLOBAL_WORK_SIZE"
// for -63 (codes -13 to -29 give the empty text); "Unspecified Error" for any other code.
std::string cl_error_name(std::int32_t code);

struct cuda {};    // backend tag of default_device<cuda>
struct opencl {};  // backend tag of default_device<opencl>

class cu_device {
public:
    std::int32_t ordinal = -1;
    bool borrowed = false;

    cu_device() = default;
    cu_device(std::int32_t device_ordinal, bool is_borrowed) : ordinal(device_ordinal), borrowed(is_borrowed)
    {}
    cu_device(cu_device&& other) noexcept;
    cu_device& operator=(cu_device&& other) noexcept;
    ~cu_device();

    // The calling thread's current CUDA device, borrowed. Throws when the runtime cannot say.
    static cu_device current();
};

class cl_device {
public:
    cl_device_id id = nullptr;
    bool borrowed = false;

    cl_device() = default;
    cl_device(cl_device_id device_id, bool is_borrowed) : id(device_id), borrowed(is_borrowed) {}
    // The device of a host's queue: retained, borrowed, never released by this wrapper.
    explicit cl_device(::cl_command_queue host_queue);
    cl_device(cl_device&& other) noexcept;
    cl_device& operator=(cl_device&& other) noexcept;
    ~cl_device();
};

using device = std::variant<std::monostate, cu_device, cl_device>;

// CUDA uses the device's primary context: the handle is always null.
class cu_context {
public:
    void* handle = nullptr;
    bool borrowed = false;

    cu_context() = default;
    cu_context(cu_context&& other) noexcept;
    cu_context& operator=(cu_context&& other) noexcept;
    ~cu_context() = default;
};

class cl_context {
public:
    ::cl_context handle = nullptr;
    bool borrowed = false;

    cl_context() = default;
    cl_context(::cl_context context_handle, bool is_borrowed) : handle(context_handle), borrowed(is_borrowed)
    {}
    // The context of a host's queue, retained here and released by the destructor.
    explicit cl_context(::cl_command_queue host_queue);
    cl_context(cl_context&& other) noexcept;
    cl_context& operator=(cl_context&& other) noexcept;
    ~cl_context();
};

using context = std::variant<std::monostate, cu_context, cl_context>;

class cu_command_queue {
public:
    CUstream_st* stream = nullptr;  // null: the default stream
    bool borrowed = true;

    // A new stream owned by the queue.
    cu_command_queue();
    // A host's stream or the default stream (null): borrowed, never destroyed.
    explicit cu_command_queue(CUstream_st* host_stream) : stream(host_stream), borrowed(true) {}
    cu_command_queue(cu_command_queue&& other) noexcept;
    cu_command_queue& operator=(cu_command_queue&& other) noexcept;
    ~cu_command_queue();

private:
    void destroy_owned_stream() noexcept;
};

class cl_command_queue {
public:
    ::cl_command_queue handle = nullptr;
    bool borrowed = false;

    // A new in-order queue without profiling, owned by the wrapper.
    cl_command_queue(::cl_context context_handle, cl_device_id device_id);
    // A host's queue, retained here and released by the destructor.
    explicit cl_command_queue(::cl_command_queue host_queue);
    cl_command_queue(cl_command_queue&& other) noexcept;
    cl_command_queue& operator=(cl_command_queue&& other) noexcept;
    ~cl_command_queue();
};

using command_queue = std::variant<std::monostate, cu_command_queue, cl_command_queue>;

// The unit one renderer runs on. Members are destroyed queue first, then context, then device.
struct device_set {
    gpu::device device;
    gpu::context context;
    command_queue queue;
    std::int64_t key = 0;
};

context create_context(const device& dev);
command_queue create_command_queue(const device& dev, const context& ctx);

// The best CUDA device, else (on any std::runtime_error of that choice) the best OpenCL device.
device default_device();
template <typename Backend>
struct device_of;
template <>
struct device_of<cuda> {
    using type = cu_device;
};
template <>
struct device_of<opencl> {
    using type = cl_device;
};
template <typename Backend>
typename device_of<Backend>::type default_device();
template <>
cu_device default_device<cuda>();
template <>
cl_device default_device<opencl>();

// Cores per multiprocessor of a compute capability (128 with a note on stdout when unknown). The
// name, not in this library's style, is that of the CUDA samples' table it carries, kept on purpose
// (its note on stdout names it too).
int MapSMtoCores(int major, int minor);

std::string device_name(const device& dev);

}  // namespace BrellixCore::gpu
