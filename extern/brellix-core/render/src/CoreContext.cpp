#include <render/CoreContext.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

#include <colorscience/logger.h>
#include <gpu/detail/calls.h>
#include <kernel_library/kernel_library.h>
#include <platform/environment.h>

namespace BrellixCore {

namespace {

constexpr const char* log_tag = "BrellixPlugin";

// The device of a host queue, retained and borrowed (the host owns it).
gpu::cl_device borrowed_device_of(::cl_command_queue host_queue)
{
    cl_device_id device = nullptr;
    if (const cl_int result = gpu::detail::opencl_api().get_command_queue_info(
            host_queue, CL_QUEUE_DEVICE, sizeof device, &device, nullptr);
        result != CL_SUCCESS)
        throw std::runtime_error("Failed to retrieve context! Err:" + gpu::cl_error_name(result));
    if (const cl_int result = gpu::detail::opencl_api().retain_device(device); result != CL_SUCCESS)
        throw std::runtime_error("Failed to retain OpenCL device! " + gpu::cl_error_name(result) + ".");
    return gpu::cl_device(device, true);
}

void log_initialised(const char* what, const gpu::device& device)
{
    log_message(log_info, log_tag, __FILE__, __LINE__, "%s", what);
    log_message(log_info, log_tag, __FILE__, __LINE__, "Using %s", gpu::device_name(device).c_str());
}

// The process-wide context once instance() has built it (for the unload, which builds none).
std::atomic<CoreContext*> built_instance{nullptr};

}  // namespace

CoreContext& CoreContext::instance()
{
    // Noted once, when built: a render's call here stores nothing.
    static CoreContext& context = []() -> CoreContext& {
        static CoreContext built(platform::program_data_folder());
        built_instance.store(&built);
        return built;
    }();
    return context;
}

void CoreContext::unload()
{
    if (CoreContext* context = built_instance.load()) context->release_for_unload();
}

CoreContext::CoreContext(const std::filesystem::path& program_data_folder, steady_clock_function clock,
                         program_builder build_program)
    : resource_manager_(program_data_folder, std::move(clock)),
      build_program_(std::move(build_program)),
      program_data_folder_(program_data_folder),
      maker_folder_(program_data_folder_ / "Sebrant"),
      utility_path_(maker_folder_ / "PVUtilities_v2.exe"),
      downloader_(utility_path_),
      shared_osc_settings_(std::make_shared<OSCSettings>(default_osc_settings()))
{}

CoreContext::~CoreContext() = default;

void CoreContext::reset_osc_layout()
{
    BrellixCore::reset_osc_layout(*shared_osc_settings_);
}

CoreContext::registry_key CoreContext::key_of(std::int64_t key, const gpu::context& context)
{
    const auto* opencl = std::get_if<gpu::cl_context>(&context);
    return {key, opencl ? static_cast<const void*>(opencl->handle) : nullptr};
}

gpu::program CoreContext::build_program(const gpu::device& device, const gpu::context& context) const
{
    return build_program_ ? build_program_(device, context) : gpu::create_program(device, context);
}

void CoreContext::register_program(const std::unique_lock<std::mutex>& held, std::int64_t key,
                                   const gpu::context& context, gpu::program built)
{
    if (held.mutex() != &mutex || !held.owns_lock())
        throw std::logic_error("register_program needs the core context's mutex");
    std::unique_lock<std::shared_mutex> insertion(registry_mutex_);
    programs_.try_emplace(key_of(key, context), std::move(built));
}

gpu::program& CoreContext::program_for(const gpu::device_set& set) const
{
    std::shared_lock<std::shared_mutex> lookup(registry_mutex_);
    const auto found = programs_.find(key_of(set.key, set.context));
    if (found == programs_.end()) throw std::out_of_range("invalid unordered_map<K, T> key");
    // A map entry never moves and is never removed before the context goes.
    return const_cast<gpu::program&>(found->second);
}

gpu::device_set CoreContext::renderer_for_host_queue(const HostQueue& host)
{
    gpu::device_set set;
    const char* initialised = nullptr;
    if (host.opencl_enabled) {
        // The queue wrapper retains the host's queue first and owns that retain from then on, so
        // a failed query below releases it with the partly built set.
        set.queue = gpu::cl_command_queue(host.opencl_queue);
        set.context = gpu::cl_context(host.opencl_queue);
        auto device = borrowed_device_of(host.opencl_queue);
        set.key = static_cast<std::int64_t>(reinterpret_cast<std::uintptr_t>(device.id));
        set.device = std::move(device);
        initialised = "Successfully initialized OpenCL renderer";
    } else if (host.cuda_enabled) {
        auto device = gpu::cu_device::current();
        set.key = device.ordinal;
        set.device = std::move(device);
        set.context = gpu::cu_context{};
        set.queue = gpu::cu_command_queue(host.cuda_stream);
        initialised = "Successfully initialized Cuda renderer";
    } else {
        throw std::invalid_argument("The host enabled neither OpenCL nor CUDA rendering");
    }

    std::unique_lock<std::mutex> held(mutex);
    {
        std::shared_lock<std::shared_mutex> lookup(registry_mutex_);
        if (programs_.contains(key_of(set.key, set.context))) return set;
    }
    register_program(held, set.key, set.context, build_program(set.device, set.context));
    log_initialised(initialised, set.device);
    return set;
}

gpu::device_set& CoreContext::software_renderer()
{
    std::unique_lock<std::mutex> held(mutex);
    if (software_device_set_.key == 0) {
        // Set first: a failed set-up is not tried again, and later renders fail in program_for.
        software_device_set_.key = software_device_key;
        software_device_set_.device = gpu::default_device();
        software_device_set_.context = gpu::create_context(software_device_set_.device);
        software_device_set_.queue =
            gpu::create_command_queue(software_device_set_.device, software_device_set_.context);
        register_program(held, software_device_key, software_device_set_.context,
                         build_program(software_device_set_.device, software_device_set_.context));
        log_initialised("Successfully initialized software renderer", software_device_set_.device);
    }
    return software_device_set_;
}

void CoreContext::download_camera_profile(std::uint32_t camera_id)
{
    downloader_.request(resource_manager_, camera_id);
}

void CoreContext::release_device_resources(std::int64_t key)
{
    resource_manager_.purge_gpu_caches(static_cast<std::uint64_t>(key), true);
}

void CoreContext::purge_device_resources(std::int64_t key)
{
    resource_manager_.purge_gpu_caches(static_cast<std::uint64_t>(key), false);
}

void CoreContext::release_for_unload()
{
    // Objects made in a program's context go before the program, the program before the set. The
    // resource manager's mutex and this context's are taken one after the other, never nested.
    resource_manager_.purge_all_caches();
    const std::lock_guard<std::mutex> held(mutex);
    {
        const std::unique_lock<std::shared_mutex> removal(registry_mutex_);
        programs_.clear();
    }
    // Released queue first, then context and device; key 0 sets the own device up again.
    [[maybe_unused]] const gpu::device_set released = std::exchange(software_device_set_, {});
}

}  // namespace BrellixCore
