// A census of the OpenCL objects the program creates through the public API: every context,
// command queue, memory object (buffer, sub-buffer, image), program, kernel and sampler made,
// retained or released by the program's own code or by a bundle it loads is counted, and a
// program that ends with any of them alive prints them and exits with the sanitizers' status
// (failing the sanitizer stage); a forked part of a test checks what it made itself before it ends
// (test_support/opencl_census.h). The leak checker cannot see these: PoCL keeps pointers to such
// objects where the checker still finds them (a clCreateBuffer the GPU library never released
// went unreported by it in the kernel, render and bundle test binaries alike). Events are not
// counted.
//
// The executable defines the API's create, retain and release functions and exports them
// (tests/support/CMakeLists.txt), so that its own calls and those of bundles it loads reach them
// before the OpenCL loader's; each forwards to the next definition (the loader's). Calls inside
// the driver (a buffer retaining its context) never pass here. Compiled into the AddressSanitizer
// build's OpenCL test binaries and programs only.

// Every version's functions are wrapped, whatever version the program's own code targets.
#undef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 300
#define CL_USE_DEPRECATED_OPENCL_1_1_APIS
#define CL_USE_DEPRECATED_OPENCL_1_2_APIS
#include <CL/cl.h>

#include <test_support/exit_status.h>
#include <test_support/opencl_census.h>

#include <dlfcn.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <mutex>
#include <string_view>

namespace {

const char* const kKindNames[] = {"context", "command queue", "memory object",
                                  "program", "kernel",        "sampler"};
enum class kind { context, queue, memory, program, kernel, sampler };

// An object the program holds: its kind, the program's references to it and when it was made (a
// handle the driver hands out again is a new object).
struct object_record {
    kind what;
    long references;
    unsigned long serial;
};
using object_records = std::map<const void*, object_record>;

struct census {
    std::mutex lock;
    object_records alive;
    unsigned long made = 0;
    object_records at_fork;  // in a forked child: the parent's objects, as they were at the fork
};

// Never destroyed: objects are released until the program's last exit handler.
census& objects()
{
    static census* const made = new census;
    return *made;
}

void created(const void* object, kind what)
{
    if (object == nullptr) return;
    census& c = objects();
    const std::lock_guard<std::mutex> guard(c.lock);
    c.alive[object] = {what, 1, ++c.made};
}

void retained(const void* object, cl_int result)
{
    if (result != CL_SUCCESS) return;
    census& c = objects();
    const std::lock_guard<std::mutex> guard(c.lock);
    if (const auto found = c.alive.find(object); found != c.alive.end()) ++found->second.references;
}

void released(const void* object, cl_int result)
{
    if (result != CL_SUCCESS) return;
    census& c = objects();
    const std::lock_guard<std::mutex> guard(c.lock);
    if (const auto found = c.alive.find(object); found != c.alive.end() && --found->second.references == 0)
        c.alive.erase(found);
}

// The references of `alive` beyond those of `before`, per object (its references when `before`
// does not hold that object).
object_records added_since(const object_records& alive, const object_records& before)
{
    object_records added;
    for (const auto& [object, record] : alive) {
        const auto earlier = before.find(object);
        const long had = earlier != before.end() && earlier->second.serial == record.serial
                             ? earlier->second.references
                             : 0;
        if (record.references > had) added[object] = {record.what, record.references - had, record.serial};
    }
    return added;
}

// Prints `left` (objects `whose` code made or retained and never released); true when it holds any.
bool report(const object_records& left, const char* whose)
{
    if (left.empty()) return false;
    std::fprintf(stderr, "==%d==ERROR: OpenCL objects %s never released:\n", static_cast<int>(::getpid()),
                 whose);
    for (const auto& [object, record] : left)
        std::fprintf(stderr, "    %s %p (%ld reference%s)\n", kKindNames[static_cast<int>(record.what)],
                     object, record.references, record.references == 1 ? "" : "s");
    std::fflush(stderr);
    return true;
}

// The objects still alive when the program ends fail it, unless the test that started it said
// that a library ends it in the middle of its OpenCL work (BRELLIX_OPENCL_CENSUS_AT_EXIT=off), where
// objects are alive by necessity.
void check_at_exit()
{
    if (const char* const check = std::getenv("BRELLIX_OPENCL_CENSUS_AT_EXIT");
        check != nullptr && std::string_view(check) == "off")
        return;
    census& c = objects();
    const std::lock_guard<std::mutex> guard(c.lock);
    if (report(c.alive, "created by this program were")) ::_exit(test_support::sanitizer_exit_code);
}

// The census's lock is held across a fork, so that the child's copy is never one another thread
// held; the child notes the objects it shares with its parent.
void lock_before_fork()
{
    objects().lock.lock();
}
void unlock_in_parent()
{
    objects().lock.unlock();
}
void unlock_in_child()
{
    census& c = objects();
    c.at_fork = c.alive;
    c.lock.unlock();
}

// Registered before anything the program runs can create an object, so that it runs after every
// exit handler (static destructors included) that releases one.
__attribute__((constructor(101))) void register_check()
{
    std::atexit(check_at_exit);
    ::pthread_atfork(lock_before_fork, unlock_in_parent, unlock_in_child);
}

// The next definition of an API function: the OpenCL loader's.
template <typename Function>
Function* next(Function*, const char* name)
{
    void* const found = ::dlsym(RTLD_NEXT, name);
    if (found == nullptr) {
        std::fprintf(stderr, "opencl census: no %s to forward to\n", name);
        std::abort();
    }
    return reinterpret_cast<Function*>(found);
}

#define FORWARD(name) static auto* const forward = next(&::name, #name)

}  // namespace

