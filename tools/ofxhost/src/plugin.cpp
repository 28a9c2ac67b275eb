// Loading a bundle and the plug-in's life cycle: load, describe, describe in context, instances,
// unload.
#include <dlfcn.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <ofxGPURender.h>
#include "objects.h"

namespace ofxhost {

namespace {

// Upper bound on the count a binary reports, so a bad count cannot drive an unbounded run of
// OfxGetPlugin calls.
constexpr int kMaxPluginsPerBinary = 1024;

std::filesystem::path binary_of(const std::filesystem::path& bundle)
{
    // A trailing slash leaves an empty file name after normalising, hence the step up:
    // "/x/Blur.ofx.bundle/" gives stem "Blur" and the binary
    // "/x/Blur.ofx.bundle/Contents/Linux-x86-64/Blur.ofx".
    std::filesystem::path folder = bundle.lexically_normal();
    if (folder.filename().empty()) folder = folder.parent_path();
    const std::string name = folder.filename().string();
    const std::string suffix = ".ofx.bundle";
    // A name that is only the suffix, ".ofx.bundle", has no stem and is refused too.
    if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
        throw HostError("not a plug-in bundle (NAME.ofx.bundle): " + bundle.string());
    const std::string stem = name.substr(0, name.size() - suffix.size());
    return folder / "Contents" / "Linux-x86-64" / (stem + ".ofx");
}

bool is_image_effect(const OfxPlugin* plugin)
{
    // Every pointer is tested before it is read, and the API version must match exactly.
    return plugin != nullptr && plugin->pluginApi != nullptr && plugin->pluginIdentifier != nullptr &&
           std::strcmp(plugin->pluginApi, kOfxImageEffectPluginApi) == 0 &&
           plugin->apiVersion == kOfxImageEffectPluginApiVersion && plugin->setHost != nullptr &&
           plugin->mainEntry != nullptr;
}

// The image effect of that identifier (the first one for an empty identifier) among those the
// entry points publish, or nullptr. `where` names the binary in errors.
OfxPlugin* find_effect(PluginEntryPoints entry_points, const std::string& identifier,
                       const std::string& where)
{
    if (entry_points.count == nullptr || entry_points.get == nullptr)
        throw HostError(where + " does not export OfxGetPlugin and OfxGetNumberOfPlugins");
    const int count = entry_points.count();
    // A negative count or one over kMaxPluginsPerBinary is an error, not an empty result.
    if (count < 0 || count > kMaxPluginsPerBinary)
        throw HostError(where + " reports " + std::to_string(count) + " plug-ins");
    for (int i = 0; i < count; ++i) {
        OfxPlugin* candidate = entry_points.get(i);
        // Entries that are not image effects are skipped, so an identifier published for some
        // other API is not found.
        if (is_image_effect(candidate) && (identifier.empty() || identifier == candidate->pluginIdentifier))
            return candidate;
    }
    return nullptr;
}

// Opens a plug-in binary and returns its image effect of that identifier (the first one for an
// empty identifier), or nullptr. Throws HostError for a file that is not a plug-in binary.
OfxPlugin* open_effect(const std::filesystem::path& binary, const std::string& identifier, void*& library)
{
    // RTLD_NOW resolves every symbol at once, so a binary with unresolved dependencies fails here
    // rather than at a later call; RTLD_LOCAL keeps its symbols out of lookups made for other
    // libraries.
    library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* error = dlerror();
        throw HostError("cannot load " + binary.string() + ": " +
                        (error != nullptr ? error : "unknown error"));
    }
    // A missing symbol gives a null pointer here, which find_effect turns into a HostError.
    const PluginEntryPoints entry_points{
        reinterpret_cast<int (*)()>(dlsym(library, "OfxGetNumberOfPlugins")),
        reinterpret_cast<OfxPlugin* (*)(int)>(dlsym(library, "OfxGetPlugin")),
    };
    return find_effect(entry_points, identifier, binary.string());
}

// The identifiers of the image effects an opened binary publishes, each quoted, at most 200
// characters of it and no control character (a binary from outside says what it likes), for a
// search that found none.
std::vector<std::string> effect_identifiers(void* library)
{
    const auto count = reinterpret_cast<int (*)()>(dlsym(library, "OfxGetNumberOfPlugins"));
    const auto get = reinterpret_cast<OfxPlugin* (*)(int)>(dlsym(library, "OfxGetPlugin"));
    std::vector<std::string> found;
    // Without both entry points nothing is listed, rather than an error raised.
    const int published = count != nullptr && get != nullptr ? count() : 0;
    for (int i = 0; i < std::min(published, kMaxPluginsPerBinary); ++i)
        if (const OfxPlugin* plugin = get(i); is_image_effect(plugin)) {
            std::string text = std::string(plugin->pluginIdentifier).substr(0, 200);
            for (char& c : text)
                if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = '?';
            found.push_back("\"" + text + "\"");
        }
    return found;
}

std::string effect_not_found(const std::string& identifier, const std::string& where)
{
    // An empty identifier leaves the quoted name out, giving "no image-effect plug-in in X".
    return "no image-effect plug-in" + (identifier.empty() ? "" : " \"" + identifier + "\"") + " in " + where;
}

}  // namespace

