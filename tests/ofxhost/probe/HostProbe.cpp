// HostProbe: a small filter plug-in written against the C API only, with which the host tests
// watch what the host does. It records every action it sees; the tests read the record through
// the exported host_probe_count / host_probe_reset.
//
// Parameters: Gain (double 0..10, default 1), Count (int, default 3), Enabled (boolean, on),
// Mode (choice Plain|Invert, default Invert), Tint (RGB), Label (string), Chain (int: a user
// edit sets Echo to twice its value), Echo (int: a plug-in edit sets Echo2 to its value + 1),
// Echo2 (int), Loop (int: every change sets Loop again, for ever), Press (push button: resets
// the Mode options to A|B|C, hides Gain and disables Count), Leak (boolean: the render keeps
// its source image), Many (choice of 5,000 options, appended one by one as a long camera list's
// are).
// Render: Output = Gain * (Mode == Invert ? 1 - Source : Source) on RGB, alpha copied; with
// OpenCL the same through the host's queue and cl_mem buffers. The render also reads Label at its
// start and holds the host's pointer to the end, noting "render:label_changed" when the text
// behind it changed meanwhile.
#define CL_TARGET_OPENCL_VERSION 120
#include <CL/cl.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <ofxImageEffect.h>
#include <ofxGPURender.h>
#include <ofxMessage.h>

OfxStatus overlay_main(const char* action, const void* handle, OfxPropertySetHandle in,
                       OfxPropertySetHandle out);

