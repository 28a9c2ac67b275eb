// The objects behind the API's opaque handles, shared by the suites and the host classes.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include <ofxImageEffect.h>
#include <ofxhost/host.h>
#include <ofxhost/opencl_device.h>
#include <ofxhost/property_set.h>

namespace ofxhost {

// Objects carry a tag so that a stale or foreign handle is refused, not followed.
template <std::uint32_t Tag>
struct Tagged {
    std::uint32_t tag = Tag;
    ~Tagged() { tag = 0; }
    bool live() const { return tag == Tag; }
};

template <typename T, typename Handle>
T* object_from(Handle handle)
{
    auto* object = reinterpret_cast<T*>(handle);
    return object != nullptr && object->live() ? object : nullptr;
}

// How a parameter type holds its value.
enum class ValueKind { None, Int, Double, String };
struct ParamKind {
    const char* type;
    ValueKind kind;
    int dimension;
};
// The kind of a standard parameter type, or nullptr.
const ParamKind* param_kind(const std::string& type);

struct ParamSet;

struct Param : Tagged<0x5041524d> {
    std::string name;
    const ParamKind* kind = nullptr;
    ParamSet* owner = nullptr;
    PropertySet props;
    mutable std::mutex value_mutex;
    ParamValue value;
    // A string value handed to the plug-in stays valid and unchanged until the same thread reads
    // this parameter again (OpenFX lets a host end it at that thread's next call on the parameter):
    // each reading thread gets its own copy, which an edit on another thread never touches.
    // Guarded by `value_mutex`; map nodes never move, so one thread's insertion leaves the others'
    // copies where they are.
    std::map<std::thread::id, std::string> texts_read;

    OfxParamHandle handle() { return reinterpret_cast<OfxParamHandle>(this); }
    ParamValue current() const
    {
        std::lock_guard lock(value_mutex);
        return value;
    }
};

struct ParamSet : Tagged<0x50534554> {
    Effect* owner = nullptr;
    PropertySet props;
    std::vector<std::unique_ptr<Param>> params;  // grows only while describing

    OfxParamSetHandle handle() { return reinterpret_cast<OfxParamSetHandle>(this); }
    Param* find(const std::string& name) const;
};

struct Clip : Tagged<0x434c4950> {
    std::string name;
    Effect* owner = nullptr;
    PropertySet props;

    OfxImageClipHandle handle() { return reinterpret_cast<OfxImageClipHandle>(this); }
};

enum class EffectKind { Descriptor, ContextDescriptor, Instance };

struct Effect : Tagged<0x45464654> {
    EffectKind kind = EffectKind::Descriptor;
    LoadedPlugin* plugin = nullptr;
    PropertySet props;
    ParamSet params;
    std::vector<std::unique_ptr<Clip>> clips;  // grows only while describing

    // Instances only: parameter edits and their instance-changed calls run one at a time.
    std::recursive_mutex edit_mutex;
    bool creating = false;  // no instance-changed calls during the create-instance action
    int change_depth = 0;
    std::string pending_error;  // first failure of a nested call, reported by the outermost edit
    mutable std::mutex changes_mutex;
    std::vector<ChangeRecord> changes;
    std::mutex render_mutex;  // instance-safe plug-ins render one frame at a time
    std::atomic<int> unreleased_images{0};

    OfxImageEffectHandle handle() { return reinterpret_cast<OfxImageEffectHandle>(this); }
    Clip* find_clip(const std::string& name) const;
    // Delivers a value change as instance-changed action (nested when called from the plug-in).
    OfxStatus deliver_change(const std::string& name, const char* reason);
};

struct Interact : Tagged<0x494e5452> {
    PropertySet props;
    Effect* effect = nullptr;
    std::atomic<int> redraws{0};

    OfxInteractHandle handle() { return reinterpret_cast<OfxInteractHandle>(this); }
};

// The render in progress on this thread: what clipGetImage hands out.
struct RenderFrame {
    Effect* effect = nullptr;
    double time = 0;
    const ImageView* source = nullptr;
    const ImageView* output = nullptr;
    bool opencl = false;
    std::uint64_t id = 0;
};
RenderFrame* current_frame();
void set_current_frame(RenderFrame* frame);
// Frees the images of a frame that the plug-in did not release; returns how many.
int release_frame_images(std::uint64_t frame_id);

struct LoadedPlugin {
    std::filesystem::path bundle;  // empty for a plug-in linked into the program
    void* library = nullptr;       // the binary's handle: what the load count is kept by
    OfxPlugin* plugin = nullptr;
    HostSettings settings;
    std::unique_ptr<Effect> descriptor;
    std::unique_ptr<Effect> context_descriptor;
    std::mutex overlay_mutex;
    std::unique_ptr<Interact> overlay_descriptor;
    std::mutex unsafe_render_mutex;  // plug-ins that are not render-thread safe
    // The host's OpenCL device, made by Plugin::enable_opencl; set once, then only read.
    std::once_flag opencl_once;
    std::unique_ptr<OpenCLDevice> opencl;
    std::atomic<bool> opencl_enabled{false};