// ---------------------------------------------------------------- the loaded binary

namespace {
// Load and unload run once per binary however often it is loaded: the first load and the last
// unload reach the plug-in. Keyed by the library handle, the same for every path to a binary.
struct BinaryLoads {
    // Loads minus unloads of this binary: the plug-in sees kOfxActionLoad when the count rises
    // from 0 and kOfxActionUnload when it falls back to 0.
    int count = 0;
    HostProfile profile = HostProfile::Current;  // the host the binary was given while count > 0
};
// Held across the load and unload actions too, so two threads cannot both see a count of 0 and
// load the plug-in twice.
std::mutex loads_mutex;
std::map<void*, BinaryLoads> loads;

OfxHost* make_host(HostProfile profile)
{
    // Never destroyed: plug-ins may reach the host from their own static destructors.
    auto* properties = new PropertySet;
    define_host_properties(*properties, profile);
    return new OfxHost{properties->handle(), fetch_suite};
}
}  // namespace

OfxHost& process_host(HostProfile profile)
{
    // Both hosts are built on the first call, whichever profile it asks for, and each keeps one
    // address for the life of the process.
    static OfxHost* const current = make_host(HostProfile::Current);
    static OfxHost* const openfx14 = make_host(HostProfile::OpenFX14);
    return profile == HostProfile::OpenFX14 ? *openfx14 : *current;
}

LoadedPlugin::~LoadedPlugin()
{
    // A null plugin marks a LoadedPlugin whose start failed before the count was raised, so it
    // neither decrements nor unloads.
    if (plugin == nullptr) return;
    std::lock_guard lock(loads_mutex);
    // The last holder of a binary runs unload under the lock, after which the next start loads it
    // afresh.
    if (--loads[library].count == 0) run(kOfxActionUnload, nullptr, nullptr, nullptr);
    // The library stays loaded: threads or callbacks a plug-in leaves behind may still run its
    // code, and a later load of the same bundle finds it again.
}

OfxStatus LoadedPlugin::run(const char* action, const void* handle, PropertySet* in, PropertySet* out) const
{
    return plugin->mainEntry(action, handle, in != nullptr ? in->handle() : nullptr,
                             out != nullptr ? out->handle() : nullptr);
}

void LoadedPlugin::run_checked(const char* action, const void* handle, PropertySet* in,
                               PropertySet* out) const
{
    const OfxStatus status = run(action, handle, in, out);
    if (!succeeded(status)) throw HostError(std::string(action) + " failed with " + status_name(status));
}