bool test_support::opencl_objects_left_by_child()
{
    census& c = objects();
    const std::lock_guard<std::mutex> guard(c.lock);
    return report(added_since(c.alive, c.at_fork), "this forked child created or retained were");
}

extern "C" {

cl_context clCreateContext(const cl_context_properties* properties, cl_uint count,
                           const cl_device_id* devices,
                           void(CL_CALLBACK* notify)(const char*, const void*, size_t, void*),
                           void* user_data, cl_int* error)
{
    FORWARD(clCreateContext);
    const cl_context made = forward(properties, count, devices, notify, user_data, error);
    created(made, kind::context);
    return made;
}

cl_context clCreateContextFromType(const cl_context_properties* properties, cl_device_type type,
                                   void(CL_CALLBACK* notify)(const char*, const void*, size_t, void*),
                                   void* user_data, cl_int* error)
{
    FORWARD(clCreateContextFromType);
    const cl_context made = forward(properties, type, notify, user_data, error);
    created(made, kind::context);
    return made;
}

cl_command_queue clCreateCommandQueue(cl_context context, cl_device_id device,
                                      cl_command_queue_properties properties, cl_int* error)
{
    FORWARD(clCreateCommandQueue);
    const cl_command_queue made = forward(context, device, properties, error);
    created(made, kind::queue);
    return made;
}

cl_command_queue clCreateCommandQueueWithProperties(cl_context context, cl_device_id device,
                                                    const cl_queue_properties* properties, cl_int* error)
{
    FORWARD(clCreateCommandQueueWithProperties);
    const cl_command_queue made = forward(context, device, properties, error);
    created(made, kind::queue);
    return made;
}

cl_mem clCreateBuffer(cl_context context, cl_mem_flags flags, size_t size, void* host, cl_int* error)
{
    FORWARD(clCreateBuffer);
    const cl_mem made = forward(context, flags, size, host, error);
    created(made, kind::memory);
    return made;
}

cl_mem clCreateSubBuffer(cl_mem buffer, cl_mem_flags flags, cl_buffer_create_type type, const void* info,
                         cl_int* error)
{
    FORWARD(clCreateSubBuffer);
    const cl_mem made = forward(buffer, flags, type, info, error);
    created(made, kind::memory);
    return made;
}

cl_mem clCreateImage(cl_context context, cl_mem_flags flags, const cl_image_format* format,
                     const cl_image_desc* desc, void* host, cl_int* error)
{
    FORWARD(clCreateImage);
    const cl_mem made = forward(context, flags, format, desc, host, error);
    created(made, kind::memory);
    return made;
}

cl_mem clCreateImage2D(cl_context context, cl_mem_flags flags, const cl_image_format* format, size_t width,
                       size_t height, size_t row_pitch, void* host, cl_int* error)
{
    FORWARD(clCreateImage2D);
    const cl_mem made = forward(context, flags, format, width, height, row_pitch, host, error);
    created(made, kind::memory);
    return made;
}

cl_mem clCreateImage3D(cl_context context, cl_mem_flags flags, const cl_image_format* format, size_t width,
                       size_t height, size_t depth, size_t row_pitch, size_t slice_pitch, void* host,
                       cl_int* error)
{
    FORWARD(clCreateImage3D);
    const cl_mem made =
        forward(context, flags, format, width, height, depth, row_pitch, slice_pitch, host, error);
    created(made, kind::memory);
    return made;
}

cl_program clCreateProgramWithSource(cl_context context, cl_uint count, const char** strings,
                                     const size_t* lengths, cl_int* error)
{
    FORWARD(clCreateProgramWithSource);
    const cl_program made = forward(context, count, strings, lengths, error);
    created(made, kind::program);
    return made;
}

cl_program clCreateProgramWithBinary(cl_context context, cl_uint count, const cl_device_id* devices,
                                     const size_t* lengths, const unsigned char** binaries, cl_int* status,
                                     cl_int* error)
{
    FORWARD(clCreateProgramWithBinary);
    const cl_program made = forward(context, count, devices, lengths, binaries, status, error);
    created(made, kind::program);
    return made;
}

cl_program clCreateProgramWithIL(cl_context context, const void* il, size_t length, cl_int* error)
{
    FORWARD(clCreateProgramWithIL);
    const cl_program made = forward(context, il, length, error);
    created(made, kind::program);
    return made;
}

cl_program clLinkProgram(cl_context context, cl_uint device_count, const cl_device_id* devices,
                         const char* options, cl_uint program_count, const cl_program* programs,
                         void(CL_CALLBACK* notify)(cl_program, void*), void* user_data, cl_int* error)
{
    FORWARD(clLinkProgram);
    const cl_program made =
        forward(context, device_count, devices, options, program_count, programs, notify, user_data, error);
    created(made, kind::program);
    return made;
}

cl_kernel clCreateKernel(cl_program program, const char* name, cl_int* error)
{
    FORWARD(clCreateKernel);
    const cl_kernel made = forward(program, name, error);
    created(made, kind::kernel);
    return made;
}

cl_int clCreateKernelsInProgram(cl_program program, cl_uint count, cl_kernel* kernels, cl_uint* made_count)
{
    FORWARD(clCreateKernelsInProgram);
    const cl_int result = forward(program, count, kernels, made_count);
    if (result == CL_SUCCESS && kernels != nullptr) {
        for (cl_uint k = 0; k < count; ++k) created(kernels[k], kind::kernel);
    }
    return result;
}

cl_kernel clCloneKernel(cl_kernel source, cl_int* error)
{
    FORWARD(clCloneKernel);
    const cl_kernel made = forward(source, error);
    created(made, kind::kernel);
    return made;
}

cl_sampler clCreateSampler(cl_context context, cl_bool normalized, cl_addressing_mode addressing,
                           cl_filter_mode filter, cl_int* error)
{
    FORWARD(clCreateSampler);
    const cl_sampler made = forward(context, normalized, addressing, filter, error);
    created(made, kind::sampler);
    return made;
}

cl_sampler clCreateSamplerWithProperties(cl_context context, const cl_sampler_properties* properties,
                                         cl_int* error)
{
    FORWARD(clCreateSamplerWithProperties);
    const cl_sampler made = forward(context, properties, error);
    created(made, kind::sampler);
    return made;
}

#define RETAIN_RELEASE(type, suffix)           \
    cl_int clRetain##suffix(type object)       \
    {                                          \
        FORWARD(clRetain##suffix);             \
        const cl_int result = forward(object); \
        retained(object, result);              \
        return result;                         \
    }                                          \
    cl_int clRelease##suffix(type object)      \
    {                                          \
        FORWARD(clRelease##suffix);            \
        const cl_int result = forward(object); \
        released(object, result);              \
        return result;                         \
    }

RETAIN_RELEASE(cl_context, Context)
RETAIN_RELEASE(cl_command_queue, CommandQueue)
RETAIN_RELEASE(cl_mem, MemObject)
RETAIN_RELEASE(cl_program, Program)
RETAIN_RELEASE(cl_kernel, Kernel)
RETAIN_RELEASE(cl_sampler, Sampler)

}  // extern "C"
