/*
 * Builds an OpenCL program from source text and wraps each kernel it declares as a named owner of
 * its handle; for CUDA, a program is a table of kernels filled by a registration callback.
 * create_program picks the back end from the device variant. The cl_program constructor first
 * compiles the source, then scans the same text for kernel names and creates one cl_kernel per
 * name, stored in kernels_ under that name. get_kernel looks a name up in either back end's table
 * and throws if it is absent. Owners release their handles when destroyed or overwritten, and a
 * moved-from owner holds none.
 */
#include <gpu/program.h>

#include <cctype>
#include <stdexcept>
#include <utility>

#include <colorscience/logger.h>
#include <gpu/detail/calls.h>
#include "release.h"

namespace BrellixCore::gpu {

using detail::opencl_api;

namespace {

[[noreturn]] void throw_not_found(std::string_view name)
{
    throw std::runtime_error("Kernel " + std::string(name) + " not found in program!");
}

// One template serves const and non-const tables and returns a reference of matching constness;
// the name is copied into a std::string because the table is searched with one.
template <typename Map>
auto& find_kernel(Map& kernels, std::string_view name)
{
    const auto found = kernels.find(std::string(name));
    if (found == kernels.end()) throw_not_found(name);
    return found->second;
}

}  // namespace

// ---------------------------------------------------------------- cl_kernel

cl_kernel::cl_kernel(::cl_kernel kernel_handle, std::string kernel_name)
    : handle(kernel_handle), name(std::move(kernel_name))
{}

// The argument lock moves along with the handle; the source is left with a null handle, so its
// destructor releases nothing.
cl_kernel::cl_kernel(cl_kernel&& other) noexcept
    : handle(std::exchange(other.handle, nullptr)),
      name(std::move(other.name)),
      argument_lock_(std::move(other.argument_lock_))
{}

cl_kernel& cl_kernel::operator=(cl_kernel&& other) noexcept
{
    if (this != &other) {
        // The handle this object held is released before it takes the other's, so a kernel
        // overwritten in the table is not leaked.
        if (handle) opencl_api().release_kernel(handle);
        handle = std::exchange(other.handle, nullptr);
        name = std::move(other.name);
        argument_lock_ = std::move(other.argument_lock_);
    }
    return *this;
}

cl_kernel::~cl_kernel()
{
    detail::release_opencl_object(opencl_api().release_kernel, handle, "cl_kernel",
                                  "Failed to release OpenCL kernel! %s.");
}

std::size_t cl_kernel::work_group_size(const cl_device& dev) const
{
    std::size_t size = 0;
    // CL_KERNEL_WORK_GROUP_SIZE is the largest work-group this kernel can run with on dev; a
    // failed query throws with the kernel's name rather than returning 0.
    if (const cl_int result = opencl_api().get_kernel_work_group_info(
            handle, dev.id, CL_KERNEL_WORK_GROUP_SIZE, sizeof size, &size, nullptr);
        result != CL_SUCCESS)
        throw std::runtime_error("Failed to get kernel WG size [" + name + "]: " + cl_error_name(result));
    return size;
}

// ---------------------------------------------------------------- cl_program

// The matches of "__kernel void\s+(\w+)\s*\(" searched one after the other from the start of the
// source (ECMAScript white space and word characters), written out by hand.
std::vector<std::string> kernel_names(const std::string& source)
{
    static constexpr std::string_view keyword = "__kernel void";
    const auto is_space = [](char c) {
        return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
    };
    const auto is_word = [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
    };
    std::vector<std::string> names;
    std::size_t start = source.find(keyword);
    while (start != std::string::npos) {
        // For "__kernel void  blur (" the scan skips two blanks, reads "blur", skips one blank and
        // meets '(', so "blur" is kept.
        std::size_t at = start + keyword.size();
        const std::size_t blank = at;
        while (at < source.size() && is_space(source[at])) ++at;
        const std::size_t name_begin = at;
        while (at < source.size() && is_word(source[at])) ++at;
        const std::size_t name_end = at;
        while (at < source.size() && is_space(source[at])) ++at;
        // A match needs at least one blank after the keyword, a non-empty name and then '(':
        // "__kernel voidx(" and "__kernel void (" are both rejected.
        const bool found =
            name_begin > blank && name_end > name_begin && at < source.size() && source[at] == '(';
        if (found) names.push_back(source.substr(name_begin, name_end - name_begin));
        // After a match the next search starts past the '('; after a miss it starts one character
        // on, so each later occurrence is still found.
        start = source.find(keyword, found ? at + 1 : start + 1);
    }
    return names;
}

cl_program::cl_program(const cl_context& ctx, const cl_device& dev, const std::string& source,
                       const std::string& options)
{
    // The destructor does not run when a constructor throws, so whatever build or create_kernels
    // made is released here before rethrowing.
    try {
        build(ctx, dev, source, options);
        create_kernels(source);
    } catch (...) {
        release();
        throw;
    }
}

cl_program::cl_program(cl_program&& other) noexcept
    : handle(std::exchange(other.handle, nullptr)), kernels_(std::move(other.kernels_))
{
    // The source's table is emptied rather than left in the unspecified moved-from state, so it
    // names no kernels.
    other.kernels_.clear();
}

cl_program& cl_program::operator=(cl_program&& other) noexcept
{
    if (this != &other) {
        release();
        handle = std::exchange(other.handle, nullptr);
        kernels_ = std::move(other.kernels_);
        other.kernels_.clear();
    }
    return *this;
}

cl_program::~cl_program()
{
    release();
}

// The program object first, then its kernels.
void cl_program::release() noexcept
{
    // A null handle is skipped and a failure is only logged, so release can run again on an
    // emptied object; clearing kernels_ then releases each kernel through its destructor.
    detail::release_opencl_object(opencl_api().release_program, handle, "cl_program",
                                  "Failed to release OpenCL program! %s.");
    handle = nullptr;
    kernels_.clear();
}

void cl_program::build(const cl_context& ctx, const cl_device& dev, const std::string& source,
                       const std::string& options)
{
    const char* text = source.c_str();
    const std::size_t length = source.size();
    cl_int result = CL_SUCCESS;
    // One source string with an explicit length, so the text's terminator is not relied on.
    handle = opencl_api().create_program_with_source(ctx.handle, 1, &text, &length, &result);
    if (result != CL_SUCCESS)
        throw std::runtime_error("clCreateprogramWithSource failed!" + cl_error_name(result));

    // Relaxed math is always requested and the caller's options follow it, so an empty options
    // string still gives a valid option list.
    const std::string build_options = "-cl-fast-relaxed-math " + options;
    result = opencl_api().build_program(handle, 0, nullptr, build_options.c_str(), nullptr, nullptr);
    if (result == CL_BUILD_PROGRAM_FAILURE) {
        std::size_t log_size = 0;
        // The first query asks only for the log's size; the second fills a buffer of that size.
        opencl_api().get_program_build_info(handle, dev.id, CL_PROGRAM_BUILD_LOG, 0, nullptr, &log_size);
        std::string build_log(log_size, '\0');
        if (log_size > 0)
            opencl_api().get_program_build_info(handle, dev.id, CL_PROGRAM_BUILD_LOG, log_size,
                                                build_log.data(), nullptr);
        log_message(log_error, "cl_program", __FILE__, __LINE__, "Failed to build OpenCL program: %s",
                    build_log.c_str());
    }
    // A build failure is logged above and then thrown here too, as is any other build error.
    if (result != CL_SUCCESS) throw std::runtime_error("clBuildprogram failed!" + cl_error_name(result));
}

void cl_program::create_kernels(const std::string& source)
{
    // A name that kernel_names returns twice creates a second kernel, and its assignment into the
    // table releases the first through cl_kernel's move assignment.
    for (std::string& name : kernel_names(source)) {
        cl_int result = CL_SUCCESS;
        ::cl_kernel created = opencl_api().create_kernel(handle, name.c_str(), &result);
        if (result != CL_SUCCESS)
            throw std::runtime_error("clCreatekernel failed for " + name + " err: " + cl_error_name(result));
        // The key is copied before name is moved into the kernel, since the move empties name.
        std::string key = name;
        kernels_[std::move(key)] = cl_kernel(created, std::move(name));
    }
}

cl_kernel& cl_program::get_kernel(std::string_view name)
{
    return find_kernel(kernels_, name);
}
const cl_kernel& cl_program::get_kernel(std::string_view name) const
{
    return find_kernel(kernels_, name);
}

// ---------------------------------------------------------------- CUDA kernel table

cu_kernel::cu_kernel(cu_kernel&& other) noexcept
    : function(std::move(other.function)), name(std::move(other.name))
{
    // The source's name is cleared explicitly, as a moved-from string is only valid, not
    // guaranteed empty.
    other.name.clear();
}

cu_kernel& cu_kernel::operator=(cu_kernel&& other) noexcept
{
    if (this != &other) {
        name = std::move(other.name);
        function = std::move(other.function);
        other.name.clear();
    }
    return *this;
}

cu_kernel& cu_program::get_kernel(std::string_view name)
{
    return find_kernel(kernels_, name);
}
const cu_kernel& cu_program::get_kernel(std::string_view name) const
{
    return find_kernel(kernels_, name);
}

// ---------------------------------------------------------------- create_program

program create_program(const device& dev, const context& ctx, const kernel_library& library)
{
    if (const auto* cl = std::get_if<cl_device>(&dev)) {
        // std::get throws std::bad_variant_access if an OpenCL device comes with a non-OpenCL
        // context, before any OpenCL object is created.
        const cl_context& cl_ctx = std::get<cl_context>(ctx);  // before any OpenCL call
        return cl_program(cl_ctx, *cl, std::string(library.opencl_source), std::string());
    }
    if (std::holds_alternative<cu_device>(dev)) {
        cu_program made;
        // Without a registration callback the CUDA program has no kernels, and every get_kernel on
        // it throws.
        if (library.register_cuda_kernels) library.register_cuda_kernels(made);
        return made;
    }
    // Reached for a device that is neither an OpenCL nor a CUDA device.
    throw std::invalid_argument("Failed to initialize program: Invalid device");
}

}  // namespace BrellixCore::gpu