Plugin Plugin::load(const std::filesystem::path& bundle, const std::string& identifier, HostSettings settings)
{
    // binary_of throws for a path not named NAME.ofx.bundle before anything is opened.
    const std::filesystem::path binary = binary_of(bundle);
    if (!std::filesystem::is_regular_file(binary)) throw HostError("no plug-in binary at " + binary.string());
    void* library = nullptr;
    OfxPlugin* plugin = open_effect(binary, identifier, library);
    if (plugin == nullptr) throw HostError(effect_not_found(identifier, binary.string()));
    // The binary's path is the text used in errors; the bundle path goes on to the effect
    // descriptor.
    return start(plugin, library, bundle, binary.string(), settings);
}

Plugin Plugin::load_linked(PluginEntryPoints entry_points, const std::string& identifier,
                           HostSettings settings)
{
    const std::string where = "the calling program";
    OfxPlugin* plugin = find_effect(entry_points, identifier, where);
    if (plugin == nullptr) throw HostError(effect_not_found(identifier, where));
    // The entry point stands for the binary: the same for every load of the program's plug-ins.
    return start(plugin, reinterpret_cast<void*>(entry_points.get), {}, where, settings);
}

Plugin Plugin::start(OfxPlugin* plugin, void* library, const std::filesystem::path& bundle,
                     const std::string& where, HostSettings settings)
{
    // Once the count is raised below, the LoadedPlugin's destructor is the undo step: a throw from
    // describe or from the filter check drops the last reference and runs unload if this was the
    // only load.
    auto loaded = std::make_shared<LoadedPlugin>();
    loaded->plugin = plugin;
    loaded->bundle = bundle;
    loaded->library = library;
    loaded->settings = settings;
    {
        std::lock_guard lock(loads_mutex);
        // operator[] creates a zero count for a binary seen for the first time.
        BinaryLoads& binary_loads = loads[library];
        // A binary serves one host profile at a time; a second profile is refused until every load
        // under the first is gone.
        if (binary_loads.count > 0 && binary_loads.profile != settings.profile) {
            loaded->plugin = nullptr;  // not loaded here, so not unloaded either
            throw HostError(where + " is already loaded under another host profile");
        }
        // setHost runs on every start: before load on the first, and again on later starts with
        // the host of the same profile.
        loaded->plugin->setHost(&process_host(settings.profile));
        if (binary_loads.count == 0) {
            const OfxStatus status = loaded->run(kOfxActionLoad, nullptr, nullptr, nullptr);
            if (!succeeded(status)) {
                loaded->plugin = nullptr;  // a plug-in that did not load is not unloaded
                throw HostError(std::string(kOfxActionLoad) + " failed with " + status_name(status));
            }
            // The profile is recorded only on the first load, and later starts are compared
            // against it.
            binary_loads.profile = settings.profile;
        }
        ++binary_loads.count;
    }

    auto descriptor = std::make_unique<Effect>();
    descriptor->kind = EffectKind::Descriptor;
    descriptor->plugin = loaded.get();
    descriptor->params.owner = descriptor.get();
    // Describe runs on a fresh descriptor whose parameter set points back to it, which lets
    // paramDefine accept definitions on it.
    define_effect_descriptor(descriptor->props, bundle.string(), settings.profile);
    loaded->run_checked(kOfxActionDescribe, descriptor->handle(), nullptr, nullptr);
    const auto contexts = descriptor->props.get_strings(kOfxImageEffectPropSupportedContexts);
    // Only the filter context is described here, so a plug-in without it is refused after
    // describe.
    if (std::find(contexts.begin(), contexts.end(), kOfxImageEffectContextFilter) == contexts.end())
        throw HostError(std::string(loaded->plugin->pluginIdentifier) +
                        " does not support the filter context");

    auto in_context = std::make_unique<Effect>();
    in_context->kind = EffectKind::ContextDescriptor;
    in_context->plugin = loaded.get();
    in_context->params.owner = in_context.get();
    // Describe-in-context starts from a copy of what describe set, and its parameters and clips
    // are the ones instances are built from.
    in_context->props.copy_from(descriptor->props);
    PropertySet in;
    in.define_string(kOfxImageEffectPropContext, {kOfxImageEffectContextFilter});
    loaded->run_checked(kOfxImageEffectActionDescribeInContext, in_context->handle(), &in, nullptr);
    loaded->descriptor = std::move(descriptor);
    loaded->context_descriptor = std::move(in_context);
    return Plugin(std::move(loaded));
}

