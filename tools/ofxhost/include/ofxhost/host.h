// The headless OpenFX host: loads a plug-in bundle, describes it in the filter context, makes
// instances, edits their parameters, renders images and drives overlay interacts, all through
// the plug-in's C entry points.
#pragma once

#include <array>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <ofxImageEffect.h>
#include <ofxhost/errors.h>
#include <ofxhost/image.h>
#include <ofxhost/property_set.h>

namespace ofxhost {

struct LoadedPlugin;
struct Effect;
struct Interact;
class OpenCLDevice;

// Which host the plug-in meets. Properties outside the profile do not exist: setting or reading
// them answers kOfxStatErrUnknown.
enum class HostProfile {
    // OpenFX 1.5 with OpenCL rendering: the GPU-render properties of every backend are defined.
    Current,
    // An OpenFX 1.4 host: no OpenCL, CUDA or Metal render properties (OpenGL ones stay), renders
    // in host memory only.
    OpenFX14,
};

struct HostSettings {
    // How deeply instance-changed calls may nest (a user edit counts as level 1) before the host
    // refuses the next plug-in edit and reports the loop.
    int max_change_depth = 16;
    HostProfile profile = HostProfile::Current;
};

// A parameter value: integers (integer, boolean, choice and integer tuples), doubles (double,
// colour and double tuples) or text (string, custom). Groups, pages and buttons hold none.
using ParamValue = std::variant<std::vector<int>, std::vector<double>, std::string>;

// What the host stores of one parameter instance.
struct ParamInfo {
    std::string name;
    std::string type;
    std::string label;
    std::string parent;
    ParamValue value;
    ParamValue default_value;
    std::vector<double> min, max;      // numeric parameters
    std::vector<std::string> options;  // choice parameters
    bool secret = false;
    bool enabled = true;
};

// One instance-changed call the host delivered.
struct ChangeRecord {
    std::string name;
    std::string reason;
    int depth = 1;
};

struct RenderRequest {
    double time = 0;
    std::optional<ImageView> source;  // nullopt: the "Source" clip is not connected
    ImageView output;
    std::optional<OfxRectI> window;  // default: the whole output
    bool opencl = false;             // the views hold cl_mem buffers of the host's OpenCL device
                                     // (see Plugin::enable_opencl)
};

enum class RenderPlace { HostMemory, OpenCL };

// A message a plug-in posted through the message suite (also printed to standard error).
struct HostMessage {
    const void* handle = nullptr;  // the effect instance or descriptor it concerns, or null
    std::string type;              // kOfxMessageError, ...
    std::string id;
    std::string text;
    bool persistent = false;
};
// Every message posted so far in this process, oldest first.
std::vector<HostMessage> messages();
// How many error or fatal messages were posted since the process began or clear_messages, counting
// persistent ones the plug-in has cleared since.
std::size_t error_messages_posted();
void clear_messages();

struct InstanceSettings {
    int project_width = 1920;
    int project_height = 1080;
};

// Arguments of the overlay actions.
struct OverlayArgs {
    double time = 0;
    std::array<double, 2> pixel_scale{1, 1};
    std::array<double, 3> background{0, 0, 0};
};

class Instance;

// The two functions a plug-in binary exports.
struct PluginEntryPoints {
    int (*count)() = nullptr;              // OfxGetNumberOfPlugins
    OfxPlugin* (*get)(int nth) = nullptr;  // OfxGetPlugin
};

// A loaded and described plug-in. Instances keep the binary loaded until they are gone.
class Plugin {
public:
    // bundle: the "NAME.ofx.bundle" folder; the binary is Contents/Linux-x86-64/NAME.ofx.
    // identifier: which plug-in of the binary (default: the first image effect). Runs load,
    // describe and describe-in-context (filter); throws HostError on any failure. A binary is
    // loaded under one host profile at a time, as a real host would give it only one host.
    static Plugin load(const std::filesystem::path& bundle, const std::string& identifier = {},
                       HostSettings settings = {});

    // The same for a plug-in linked into the calling program (the support library's tests):
    // its entry points stand in for a bundle's binary.
    static Plugin load_linked(PluginEntryPoints entry_points, const std::string& identifier = {},
                              HostSettings settings = {});

    // The bundle of the image effect with this identifier in the folders listed in OFX_PLUGIN_PATH
    // (separated by ':', searched with their sub-folders). Throws HostError when none holds it.
    static std::filesystem::path find_bundle(const std::string& identifier);

    std::string identifier() const;
    unsigned version_major() const;
    unsigned version_minor() const;
    // The effect descriptor after describe, and the filter-context descriptor.
    PropertySet& descriptor() const;
    PropertySet& context_descriptor() const;
    // A parameter or clip as the filter-context describe left it; throws HostError for an
    // unknown name.
    PropertySet& param_descriptor(const std::string& name) const;
    PropertySet& clip_descriptor(const std::string& name) const;
    // The properties of the host of the plug-in's profile.
    PropertySet& host_properties() const;
    HostProfile profile() const;
    // The host structure handed to the plug-in (its fetchSuite serves the host's suites).
    OfxHost* ofx_host() const;
    bool supports_opencl() const;