namespace {

OfxHost* host = nullptr;
const OfxPropertySuiteV1* props = nullptr;
const OfxImageEffectSuiteV1* effects = nullptr;
const OfxParameterSuiteV1* params = nullptr;
const OfxMessageSuiteV2* messages = nullptr;
const OfxMultiThreadSuiteV1* threads = nullptr;
const OfxMemorySuiteV1* memory = nullptr;
const OfxInteractSuiteV1* interacts = nullptr;

std::mutex record_mutex;
std::map<std::string, int> record;

void note(const std::string& event)
{
    std::lock_guard lock(record_mutex);
    ++record[event];
}

OfxParamHandle param(OfxImageEffectHandle effect, const char* name)
{
    OfxParamSetHandle set = nullptr;
    effects->getParamSet(effect, &set);
    OfxParamHandle handle = nullptr;
    params->paramGetHandle(set, name, &handle, nullptr);
    return handle;
}

OfxPropertySetHandle param_props(OfxImageEffectHandle effect, const char* name)
{
    OfxPropertySetHandle p = nullptr;
    params->paramGetPropertySet(param(effect, name), &p);
    return p;
}

OfxPropertySetHandle define(OfxParamSetHandle set, const char* type, const char* name)
{
    OfxPropertySetHandle p = nullptr;
    params->paramDefine(set, type, name, &p);
    props->propSetString(p, kOfxPropLabel, 0, name);
    return p;
}

// The handle the describe action was given, which instances name as their plug-in handle.
OfxImageEffectHandle described_effect = nullptr;

OfxStatus describe(OfxImageEffectHandle effect)
{
    described_effect = effect;
    OfxPropertySetHandle p = nullptr;
    effects->getPropertySet(effect, &p);
    props->propSetString(p, kOfxPropLabel, 0, "Host Probe");
    props->propSetString(p, kOfxImageEffectPluginPropGrouping, 0, "Tests");
    props->propSetString(p, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
    props->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
    props->propSetString(p, kOfxImageEffectPluginRenderThreadSafety, 0, kOfxImageEffectRenderFullySafe);
    props->propSetString(p, kOfxImageEffectPropOpenCLRenderSupported, 0, "true");
    props->propSetPointer(p, kOfxImageEffectPluginPropOverlayInteractV1, 0,
                          reinterpret_cast<void*>(&overlay_main));
    char* file = nullptr;
    if (props->propGetString(p, kOfxPluginPropFilePath, 0, &file) == kOfxStatOK && file != nullptr &&
        *file != '\0')
        note("file_path_set");
    return kOfxStatOK;
}

OfxStatus describe_in_context(OfxImageEffectHandle effect, OfxPropertySetHandle in)
{
    char* context = nullptr;
    props->propGetString(in, kOfxImageEffectPropContext, 0, &context);
    note(std::string("describe_in_context:") + context);
    OfxPropertySetHandle clip = nullptr;
    effects->clipDefine(effect, kOfxImageEffectSimpleSourceClipName, &clip);
    props->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
    effects->clipDefine(effect, kOfxImageEffectOutputClipName, &clip);
    props->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);

    OfxParamSetHandle set = nullptr;
    effects->getParamSet(effect, &set);
    OfxPropertySetHandle p = define(set, kOfxParamTypeDouble, "Gain");
    props->propSetDouble(p, kOfxParamPropDefault, 0, 1.0);
    props->propSetDouble(p, kOfxParamPropMin, 0, 0.0);
    props->propSetDouble(p, kOfxParamPropMax, 0, 10.0);
    p = define(set, kOfxParamTypeInteger, "Count");
    props->propSetInt(p, kOfxParamPropDefault, 0, 3);
    p = define(set, kOfxParamTypeBoolean, "Enabled");
    props->propSetInt(p, kOfxParamPropDefault, 0, 1);
    props->propSetInt(p, kOfxParamPropAnimates, 0, 1);  // more than this host does for booleans
    p = define(set, kOfxParamTypeChoice, "Mode");
    props->propSetString(p, kOfxParamPropChoiceOption, 0, "Plain");
    props->propSetString(p, kOfxParamPropChoiceOption, 1, "Invert");
    props->propSetInt(p, kOfxParamPropDefault, 0, 1);
    p = define(set, kOfxParamTypeChoice, "Many");
    for (int i = 0; i < 5000; ++i) {
        int count = 0;
        props->propGetDimension(p, kOfxParamPropChoiceOption, &count);
        if (props->propSetString(p, kOfxParamPropChoiceOption, count, std::to_string(i).c_str()) !=
            kOfxStatOK)
            return kOfxStatFailed;
    }
    p = define(set, kOfxParamTypeRGB, "Tint");
    const double white[3] = {1, 1, 1};
    props->propSetDoubleN(p, kOfxParamPropDefault, 3, white);
    p = define(set, kOfxParamTypeString, "Label");
    props->propSetString(p, kOfxParamPropDefault, 0, "probe");
    // Spatial parameters whose defaults are normalised: a position and a height.
    p = define(set, kOfxParamTypeDouble2D, "Corner");
    props->propSetString(p, kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeXYAbsolute);
    props->propSetString(p, kOfxParamPropDefaultCoordinateSystem, 0, kOfxParamCoordinatesNormalised);
    const double corner[2] = {0.4, 0.6};
    props->propSetDoubleN(p, kOfxParamPropDefault, 2, corner);
    p = define(set, kOfxParamTypeDouble, "Height");
    props->propSetString(p, kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeY);
    props->propSetString(p, kOfxParamPropDefaultCoordinateSystem, 0, kOfxParamCoordinatesNormalised);
    props->propSetDouble(p, kOfxParamPropDefault, 0, 0.25);
    for (const char* name : {"Chain", "Echo", "Echo2", "Loop"}) define(set, kOfxParamTypeInteger, name);
    define(set, kOfxParamTypePushButton, "Press");
    define(set, kOfxParamTypeBoolean, "Leak");
    // A second definition of a name is refused.
    OfxPropertySetHandle again = nullptr;
    if (params->paramDefine(set, kOfxParamTypeDouble, "Gain", &again) == kOfxStatErrExists)
        note("duplicate_refused");
    return kOfxStatOK;
}

OfxStatus instance_changed(OfxImageEffectHandle effect, OfxPropertySetHandle in)
{
    char *type = nullptr, *name = nullptr, *reason = nullptr;
    props->propGetString(in, kOfxPropType, 0, &type);
    props->propGetString(in, kOfxPropName, 0, &name);
    props->propGetString(in, kOfxPropChangeReason, 0, &reason);
    note(std::string("changed:") + name + ":" + reason);
    const std::string changed = name;
    int value = 0;
    if (changed == "Chain") {
        params->paramGetValue(param(effect, "Chain"), &value);
        if (std::string(reason) == kOfxChangeUserEdited)
            params->paramSetValue(param(effect, "Echo"), 2 * value);
    } else if (changed == "Echo") {
        params->paramGetValue(param(effect, "Echo"), &value);
        params->paramSetValue(param(effect, "Echo2"), value + 1);
    } else if (changed == "Loop") {
        params->paramGetValue(param(effect, "Loop"), &value);
        if (params->paramSetValue(param(effect, "Loop"), value + 1) != kOfxStatOK) note("loop_refused");
    } else if (changed == "Label" && std::string(reason) == kOfxChangeUserEdited) {
        // A label the probe does not keep is written over, as an effect writes a text it refused;
        // another is answered with an error message.
        char* text = nullptr;
        params->paramGetValue(param(effect, "Label"), &text);
        const std::string label = text != nullptr ? text : "";
        if (label == "not kept") params->paramSetValue(param(effect, "Label"), "probe");
        if (label == "post an error")
            messages->message(effect, kOfxMessageError, "label", "the label is an error");
    } else if (changed == "Press") {
        OfxPropertySetHandle mode = param_props(effect, "Mode");
        props->propReset(mode, kOfxParamPropChoiceOption);
        const char* options[] = {"A", "B", "C"};
        props->propSetStringN(mode, kOfxParamPropChoiceOption, 3, options);
        props->propSetInt(param_props(effect, "Gain"), kOfxParamPropSecret, 0, 1);
        props->propSetInt(param_props(effect, "Count"), kOfxParamPropEnabled, 0, 0);
        messages->message(effect, kOfxMessageMessage, "press", "pressed %d time(s)", 1);
        if (messages->message(effect, "OfxMessageShout", "press", "refused") == kOfxStatErrValue)
            note("unknown_message_type_refused");
        if (messages->message(param(effect, "Gain"), kOfxMessageError, "press", "refused") ==
            kOfxStatErrBadHandle)
            note("message_on_a_parameter_refused");
        // Images exist only within renders.
        OfxImageClipHandle source = nullptr;
        OfxPropertySetHandle image = nullptr;
        effects->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &source, nullptr);
        if (effects->clipGetImage(source, 0, nullptr, &image) == kOfxStatFailed)
            note("image_outside_render_refused");
    }
    return kOfxStatOK;
}