std::filesystem::path Plugin::find_bundle(const std::string& identifier)
{
    // OFX_PLUGIN_PATH is colon-separated; each folder is walked recursively and each
    // NAME.ofx.bundle directory in it is tried until one publishes the identifier.
    const char* search_path = std::getenv("OFX_PLUGIN_PATH");
    const std::string not_found = "no bundle of \"" + identifier + "\" on OFX_PLUGIN_PATH";
    if (search_path == nullptr) throw HostError(not_found + ", which is not set");
    std::vector<std::string> found;  // the identifiers of the image effects found instead
    const std::string folders = search_path;
    constexpr int kMaxEntries = 100000;  // bounds the walk through a folder tree given from outside
    int entries = 0;
    std::size_t start = 0;
    // The <= bound lets a last empty segment be read: "/a:" reads "/a", then an empty segment that
    // is skipped, leaving start at 4.
    while (start <= folders.size()) {
        const std::size_t colon = std::min(folders.find(':', start), folders.size());
        const std::filesystem::path folder = folders.substr(start, colon - start);
        start = colon + 1;
        std::error_code error;
        // Empty segments from doubled or trailing colons, and missing or unreadable folders, are
        // passed over without error.
        if (folder.empty() || !std::filesystem::is_directory(folder, error)) continue;
        auto walk = std::filesystem::recursive_directory_iterator(
            folder, std::filesystem::directory_options::skip_permission_denied, error);
        // An iteration error ends the walk of this folder only; the next folder is still searched.
        for (auto it = walk; !error && it != std::filesystem::recursive_directory_iterator();
             it.increment(error)) {
            // The entry count runs across all folders, so the whole search sees at most
            // kMaxEntries entries.
            if (++entries > kMaxEntries) throw HostError("OFX_PLUGIN_PATH holds too many files to search");
            const std::filesystem::path& path = it->path();
            if (!it->is_directory(error) || !path.filename().string().ends_with(".ofx.bundle")) continue;
            it.disable_recursion_pending();  // bundles are not searched inside
            try {
                const std::filesystem::path binary = binary_of(path);
                void* library = nullptr;
                if (!std::filesystem::is_regular_file(binary, error)) continue;
                // A match returns the bundle path with its library left open; an empty identifier
                // never matches, so with one every bundle is only listed.
                if (!identifier.empty() && open_effect(binary, identifier, library) != nullptr) return path;
                // Only when the first test did not open the binary, as with an empty identifier,
                // is it opened now for its list of identifiers.
                if (library == nullptr) open_effect(binary, identifier, library);
                for (std::string& each : effect_identifiers(library)) found.push_back(std::move(each));
            } catch (const HostError&) {
                // Not a usable bundle: go on searching.
            }
        }
    }
    // The message lists every image effect seen in any searched bundle, separated by commas.
    std::string found_text;
    for (const std::string& each : found) found_text += (found_text.empty() ? "" : ", ") + each;
    throw HostError(not_found + (found.empty() ? "; no image effect was found there"
                                               : "; the image effects found there: " + found_text));
}