    std::unique_ptr<Instance> create_instance(InstanceSettings settings = {}) const;
    // Enables renders through cl_mem buffers: makes the host's OpenCL device, context and queue
    // on the calling thread (once; later calls do nothing). Call it on the thread that sets up
    // the renders, before any render thread starts: some drivers (PoCL under the
    // AddressSanitizer) abort when they first start on a short-lived thread. Throws HostError
    // when no OpenCL device exists.
    void enable_opencl() const;
    // The host's OpenCL device; throws HostError unless enable_opencl has run.
    OpenCLDevice& opencl() const;

private:
    friend class Instance;
    explicit Plugin(std::shared_ptr<LoadedPlugin> loaded) : loaded_(std::move(loaded)) {}
    // Gives the binary (identified by library) its host, loads it once and describes the plug-in.
    static Plugin start(OfxPlugin* plugin, void* library, const std::filesystem::path& bundle,
                        const std::string& where, HostSettings settings);
    std::shared_ptr<LoadedPlugin> loaded_;
};

class Overlay;

// An effect instance in the filter context. Values the plug-in sets through the parameter suite
// are clamped into numeric ranges (a choice outside its options is refused with
// kOfxStatErrValue) and come back to it as nested instance-changed calls with reason
// "OfxChangePluginEdited", except while the create-instance action runs, when the plug-in's own
// instance does not exist yet. Renders may run on several threads at once, as far as the
// plug-in's render thread safety allows; edits run one at a time.
class Instance {
public:
    ~Instance();  // runs the destroy action
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    OfxImageEffectHandle handle() const;
    PropertySet& properties() const;

    std::vector<std::string> param_names() const;
    ParamInfo param(const std::string& name) const;  // throws HostError for an unknown name
    // The property sets of a parameter or clip instance; throw HostError for an unknown name.
    PropertySet& param_properties(const std::string& name) const;
    PropertySet& clip_properties(const std::string& name) const;
    ParamValue value(const std::string& name) const;

    // A user edit: stores the value (range-checked) and runs the instance-changed action with
    // reason "OfxChangeUserEdited"; plug-in edits made in reply come back nested with
    // "OfxChangePluginEdited". Throws HostError for a bad value, a failed action or a loop that
    // passes the depth cap.
    void user_edit(const std::string& name, const ParamValue& value);
    // The same with the value written as text: numbers separated by commas, "true"/"false" for
    // booleans, an option index or label for choices, the text itself for string and custom
    // parameters. Returns false when the plug-in did not keep such a text as given: after its answer
    // to the edit the parameter holds another text (one it refused and wrote again, say).
    bool user_edit_text(const std::string& name, const std::string& text);
    // Presses a push button (an instance-changed call without a value).
    void user_press(const std::string& name);
    // Every instance-changed call delivered so far, oldest first.
    std::vector<ChangeRecord> changes() const;
    void clear_changes();

    // Runs the render action on the views given; returns the plug-in's status.
    OfxStatus render(const RenderRequest& request);
    // Renders a whole image: in host memory, or through cl_mem buffers on the host's device
    // (which needs Plugin::enable_opencl first).
    OfxStatus render_image(const Image& source, Image& output, RenderPlace place, double time = 0);
    // Images fetched during renders and never released (the host frees them after the render).
    int unreleased_images() const;

    // Makes an instance of the plug-in's overlay interact; throws HostError when it has none.
    std::unique_ptr<Overlay> create_overlay();

private:
    friend class Plugin;
    Instance(std::shared_ptr<LoadedPlugin> loaded, std::unique_ptr<Effect> effect);
    std::shared_ptr<LoadedPlugin> loaded_;
    std::unique_ptr<Effect> effect_;
};

// An overlay interact instance on one effect instance; must not outlive it. Its actions run as
// user actions: plug-in edits made in them come back as nested instance-changed calls, and a
// loop past the depth cap throws HostError.
class Overlay {
public:
    ~Overlay();  // runs the destroy action
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;

    OfxStatus draw(const OverlayArgs& args = {});
    // Whether a parameter the overlay is slaved to (kOfxInteractPropSlaveToParam) changed since
    // its last draw, so that a viewer would draw it again. Changes cleared with clear_changes
    // after that draw count from the clear.
    bool needs_redraw() const;
    OfxStatus pen_down(double x, double y, double pressure = 1, const OverlayArgs& args = {});
    OfxStatus pen_motion(double x, double y, double pressure = 1, const OverlayArgs& args = {});
    OfxStatus pen_up(double x, double y, double pressure = 0, const OverlayArgs& args = {});
    OfxStatus gain_focus(const OverlayArgs& args = {});
    OfxStatus lose_focus(const OverlayArgs& args = {});
    OfxStatus key_down(int key_sym, const std::string& text, const OverlayArgs& args = {});
    OfxStatus key_up(int key_sym, const std::string& text, const OverlayArgs& args = {});
    OfxStatus key_repeat(int key_sym, const std::string& text, const OverlayArgs& args = {});

    PropertySet& properties() const;
    OfxInteractHandle handle() const;
    // Redraw requests (interactRedraw) made by the plug-in so far.
    int redraw_requests() const;

private:
    friend class Instance;
    Overlay(std::shared_ptr<LoadedPlugin> loaded, Effect& effect);
    OfxStatus run(const char* action, const OverlayArgs& args, const PropertySet* extra);
    std::shared_ptr<LoadedPlugin> loaded_;
    Effect& effect_;
    OfxPluginEntryPoint* entry_ = nullptr;
    std::unique_ptr<Interact> interact_;
    std::size_t changes_at_draw_ = 0;  // the effect's instance-changed calls at the last draw
};

}  // namespace ofxhost
