// Loading a bundle, the plug-in's life cycle, instances, parameter edits, renders and overlays.
#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>

#include "ofxGPURender.h"
#include "objects.h"

namespace ofxhost {

namespace {

constexpr int kMaxPluginsPerBinary = 1024;

bool succeeded(OfxStatus status) { return status == kOfxStatOK || status == kOfxStatReplyDefault; }

std::filesystem::path binary_of(const std::filesystem::path &bundle) {
  std::filesystem::path folder = bundle.lexically_normal();
  if (folder.filename().empty()) folder = folder.parent_path();
  const std::string name = folder.filename().string();
  const std::string suffix = ".ofx.bundle";
  if (name.size() <= suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    throw HostError("not a plug-in bundle (NAME.ofx.bundle): " + bundle.string());
  const std::string stem = name.substr(0, name.size() - suffix.size());
  return folder / "Contents" / "Linux-x86-64" / (stem + ".ofx");
}

bool is_image_effect(const OfxPlugin *plugin) {
  return plugin != nullptr && plugin->pluginApi != nullptr && plugin->pluginIdentifier != nullptr &&
         std::strcmp(plugin->pluginApi, kOfxImageEffectPluginApi) == 0 &&
         plugin->apiVersion == kOfxImageEffectPluginApiVersion && plugin->setHost != nullptr &&
         plugin->mainEntry != nullptr;
}

// Opens a plug-in binary and returns its image effect of that identifier (the first one for an
// empty identifier), or nullptr. Throws HostError for a file that is not a plug-in binary.
OfxPlugin *open_effect(const std::filesystem::path &binary, const std::string &identifier, void *&library) {
  library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char *error = dlerror();
    throw HostError("cannot load " + binary.string() + ": " + (error != nullptr ? error : "unknown error"));
  }
  using GetPlugin = OfxPlugin *(*)(int);
  using GetCount = int (*)();
  auto get_plugin = reinterpret_cast<GetPlugin>(dlsym(library, "OfxGetPlugin"));
  auto get_count = reinterpret_cast<GetCount>(dlsym(library, "OfxGetNumberOfPlugins"));
  if (get_plugin == nullptr || get_count == nullptr)
    throw HostError(binary.string() + " does not export OfxGetPlugin and OfxGetNumberOfPlugins");
  const int count = get_count();
  if (count < 0 || count > kMaxPluginsPerBinary)
    throw HostError(binary.string() + " reports " + std::to_string(count) + " plug-ins");
  for (int i = 0; i < count; ++i) {
    OfxPlugin *candidate = get_plugin(i);
    if (is_image_effect(candidate) && (identifier.empty() || identifier == candidate->pluginIdentifier))
      return candidate;
  }
  return nullptr;
}

std::atomic<std::uint64_t> next_frame_id{1};

// Makes the render's frame the one clipGetImage serves on this thread, for the call's length.
class FrameScope {
public:
  explicit FrameScope(RenderFrame *frame) : previous_(current_frame()) { set_current_frame(frame); }
  ~FrameScope() { set_current_frame(previous_); }
  FrameScope(const FrameScope &) = delete;
  FrameScope &operator=(const FrameScope &) = delete;

private:
  RenderFrame *previous_;
};

std::size_t bytes_per_pixel(const ImageView &view) {
  std::size_t channel = 4;
  if (view.pixel_depth == kOfxBitDepthByte) channel = 1;
  if (view.pixel_depth == kOfxBitDepthShort || view.pixel_depth == kOfxBitDepthHalf) channel = 2;
  std::size_t channels = 4;
  if (view.components == kOfxImageComponentRGB) channels = 3;
  if (view.components == kOfxImageComponentAlpha) channels = 1;
  return channel * channels;
}

void check_view(const ImageView &view, bool opencl, const char *what) {
  if (view.data == nullptr) throw HostError(std::string(what) + " image has no data");
  if (view.width <= 0 || view.height <= 0 || view.width > Image::kMaxSide || view.height > Image::kMaxSide)
    throw HostError(std::string(what) + " image has a bad size");
  const auto least = static_cast<std::ptrdiff_t>(bytes_per_pixel(view) * static_cast<std::size_t>(view.width));
  if (!opencl && view.row_bytes < least) throw HostError(std::string(what) + " image rows are too short");
  if (view.row_bytes > INT_MAX) throw HostError(std::string(what) + " image rows are too long");
}

// The arguments render and sequence-render actions share: scale, status flags and GPU state.
void define_render_args(PropertySet &args, bool opencl, void *queue) {
  args.define_double(kOfxImageEffectPropRenderScale, {1.0, 1.0});
  args.define_int(kOfxImageEffectPropSequentialRenderStatus, {0});
  args.define_int(kOfxImageEffectPropInteractiveRenderStatus, {0});
  args.define_int(kOfxImageEffectPropOpenGLEnabled, {0});
  args.define_int(kOfxImageEffectPropOpenCLEnabled, {opencl ? 1 : 0});
  args.define_pointer(kOfxImageEffectPropOpenCLCommandQueue, queue);
  args.define_int(kOfxImageEffectPropCudaEnabled, {0});
  args.define_pointer(kOfxImageEffectPropCudaStream, nullptr);
}

void describe_clip_state(Clip &clip, const ImageView *view) {
  clip.props.set(kOfxImageClipPropConnected, 0, view != nullptr ? 1 : 0);
  if (view == nullptr) return;
  clip.props.set(kOfxImageEffectPropPixelDepth, 0, view->pixel_depth);
  clip.props.set(kOfxImageEffectPropComponents, 0, view->components);
  clip.props.set(kOfxImageClipPropUnmappedPixelDepth, 0, view->pixel_depth);
  clip.props.set(kOfxImageClipPropUnmappedComponents, 0, view->components);
}

} // namespace

// ---------------------------------------------------------------- the loaded binary

namespace {
// Load and unload run once per binary however often it is loaded: the first load and the last
// unload reach the plug-in. Keyed by the library handle, the same for every path to a binary.
std::mutex loads_mutex;
std::map<void *, int> loads;
} // namespace

OfxHost &process_host() {
  // Never destroyed: plug-ins may reach the host from their own static destructors.
  static PropertySet *const properties = [] {
    auto *set = new PropertySet;
    define_host_properties(*set);
    return set;
  }();
  static OfxHost host{properties->handle(), fetch_suite};
  return host;
}

LoadedPlugin::~LoadedPlugin() {
  if (plugin == nullptr) return;
  std::lock_guard lock(loads_mutex);
  if (--loads[library] == 0) run(kOfxActionUnload, nullptr, nullptr, nullptr);
  // The library stays loaded: threads or callbacks a plug-in leaves behind may still run its
  // code, and a later load of the same bundle finds it again.
}

OfxStatus LoadedPlugin::run(const char *action, const void *handle, PropertySet *in, PropertySet *out) const {
  return plugin->mainEntry(action, handle, in != nullptr ? in->handle() : nullptr,
                           out != nullptr ? out->handle() : nullptr);
}

void LoadedPlugin::run_checked(const char *action, const void *handle, PropertySet *in, PropertySet *out) const {
  const OfxStatus status = run(action, handle, in, out);
  if (!succeeded(status))
    throw HostError(std::string(action) + " failed with " + status_name(status));
}

Clip *Effect::find_clip(const std::string &name) const {
  for (const auto &clip : clips)
    if (clip->name == name) return clip.get();
  return nullptr;
}

OfxStatus Effect::deliver_change(const std::string &name, const char *reason) {
  std::lock_guard lock(edit_mutex);
  if (creating) return kOfxStatOK;
  if (change_depth >= plugin->settings.max_change_depth) {
    const std::string error = "instance-changed calls nested deeper than " +
                              std::to_string(plugin->settings.max_change_depth) +
                              " levels (last parameter: " + name + ")";
    std::cerr << "ofxhost: " << error << "\n";
    if (pending_error.empty()) pending_error = error;
    return kOfxStatFailed;
  }
  ++change_depth;
  {
    std::lock_guard changes_lock(changes_mutex);
    changes.push_back(ChangeRecord{name, reason, change_depth});
  }
  PropertySet bracket;
  bracket.define_string(kOfxPropChangeReason, {reason});
  PropertySet args;
  args.define_string(kOfxPropType, {kOfxTypeParameter});
  args.define_string(kOfxPropName, {name});
  args.define_string(kOfxPropChangeReason, {reason});
  args.define_double(kOfxPropTime, {0.0});
  args.define_double(kOfxImageEffectPropRenderScale, {1.0, 1.0});
  plugin->run(kOfxActionBeginInstanceChanged, handle(), &bracket, nullptr);
  const OfxStatus status = plugin->run(kOfxActionInstanceChanged, handle(), &args, nullptr);
  plugin->run(kOfxActionEndInstanceChanged, handle(), &bracket, nullptr);
  --change_depth;
  if (!succeeded(status) && pending_error.empty())
    pending_error = std::string(kOfxActionInstanceChanged) + " for " + name + " failed with " + status_name(status);
  return kOfxStatOK;
}

// ---------------------------------------------------------------- Plugin

Plugin Plugin::load(const std::filesystem::path &bundle, const std::string &identifier, HostSettings settings) {
  const std::filesystem::path binary = binary_of(bundle);
  if (!std::filesystem::is_regular_file(binary)) throw HostError("no plug-in binary at " + binary.string());
  void *library = nullptr;
  OfxPlugin *plugin = open_effect(binary, identifier, library);
  if (plugin == nullptr)
    throw HostError("no image-effect plug-in" + (identifier.empty() ? "" : " \"" + identifier + "\"") + " in " +
                    binary.string());
  auto loaded = std::make_shared<LoadedPlugin>();
  loaded->plugin = plugin;
  loaded->bundle = bundle;
  loaded->binary = binary;
  loaded->library = library;
  loaded->settings = settings;
  {
    std::lock_guard lock(loads_mutex);
    loaded->plugin->setHost(&process_host());
    int &binary_loads = loads[library];
    if (binary_loads == 0) {
      const OfxStatus status = loaded->run(kOfxActionLoad, nullptr, nullptr, nullptr);
      if (!succeeded(status)) {
        loaded->plugin = nullptr; // a plug-in that did not load is not unloaded
        throw HostError(std::string(kOfxActionLoad) + " failed with " + status_name(status));
      }
    }
    ++binary_loads;
  }

  auto descriptor = std::make_unique<Effect>();
  descriptor->kind = EffectKind::Descriptor;
  descriptor->plugin = loaded.get();
  descriptor->params.owner = descriptor.get();
  define_effect_descriptor(descriptor->props, bundle.string());
  loaded->run_checked(kOfxActionDescribe, descriptor->handle(), nullptr, nullptr);
  const auto contexts = descriptor->props.get_strings(kOfxImageEffectPropSupportedContexts);
  if (std::find(contexts.begin(), contexts.end(), kOfxImageEffectContextFilter) == contexts.end())
    throw HostError(std::string(loaded->plugin->pluginIdentifier) + " does not support the filter context");

  auto in_context = std::make_unique<Effect>();
  in_context->kind = EffectKind::ContextDescriptor;
  in_context->plugin = loaded.get();
  in_context->params.owner = in_context.get();
  in_context->props.copy_from(descriptor->props);
  PropertySet in;
  in.define_string(kOfxImageEffectPropContext, {kOfxImageEffectContextFilter});
  loaded->run_checked(kOfxImageEffectActionDescribeInContext, in_context->handle(), &in, nullptr);
  loaded->descriptor = std::move(descriptor);
  loaded->context_descriptor = std::move(in_context);
  return Plugin(std::move(loaded));
}

std::filesystem::path Plugin::find_bundle(const std::string &identifier) {
  const char *search_path = std::getenv("OFX_PLUGIN_PATH");
  if (search_path == nullptr || identifier.empty()) throw HostError("no bundle of \"" + identifier + "\" on OFX_PLUGIN_PATH");
  const std::string folders = search_path;
  constexpr int kMaxEntries = 100000; // bounds the walk through a folder tree given from outside
  int entries = 0;
  std::size_t start = 0;
  while (start <= folders.size()) {
    const std::size_t colon = std::min(folders.find(':', start), folders.size());
    const std::filesystem::path folder = folders.substr(start, colon - start);
    start = colon + 1;
    std::error_code error;
    if (folder.empty() || !std::filesystem::is_directory(folder, error)) continue;
    auto walk = std::filesystem::recursive_directory_iterator(
        folder, std::filesystem::directory_options::skip_permission_denied, error);
    for (auto it = walk; !error && it != std::filesystem::recursive_directory_iterator(); it.increment(error)) {
      if (++entries > kMaxEntries) throw HostError("OFX_PLUGIN_PATH holds too many files to search");
      const std::filesystem::path &path = it->path();
      if (!it->is_directory(error) || !path.filename().string().ends_with(".ofx.bundle")) continue;
      it.disable_recursion_pending(); // bundles are not searched inside
      try {
        const std::filesystem::path binary = binary_of(path);
        void *library = nullptr;
        if (std::filesystem::is_regular_file(binary, error) && open_effect(binary, identifier, library) != nullptr)
          return path;
      } catch (const HostError &) {
        // Not a usable bundle: go on searching.
      }
    }
  }
  throw HostError("no bundle of \"" + identifier + "\" on OFX_PLUGIN_PATH");
}

std::string Plugin::identifier() const { return loaded_->plugin->pluginIdentifier; }
unsigned Plugin::version_major() const { return loaded_->plugin->pluginVersionMajor; }
unsigned Plugin::version_minor() const { return loaded_->plugin->pluginVersionMinor; }
PropertySet &Plugin::descriptor() const { return loaded_->descriptor->props; }
PropertySet &Plugin::context_descriptor() const { return loaded_->context_descriptor->props; }
PropertySet &Plugin::host_properties() const { return *PropertySet::from(process_host().host); }
OfxHost *Plugin::ofx_host() const { return &process_host(); }

bool Plugin::supports_opencl() const {
  const PropertySet &props = loaded_->context_descriptor->props;
  if (!props.has(kOfxImageEffectPropOpenCLRenderSupported)) return false;
  if (props.type(kOfxImageEffectPropOpenCLRenderSupported) == PropType::Int)
    return props.get_int(kOfxImageEffectPropOpenCLRenderSupported) != 0;
  const std::string value = props.get_string(kOfxImageEffectPropOpenCLRenderSupported);
  return value == "true" || value == "needed";
}

OpenCLDevice &Plugin::opencl() const {
  std::call_once(loaded_->opencl_once, [this] { loaded_->opencl = std::make_unique<OpenCLDevice>(); });
  return *loaded_->opencl;
}

std::unique_ptr<Instance> Plugin::create_instance(InstanceSettings settings) const {
  const Effect &source = *loaded_->context_descriptor;
  auto effect = std::make_unique<Effect>();
  effect->kind = EffectKind::Instance;
  effect->plugin = loaded_.get();
  effect->params.owner = effect.get();
  effect->props.copy_from(source.props);
  define_effect_instance(effect->props, settings);
  for (const auto &described : source.params.params) {
    auto param = std::make_unique<Param>();
    param->name = described->name;
    param->kind = described->kind;
    param->owner = &effect->params;
    param->props.copy_from(described->props);
    param->value = default_value(*param);
    effect->params.params.push_back(std::move(param));
  }
  for (const auto &described : source.clips) {
    auto clip = std::make_unique<Clip>();
    clip->name = described->name;
    clip->owner = effect.get();
    clip->props.copy_from(described->props);
    define_clip_instance(clip->props);
    effect->clips.push_back(std::move(clip));
  }
  effect->creating = true;
  loaded_->run_checked(kOfxActionCreateInstance, effect->handle(), nullptr, nullptr);
  effect->creating = false;
  return std::unique_ptr<Instance>(new Instance(loaded_, std::move(effect)));
}

// ---------------------------------------------------------------- Instance

Instance::Instance(std::shared_ptr<LoadedPlugin> loaded, std::unique_ptr<Effect> effect)
    : loaded_(std::move(loaded)), effect_(std::move(effect)) {}

Instance::~Instance() {
  const OfxStatus status = loaded_->run(kOfxActionDestroyInstance, effect_->handle(), nullptr, nullptr);
  if (!succeeded(status))
    std::cerr << "ofxhost: " << kOfxActionDestroyInstance << " failed with " << status_name(status) << "\n";
}

OfxImageEffectHandle Instance::handle() const { return effect_->handle(); }
PropertySet &Instance::properties() const { return effect_->props; }

std::vector<std::string> Instance::param_names() const {
  std::vector<std::string> names;
  for (const auto &param : effect_->params.params) names.push_back(param->name);
  return names;
}

namespace {

Param &find_param(const Effect &effect, const std::string &name) {
  Param *param = effect.params.find(name);
  if (param == nullptr) throw HostError("unknown parameter \"" + name + "\"");
  return *param;
}

} // namespace

ParamInfo Instance::param(const std::string &name) const {
  const Param &param = find_param(*effect_, name);
  const PropertySet &p = param.props;
  ParamInfo info;
  info.name = param.name;
  info.type = param.kind->type;
  info.label = p.get_string(kOfxPropLabel);
  info.parent = p.get_string(kOfxParamPropParent);
  info.value = param.current();
  info.secret = p.get_int(kOfxParamPropSecret) != 0;
  info.enabled = p.get_int(kOfxParamPropEnabled) != 0;
  if (param.kind->kind != ValueKind::None) info.default_value = default_value(param);
  if (p.has(kOfxParamPropChoiceOption)) info.options = p.get_strings(kOfxParamPropChoiceOption);
  if (p.has(kOfxParamPropMin)) {
    const bool ints = p.type(kOfxParamPropMin) == PropType::Int;
    for (const char *bound : {kOfxParamPropMin, kOfxParamPropMax}) {
      std::vector<double> values;
      if (ints) {
        for (int v : p.get_ints(bound)) values.push_back(v);
      } else {
        values = p.get_doubles(bound);
      }
      (bound == std::string(kOfxParamPropMin) ? info.min : info.max) = values;
    }
  }
  return info;
}

ParamValue Instance::value(const std::string &name) const { return find_param(*effect_, name).current(); }

namespace {

// Runs one user action (an edit, a button press, an overlay event) on the instance's edit lock,
// then reports the first failure its nested plug-in edits left behind: a loop past the depth
// cap or a failed instance-changed call.
OfxStatus run_user_action(Effect &effect, const std::function<OfxStatus()> &action) {
  std::lock_guard lock(effect.edit_mutex);
  effect.pending_error.clear();
  const OfxStatus status = action();
  if (!effect.pending_error.empty()) {
    const std::string error = std::move(effect.pending_error);
    effect.pending_error.clear();
    throw HostError(error);
  }
  return status;
}

} // namespace

void Instance::user_edit(const std::string &name, const ParamValue &value) {
  run_user_action(*effect_, [&] {
    Param &param = find_param(*effect_, name);
    ParamValue fitted = value;
    const std::string error = fit_value(param, fitted, false);
    if (!error.empty()) throw HostError(error);
    {
      std::lock_guard value_lock(param.value_mutex);
      param.value = std::move(fitted);
    }
    return effect_->deliver_change(name, kOfxChangeUserEdited);
  });
}

void Instance::user_press(const std::string &name) {
  run_user_action(*effect_, [&] {
    const Param &param = find_param(*effect_, name);
    if (std::string(param.kind->type) != kOfxParamTypePushButton)
      throw HostError("parameter \"" + name + "\" is not a push button");
    return effect_->deliver_change(name, kOfxChangeUserEdited);
  });
}

std::vector<ChangeRecord> Instance::changes() const {
  std::lock_guard lock(effect_->changes_mutex);
  return effect_->changes;
}

void Instance::clear_changes() {
  std::lock_guard lock(effect_->changes_mutex);
  effect_->changes.clear();
}

int Instance::unreleased_images() const { return effect_->unreleased_images.load(); }

OfxStatus Instance::render(const RenderRequest &request) {
  check_view(request.output, request.opencl, "output");
  if (request.source) check_view(*request.source, request.opencl, "source");
  const Plugin plugin(loaded_);
  if (request.opencl && !plugin.supports_opencl()) throw HostError("the plug-in does not render with OpenCL");

  // Serialise renders as far as the plug-in's thread safety asks.
  const std::string safety = effect_->props.get_string(kOfxImageEffectPluginRenderThreadSafety);
  std::unique_lock<std::mutex> serial;
  if (safety == kOfxImageEffectRenderUnsafe) serial = std::unique_lock(loaded_->unsafe_render_mutex);
  if (safety == kOfxImageEffectRenderInstanceSafe) serial = std::unique_lock(effect_->render_mutex);

  if (Clip *source = effect_->find_clip(kOfxImageEffectSimpleSourceClipName))
    describe_clip_state(*source, request.source ? &*request.source : nullptr);
  if (Clip *output = effect_->find_clip(kOfxImageEffectOutputClipName)) describe_clip_state(*output, &request.output);

  RenderFrame frame;
  frame.effect = effect_.get();
  frame.time = request.time;
  frame.source = request.source ? &*request.source : nullptr;
  frame.output = &request.output;
  frame.opencl = request.opencl;
  frame.id = next_frame_id.fetch_add(1);
  const OfxRectI window = request.window.value_or(OfxRectI{0, 0, request.output.width, request.output.height});

  // Every render is bracketed by begin and end sequence render over its single frame.
  void *queue = request.opencl ? static_cast<void *>(plugin.opencl().queue()) : nullptr;
  PropertySet sequence;
  sequence.define_double(kOfxImageEffectPropFrameRange, {request.time, request.time});
  sequence.define_double(kOfxImageEffectPropFrameStep, {1.0});
  sequence.define_int(kOfxPropIsInteractive, {0});
  define_render_args(sequence, request.opencl, queue);

  PropertySet in;
  in.define_double(kOfxPropTime, {request.time});
  in.define_string(kOfxImageEffectPropFieldToRender, {kOfxImageFieldNone});
  in.define_int(kOfxImageEffectPropRenderWindow, {window.x1, window.y1, window.x2, window.y2});
  in.define_int(kOfxImageEffectPropRenderQualityDraft, {0});
  define_render_args(in, request.opencl, queue);

  OfxStatus status = loaded_->run(kOfxImageEffectActionBeginSequenceRender, effect_->handle(), &sequence, nullptr);
  if (!succeeded(status)) return status;
  {
    FrameScope scope(&frame);
    status = loaded_->run(kOfxImageEffectActionRender, effect_->handle(), &in, nullptr);
  }
  const OfxStatus end = loaded_->run(kOfxImageEffectActionEndSequenceRender, effect_->handle(), &sequence, nullptr);
  if (status == kOfxStatOK && !succeeded(end)) status = end;
  if (const int left = release_frame_images(frame.id); left > 0)
    std::cerr << "ofxhost: the render left " << left << " image(s) unreleased\n";
  return status;
}

OfxStatus Instance::render_image(const Image &source, Image &output, RenderPlace place, double time) {
  if (output.width != source.width || output.height != source.height)
    output = Image(source.width, source.height);
  RenderRequest request;
  request.time = time;
  if (place == RenderPlace::HostMemory) {
    // The plug-in only reads the source; the view's pointer is not const by the API's design.
    request.source = const_cast<Image &>(source).view();
    request.output = output.view();
    return render(request);
  }
  const OpenCLDevice &device = Plugin(loaded_).opencl();
  const ClBuffer source_buffer = device.make_buffer(source.byte_size());
  const ClBuffer output_buffer = device.make_buffer(output.byte_size());
  device.upload(source_buffer, source.rgba.data(), source.byte_size());
  const auto row_bytes = static_cast<std::ptrdiff_t>(source.row_bytes());
  request.source = ImageView{source_buffer.get(), source.width, source.height, row_bytes};
  request.output = ImageView{output_buffer.get(), output.width, output.height, row_bytes};
  request.opencl = true;
  const OfxStatus status = render(request);
  device.finish();
  if (status == kOfxStatOK) device.download(output_buffer, output.rgba.data(), output.byte_size());
  return status;
}

std::unique_ptr<Overlay> Instance::create_overlay() {
  return std::unique_ptr<Overlay>(new Overlay(loaded_, *effect_));
}

// ---------------------------------------------------------------- Overlay

Overlay::Overlay(std::shared_ptr<LoadedPlugin> loaded, Effect &effect) : loaded_(std::move(loaded)), effect_(effect) {
  PropertySet &described = loaded_->context_descriptor->props;
  entry_ = reinterpret_cast<OfxPluginEntryPoint *>(described.get_pointer(kOfxImageEffectPluginPropOverlayInteractV1));
  if (entry_ == nullptr) throw HostError("the plug-in has no overlay interact");
  {
    std::lock_guard lock(loaded_->overlay_mutex);
    if (!loaded_->overlay_descriptor) {
      auto descriptor = std::make_unique<Interact>();
      descriptor->effect = loaded_->context_descriptor.get();
      define_interact(descriptor->props, *descriptor->effect);
      const OfxStatus status = entry_(kOfxActionDescribe, descriptor->handle(), nullptr, nullptr);
      if (!succeeded(status)) throw HostError("describing the overlay failed with " + status_name(status));
      loaded_->overlay_descriptor = std::move(descriptor);
    }
  }
  interact_ = std::make_unique<Interact>();
  interact_->effect = &effect_;
  interact_->props.copy_from(loaded_->overlay_descriptor->props);
  interact_->props.set(kOfxPropEffectInstance, 0, static_cast<void *>(effect_.handle()));
  const OfxStatus status = entry_(kOfxActionCreateInstance, interact_->handle(), nullptr, nullptr);
  if (!succeeded(status)) throw HostError("creating the overlay failed with " + status_name(status));
}

Overlay::~Overlay() {
  const OfxStatus status = entry_(kOfxActionDestroyInstance, interact_->handle(), nullptr, nullptr);
  if (!succeeded(status)) std::cerr << "ofxhost: destroying the overlay failed with " << status_name(status) << "\n";
}

PropertySet &Overlay::properties() const { return interact_->props; }
int Overlay::redraw_requests() const { return interact_->redraws.load(); }

OfxStatus Overlay::run(const char *action, const OverlayArgs &args, const PropertySet *extra) {
  PropertySet in;
  if (extra != nullptr) in.copy_from(*extra);
  in.define_pointer(kOfxPropEffectInstance, effect_.handle());
  in.define_double(kOfxInteractPropPixelScale, {args.pixel_scale[0], args.pixel_scale[1]});
  in.define_double(kOfxInteractPropBackgroundColour, {args.background[0], args.background[1], args.background[2]});
  in.define_double(kOfxPropTime, {args.time});
  in.define_double(kOfxImageEffectPropRenderScale, {1.0, 1.0});
  return run_user_action(effect_, [&] { return entry_(action, interact_->handle(), in.handle(), nullptr); });
}

namespace {
PropertySet pen_args(double x, double y, double pressure) {
  PropertySet pen;
  pen.define_double(kOfxInteractPropPenPosition, {x, y});
  pen.define_int(kOfxInteractPropPenViewportPosition, {static_cast<int>(x), static_cast<int>(y)});
  pen.define_double(kOfxInteractPropPenPressure, {pressure});
  return pen;
}
PropertySet key_args(int key_sym, const std::string &text) {
  PropertySet key;
  key.define_int(kOfxPropKeySym, {key_sym});
  key.define_string(kOfxPropKeyString, {text});
  return key;
}
} // namespace

OfxStatus Overlay::draw(const OverlayArgs &args) { return run(kOfxInteractActionDraw, args, nullptr); }
OfxStatus Overlay::pen_down(double x, double y, double pressure, const OverlayArgs &args) {
  const PropertySet pen = pen_args(x, y, pressure);
  return run(kOfxInteractActionPenDown, args, &pen);
}
OfxStatus Overlay::pen_motion(double x, double y, double pressure, const OverlayArgs &args) {
  const PropertySet pen = pen_args(x, y, pressure);
  return run(kOfxInteractActionPenMotion, args, &pen);
}
OfxStatus Overlay::pen_up(double x, double y, double pressure, const OverlayArgs &args) {
  const PropertySet pen = pen_args(x, y, pressure);
  return run(kOfxInteractActionPenUp, args, &pen);
}
OfxStatus Overlay::gain_focus(const OverlayArgs &args) { return run(kOfxInteractActionGainFocus, args, nullptr); }
OfxStatus Overlay::lose_focus(const OverlayArgs &args) { return run(kOfxInteractActionLoseFocus, args, nullptr); }
OfxStatus Overlay::key_down(int key_sym, const std::string &text, const OverlayArgs &args) {
  const PropertySet key = key_args(key_sym, text);
  return run(kOfxInteractActionKeyDown, args, &key);
}
OfxStatus Overlay::key_up(int key_sym, const std::string &text, const OverlayArgs &args) {
  const PropertySet key = key_args(key_sym, text);
  return run(kOfxInteractActionKeyUp, args, &key);
}
OfxStatus Overlay::key_repeat(int key_sym, const std::string &text, const OverlayArgs &args) {
  const PropertySet key = key_args(key_sym, text);
  return run(kOfxInteractActionKeyRepeat, args, &key);
}

} // namespace ofxhost