struct Images {
    OfxPropertySetHandle source = nullptr, output = nullptr;
    ~Images()
    {
        if (source != nullptr) effects->clipReleaseImage(source);
        if (output != nullptr) effects->clipReleaseImage(output);
    }
};

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle in)
{
    int opencl = 0;
    props->propGetInt(in, kOfxImageEffectPropOpenCLEnabled, 0, &opencl);
    void* queue_pointer = nullptr;
    props->propGetPointer(in, kOfxImageEffectPropOpenCLCommandQueue, 0, &queue_pointer);
    int window[4] = {};
    props->propGetIntN(in, kOfxImageEffectPropRenderWindow, 4, window);

    OfxImageClipHandle source_clip = nullptr, output_clip = nullptr;
    effects->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &source_clip, nullptr);
    effects->clipGetHandle(effect, kOfxImageEffectOutputClipName, &output_clip, nullptr);
    OfxTime time = 0;
    props->propGetDouble(in, kOfxPropTime, 0, &time);
    Images images;
    if (effects->clipGetImage(output_clip, time, nullptr, &images.output) != kOfxStatOK)
        return kOfxStatFailed;
    if (effects->clipGetImage(source_clip, time, nullptr, &images.source) != kOfxStatOK)
        return kOfxStatErrValue;
    for (OfxPropertySetHandle image : {images.source, images.output}) {
        char *depth = nullptr, *components = nullptr;
        props->propGetString(image, kOfxImageEffectPropPixelDepth, 0, &depth);
        props->propGetString(image, kOfxImageEffectPropComponents, 0, &components);
        if (std::strcmp(depth, kOfxBitDepthFloat) != 0 ||
            std::strcmp(components, kOfxImageComponentRGBA) != 0)
            return kOfxStatErrUnsupported;
    }
    void *source_data = nullptr, *output_data = nullptr;
    int bounds[4] = {}, source_row = 0, output_row = 0;
    props->propGetPointer(images.source, kOfxImagePropData, 0, &source_data);
    props->propGetPointer(images.output, kOfxImagePropData, 0, &output_data);
    props->propGetIntN(images.output, kOfxImagePropBounds, 4, bounds);
    props->propGetInt(images.source, kOfxImagePropRowBytes, 0, &source_row);
    props->propGetInt(images.output, kOfxImagePropRowBytes, 0, &output_row);
    const int width = bounds[2] - bounds[0], height = bounds[3] - bounds[1];

    char* label = nullptr;
    params->paramGetValueAtTime(param(effect, "Label"), time, &label);
    const std::string label_at_start = label != nullptr ? label : "";

    double gain = 1;
    int mode = 1;
    params->paramGetValueAtTime(param(effect, "Gain"), time, &gain);
    params->paramGetValueAtTime(param(effect, "Mode"), time, &mode);

    std::vector<float> source(static_cast<size_t>(width) * height * 4), output(source.size());
    auto* queue = static_cast<cl_command_queue>(queue_pointer);
    const size_t bytes = source.size() * sizeof(float);
    if (opencl != 0) {
        if (queue == nullptr) return kOfxStatFailed;
        if (clEnqueueReadBuffer(queue, static_cast<cl_mem>(source_data), CL_TRUE, 0, bytes, source.data(), 0,
                                nullptr, nullptr) != CL_SUCCESS)
            return kOfxStatFailed;
        note("render:opencl");
    } else {
        for (int y = 0; y < height; ++y)
            std::memcpy(&source[static_cast<size_t>(y) * width * 4],
                        static_cast<char*>(source_data) + y * source_row, static_cast<size_t>(width) * 16);
        note("render:host");
    }
    for (size_t i = 0; i < source.size(); i += 4) {
        for (size_t c = 0; c < 3; ++c)
            output[i + c] = static_cast<float>(gain * (mode == 1 ? 1.0 - source[i + c] : source[i + c]));
        output[i + 3] = source[i + 3];
    }
    // A second release of an image is refused; with Leak on, the source is never released.
    int leak = 0;
    params->paramGetValue(param(effect, "Leak"), &leak);
    if (leak != 0) {
        images.source = nullptr;
    } else {
        effects->clipReleaseImage(images.source);
        if (effects->clipReleaseImage(images.source) == kOfxStatErrBadHandle) note("double_release_refused");
        images.source = nullptr;
    }
    if (opencl != 0) {
        if (clEnqueueWriteBuffer(queue, static_cast<cl_mem>(output_data), CL_TRUE, 0, bytes, output.data(), 0,
                                 nullptr, nullptr) != CL_SUCCESS)
            return kOfxStatFailed;
    } else {
        for (int y = 0; y < height; ++y)
            std::memcpy(static_cast<char*>(output_data) + y * output_row,
                        &output[static_cast<size_t>(y) * width * 4], static_cast<size_t>(width) * 16);
    }
    if (label != nullptr && label_at_start != label) note("render:label_changed");
    return kOfxStatOK;
}

