#pragma once
// Programs: the kernel library made ready for one device, every kernel found by its name.
// OpenCL compiles the embedded kernel source at run time; CUDA holds a table of named launchers.
// This header is also compiled by nvcc (C++17), where the CUDA launchers are registered.

#include <CL/cl.h>

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include <gpu/objects.h>

struct CUstream_st;

namespace BrellixCore::gpu {

// One OpenCL kernel object. Its arguments are state shared by every render on the device, so
// setting them and enqueueing happen under `argument_lock` (see execute.h), never elsewhere.
class cl_kernel {
public:
    ::cl_kernel handle = nullptr;
    std::string name;

    cl_kernel() = default;
    cl_kernel(::cl_kernel kernel_handle, std::string kernel_name);
    cl_kernel(cl_kernel&& other) noexcept;
    cl_kernel& operator=(cl_kernel&& other) noexcept;
    ~cl_kernel();

    // CL_KERNEL_WORK_GROUP_SIZE of the kernel on a device; throws with the OpenCL error name.
    std::size_t work_group_size(const cl_device& dev) const;

    std::mutex& argument_lock() const { return *argument_lock_; }

private:
    std::unique_ptr<std::mutex> argument_lock_ = std::make_unique<std::mutex>();
};

class cl_program {
public:
    ::cl_program handle = nullptr;

    cl_program() = default;
    // Builds the program with "-cl-fast-relaxed-math " + options and creates every kernel
    // the source defines as "__kernel void name(".
    cl_program(const cl_context& ctx, const cl_device& dev, const std::string& source,
               const std::string& options);
    cl_program(cl_program&& other) noexcept;
    cl_program& operator=(cl_program&& other) noexcept;
    ~cl_program();

    void build(const cl_context& ctx, const cl_device& dev, const std::string& source,
               const std::string& options);
    void create_kernels(const std::string& source);

    // Throws "Kernel " + name + " not found in program!" for a name the program lacks.
    cl_kernel& get_kernel(std::string_view name);
    const cl_kernel& get_kernel(std::string_view name) const;

    std::size_t kernel_count() const { return kernels_.size(); }

private:
    void release() noexcept;
    std::unordered_map<std::string, cl_kernel> kernels_;
};

// The kernel names a source defines, in source order.
std::vector<std::string> kernel_names(const std::string& source);

// Owns one type-erased launcher. holder<F> keeps a std::function with the launcher's exact
// signature; a call names that signature and is refused when it is not the stored one.
class cu_function_holder {
public:
    struct base_holder {
        virtual ~base_holder() = default;
    };
    template <typename F>
    struct holder final : base_holder {
        explicit holder(F f) : function(std::move(f)) {}
        F function;
    };

    explicit cu_function_holder(std::unique_ptr<base_holder> held) : held_(std::move(held)) {}

    template <typename F>
    const F* function_of() const
    {
        const auto* typed = dynamic_cast<const holder<F>*>(held_.get());
        return typed ? &typed->function : nullptr;
    }

private:
    std::unique_ptr<base_holder> held_;
};

// A launcher's stored form: the CUDA error code (as int), from stream, dimensions, arguments.
template <std::size_t N, typename... Args>
using cu_launch_function = std::function<int(CUstream_st*, const std::array<std::size_t, N>&, Args...)>;

class cu_kernel {
public:
    std::unique_ptr<cu_function_holder> function;
    std::string name;

    cu_kernel() = default;
    template <typename Result, std::size_t N, typename... Args>
    cu_kernel(std::string_view kernel_name,
              Result (*launcher)(CUstream_st*, const std::array<std::size_t, N>&, Args...))
        : name(kernel_name)
    {
        cu_launch_function<N, Args...> stored;
        if (launcher)
            stored = [launcher](CUstream_st* stream, const std::array<std::size_t, N>& dims, Args... args) {
                return static_cast<int>(launcher(stream, dims, args...));
            };
        function = std::make_unique<cu_function_holder>(
            std::make_unique<cu_function_holder::holder<cu_launch_function<N, Args...>>>(std::move(stored)));
    }
    cu_kernel(cu_kernel&& other) noexcept;
    cu_kernel& operator=(cu_kernel&& other) noexcept;
    ~cu_kernel() = default;

    // Calls the launcher with exactly these argument types; returns its CUDA error code.
    // Throws std::runtime_error naming the kernel when the types are not the launcher's, and
    // std::bad_function_call when the launcher is empty.
    template <std::size_t N, typename... Args>
    int call(CUstream_st* stream, const std::array<std::size_t, N>& dims, Args... args) const
    {
        if (!function) throw std::bad_function_call();  // a moved-from entry
        const auto* f = function->template function_of<cu_launch_function<N, Args...>>();
        if (!f)
            throw std::runtime_error("Kernel " + name +
                                     " called with argument types that differ from its launcher");
        return (*f)(stream, dims, args...);
    }
};

class cu_program {
public:
    cu_program() = default;
    cu_program(cu_program&&) noexcept = default;
    cu_program& operator=(cu_program&&) noexcept = default;

    // Registering a name again replaces the earlier launcher.
    template <typename Result, std::size_t N, typename... Args>
    void register_kernel(std::string_view name,
                         Result (*launcher)(CUstream_st*, const std::array<std::size_t, N>&, Args...))
    {
        kernels_[std::string(name)] = cu_kernel(name, launcher);
    }

    cu_kernel& get_kernel(std::string_view name);
    const cu_kernel& get_kernel(std::string_view name) const;

    std::size_t kernel_count() const { return kernels_.size(); }

private:
    std::unordered_map<std::string, cu_kernel> kernels_;
};

using program = std::variant<std::monostate, cu_program, cl_program>;

// The kernel of that name in a program of either backend (see get_kernel of the programs).
inline cl_kernel& get_kernel(cl_program& prog, std::string_view name)
{
    return prog.get_kernel(name);
}
inline cu_kernel& get_kernel(cu_program& prog, std::string_view name)
{
    return prog.get_kernel(name);
}

// What a program is made from: the OpenCL source text and the CUDA kernel table.
struct kernel_library {
    std::string_view opencl_source;
    void (*register_cuda_kernels)(cu_program& program) = nullptr;
};

// The program of a library for one device: OpenCL builds the source (the context must be
// OpenCL too, else std::bad_variant_access); CUDA registers every row of the kernel table;
// a device holding none throws std::invalid_argument.
program create_program(const device& dev, const context& ctx, const kernel_library& library);

}  // namespace BrellixCore::gpu