std::string Plugin::identifier() const
{
    return loaded_->plugin->pluginIdentifier;
}
unsigned Plugin::version_major() const
{
    return loaded_->plugin->pluginVersionMajor;
}
unsigned Plugin::version_minor() const
{
    return loaded_->plugin->pluginVersionMinor;
}
PropertySet& Plugin::descriptor() const
{
    return loaded_->descriptor->props;
}
PropertySet& Plugin::context_descriptor() const
{
    return loaded_->context_descriptor->props;
}
// Parameters are looked up on the context descriptor, the set that instances are copied from.
PropertySet& Plugin::param_descriptor(const std::string& name) const
{
    const Param* param = loaded_->context_descriptor->params.find(name);
    if (param == nullptr) throw HostError("no parameter \"" + name + "\" was described");
    return const_cast<Param*>(param)->props;
}
PropertySet& Plugin::clip_descriptor(const std::string& name) const
{
    Clip* clip = loaded_->context_descriptor->find_clip(name);
    if (clip == nullptr) throw HostError("no clip \"" + name + "\" was described");
    return clip->props;
}
PropertySet& Plugin::host_properties() const
{
    return *PropertySet::from(process_host(profile()).host);
}
HostProfile Plugin::profile() const
{
    return loaded_->settings.profile;
}
OfxHost* Plugin::ofx_host() const
{
    return &process_host(profile());
}

bool Plugin::supports_opencl() const
{
    const PropertySet& props = loaded_->context_descriptor->props;
    if (!props.has(kOfxImageEffectPropOpenCLRenderSupported)) return false;
    // The property may be an int or a string; as a string only "true" and "needed" count as
    // support.
    if (props.type(kOfxImageEffectPropOpenCLRenderSupported) == PropType::Int)
        return props.get_int(kOfxImageEffectPropOpenCLRenderSupported) != 0;
    const std::string value = props.get_string(kOfxImageEffectPropOpenCLRenderSupported);
    return value == "true" || value == "needed";
}

void Plugin::enable_opencl() const
{
    // call_once makes the device once however many threads call; the release store pairs with the
    // acquire load in opencl(), so a thread that sees the flag also sees the device.
    std::call_once(loaded_->opencl_once, [this] {
        loaded_->opencl = std::make_unique<OpenCLDevice>();
        loaded_->opencl_enabled.store(true, std::memory_order_release);
    });
}

OpenCLDevice& Plugin::opencl() const
{
    if (!loaded_->opencl_enabled.load(std::memory_order_acquire))
        throw HostError("OpenCL rendering is not enabled (Plugin::enable_opencl)");
    return *loaded_->opencl;
}

std::unique_ptr<Instance> Plugin::create_instance(InstanceSettings settings) const
{
    // Instances are built from the context descriptor, not the plain one; the plain descriptor's
    // handle is passed to define_effect_instance.
    const Effect& source = *loaded_->context_descriptor;
    auto effect = std::make_unique<Effect>();
    effect->kind = EffectKind::Instance;
    effect->plugin = loaded_.get();
    effect->params.owner = effect.get();
    effect->props.copy_from(source.props);
    // The project properties set here are what canonicalise_default below scales normalised
    // defaults by, so this step must come first.
    define_effect_instance(effect->props, settings, loaded_->descriptor->handle());
    for (const auto& described : source.params.params) {
        auto param = std::make_unique<Param>();
        param->name = described->name;
        param->kind = described->kind;
        param->owner = &effect->params;
        param->props.copy_from(described->props);
        // What the plug-in asked for in describe meets what this host does.
        if (!animates_on_this_host(*param->kind) && param->props.has(kOfxParamPropAnimates))
            param->props.set(kOfxParamPropAnimates, 0, 0);
        // The default is made canonical before default_value reads it, so the starting value is in
        // project coordinates.
        canonicalise_default(*param, effect->props);
        param->value = default_value(*param);
        effect->params.params.push_back(std::move(param));
    }
    for (const auto& described : source.clips) {
        auto clip = std::make_unique<Clip>();
        clip->name = described->name;
        clip->owner = effect.get();
        clip->props.copy_from(described->props);
        define_clip_instance(clip->props);
        effect->clips.push_back(std::move(clip));
    }
    // creating is true only while the create-instance action runs.
    effect->creating = true;
    loaded_->run_checked(kOfxActionCreateInstance, effect->handle(), nullptr, nullptr);
    effect->creating = false;
    return std::unique_ptr<Instance>(new Instance(loaded_, std::move(effect)));
}

}  // namespace ofxhost