OfxStatus plugin_main(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle)
{
    const std::string name = action;
    auto effect = static_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
    if (name == kOfxActionLoad) {
        props = static_cast<const OfxPropertySuiteV1*>(host->fetchSuite(host->host, kOfxPropertySuite, 1));
        effects =
            static_cast<const OfxImageEffectSuiteV1*>(host->fetchSuite(host->host, kOfxImageEffectSuite, 1));
        params = static_cast<const OfxParameterSuiteV1*>(host->fetchSuite(host->host, kOfxParameterSuite, 1));
        messages = static_cast<const OfxMessageSuiteV2*>(host->fetchSuite(host->host, kOfxMessageSuite, 2));
        threads =
            static_cast<const OfxMultiThreadSuiteV1*>(host->fetchSuite(host->host, kOfxMultiThreadSuite, 1));
        memory = static_cast<const OfxMemorySuiteV1*>(host->fetchSuite(host->host, kOfxMemorySuite, 1));
        interacts =
            static_cast<const OfxInteractSuiteV1*>(host->fetchSuite(host->host, kOfxInteractSuite, 1));
        if (!props || !effects || !params || !messages || !threads || !memory || !interacts)
            return kOfxStatErrMissingHostFeature;
        if (host->fetchSuite(host->host, kOfxPropertySuite, 99) == nullptr) note("unknown_version_refused");
        note("load");
        return kOfxStatOK;
    }
    note(name);
    if (name == kOfxActionDescribe) return describe(effect);
    if (name == kOfxImageEffectActionDescribeInContext) return describe_in_context(effect, in);
    if (name == kOfxActionCreateInstance) {
        // Values set while the instance is made come back as no instance-changed call.
        params->paramSetValue(param(effect, "Echo2"), 7);
        OfxPropertySetHandle p = nullptr;
        void* plugin_handle = nullptr;
        effects->getPropertySet(effect, &p);
        if (props->propGetPointer(p, kOfxImageEffectPropPluginHandle, 0, &plugin_handle) == kOfxStatOK &&
            plugin_handle == described_effect)
            note("plugin_handle_is_the_described_effect");
        return kOfxStatOK;
    }
    if (name == kOfxActionInstanceChanged) return instance_changed(effect, in);
    if (name == kOfxImageEffectActionRender) return render(effect, in);
    if (name == kOfxActionDestroyInstance || name == kOfxActionUnload ||
        name == kOfxActionBeginInstanceChanged || name == kOfxActionEndInstanceChanged)
        return kOfxStatOK;
    return kOfxStatReplyDefault;
}