    LoadedPlugin() = default;
    LoadedPlugin(const LoadedPlugin&) = delete;
    LoadedPlugin& operator=(const LoadedPlugin&) = delete;
    ~LoadedPlugin();

    OfxStatus run(const char* action, const void* handle, PropertySet* in, PropertySet* out) const;
    // Runs an action that must succeed (OK or reply-default); throws HostError otherwise.
    void run_checked(const char* action, const void* handle, PropertySet* in, PropertySet* out) const;
};

// Actions that report success: OK, or a reply asking the host to do its default.
inline bool succeeded(OfxStatus status)
{
    return status == kOfxStatOK || status == kOfxStatReplyDefault;
}

// Runs one user action (an edit, a button press, an overlay event) on the instance's edit lock,
// then throws HostError with the first failure its nested plug-in edits left behind: a loop past
// the depth cap or a failed instance-changed call.
OfxStatus run_user_action(Effect& effect, const std::function<OfxStatus()>& action);

// Suite functions are called from plug-in code, often C: no exception may reach it. Runs the
// body of one, turning an allocation failure into kOfxStatErrMemory and anything else into
// kOfxStatFailed.
template <typename Body>
OfxStatus guarded(Body&& body) noexcept
{
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return kOfxStatErrMemory;
    } catch (...) {
        return kOfxStatFailed;
    }
}

// Guard<function>::call is the function behind guarded(), for the suite tables. (Variadic
// functions guard their bodies themselves.)
template <auto Function>
struct Guard;
template <typename... Args, OfxStatus (*Function)(Args...)>
struct Guard<Function> {
    static OfxStatus call(Args... args) noexcept
    {
        return guarded([&] { return Function(args...); });
    }
};

// The suites, and the host structure's fetchSuite that serves them.
const OfxPropertySuiteV1& property_suite();
const OfxParameterSuiteV1& parameter_suite();
const OfxImageEffectSuiteV1& image_effect_suite();
const OfxMemorySuiteV1& memory_suite();
const OfxMultiThreadSuiteV1& multi_thread_suite();
const OfxMessageSuiteV1& message_suite_v1();
const OfxMessageSuiteV2& message_suite_v2();
const OfxInteractSuiteV1& interact_suite();
const void* fetch_suite(OfxPropertySetHandle host, const char* name, int version);
// The one host structure of the process for a profile: every plug-in binary loaded under that
// profile gets the same, so that loading a binary twice never leaves it holding a host that is gone.
OfxHost& process_host(HostProfile profile);

// Whether the profile defines the GPU-render properties of OpenCL, CUDA and Metal (newer than
// OpenFX 1.4).
bool has_gpu_render_properties(HostProfile profile);

// Standard property sets of the objects the host makes.
void define_host_properties(PropertySet& props, HostProfile profile);
void define_effect_descriptor(PropertySet& props, const std::string& file_path, HostProfile profile);
void define_clip_descriptor(PropertySet& props, const std::string& name);
void define_param_descriptor(PropertySet& props, const ParamKind& kind, const std::string& name);
// plugin_handle: the effect handle the describe action was given.
void define_effect_instance(PropertySet& props, const InstanceSettings& settings,
                            OfxImageEffectHandle plugin_handle);
// Whether parameters of that kind animate on this host (kOfxParamPropAnimates may say so).
bool animates_on_this_host(const ParamKind& kind);
void define_clip_instance(PropertySet& props);
void define_interact(PropertySet& props, Effect& effect);

}  // namespace ofxhost

namespace ofxhost {

// Brings a value to the parameter's shape and range. Plug-in values are clamped into numeric
// ranges; user values outside them are refused. Returns an error text, empty when the value
// fits. A choice index outside the options is always refused.
std::string fit_value(const Param& param, ParamValue& value, bool clamp);
// The parameter's default, read from its kOfxParamPropDefault.
ParamValue default_value(const Param& param);
// Gives a spatial double parameter whose default the plug-in wrote in normalised coordinates
// (kOfxParamPropDefaultCoordinateSystem) that default in canonical coordinates of the instance's
// project: sizes scale by the project size, positions also move by the project offset.
void canonicalise_default(Param& param, const PropertySet& instance);

}  // namespace ofxhost