void set_host(OfxHost* h)
{
    host = h;
}

OfxPlugin probe = {kOfxImageEffectPluginApi, 1, "org.palvoro.tests.HostProbe", 1, 2, set_host, plugin_main};

}  // namespace

// The overlay: records its actions; a pen press is a plug-in edit of Count, the key 'L' one of
// Loop.
OfxStatus overlay_main(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle)
{
    const std::string name = action;
    note("overlay:" + name);
    auto interact = static_cast<OfxInteractHandle>(const_cast<void*>(handle));
    if (name == kOfxInteractActionPenDown) {
        double position[2] = {};
        props->propGetDoubleN(in, kOfxInteractPropPenPosition, 2, position);
        void* effect = nullptr;
        props->propGetPointer(in, kOfxPropEffectInstance, 0, &effect);
        params->paramSetValue(param(static_cast<OfxImageEffectHandle>(effect), "Count"),
                              static_cast<int>(position[0]));
        interacts->interactRedraw(interact);
        return kOfxStatOK;
    }
    if (name == kOfxInteractActionKeyDown) {
        int key = 0;
        props->propGetInt(in, kOfxPropKeySym, 0, &key);
        note("overlay:key:" + std::to_string(key));
        if (key == 'L') {
            // Starts the endless Loop chain from an overlay event.
            void* effect = nullptr;
            props->propGetPointer(in, kOfxPropEffectInstance, 0, &effect);
            params->paramSetValue(param(static_cast<OfxImageEffectHandle>(effect), "Loop"), 1);
            return kOfxStatOK;
        }
        return kOfxStatReplyDefault;
    }
    if (name == kOfxActionDescribe) {
        OfxPropertySetHandle p = nullptr;
        interacts->interactGetPropertySet(interact, &p);
        props->propSetInt(p, kOfxInteractPropHasAlpha, 0, 1);
    }
    return kOfxStatOK;
}

extern "C" {
OfxExport int OfxGetNumberOfPlugins(void)
{
    return 1;
}
OfxExport OfxPlugin* OfxGetPlugin(int nth)
{
    return nth == 0 ? &probe : nullptr;
}

// How many times the plug-in recorded the event.
OfxExport int host_probe_count(const char* event)
{
    std::lock_guard lock(record_mutex);
    auto it = record.find(event);
    return it == record.end() ? 0 : it->second;
}

OfxExport void host_probe_reset(void)
{
    std::lock_guard lock(record_mutex);
    record.clear();
}
}
