// TestInvert: a small filter built on our OpenFX support library, used by the end-to-end tests
// of the library and the headless host. It blends each selected colour channel towards its
// inverse, renders in host memory or with OpenCL on the host's queue, keeps a preset choice and
// the amount in step from changedParam, and carries an overlay that edits the amount.
#include <algorithm>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>

#ifndef CL_TARGET_OPENCL_VERSION
// Picks the OpenCL 1.2 API level from the headers unless the build already sets one.
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

#include <ofxsImageEffect.h>
#include <ofxsInteract.h>

namespace {

// Identifier the factory registers with the host, together with version 1.0.
constexpr const char* kPluginId = "com.brellix.test:TestInvert";

namespace names {
// These names link each descriptor made in describeInContext to the fetch by the same name in the
// instance and overlay, so both sides must use the same constant.
constexpr const char* kAmount = "Amount";
constexpr const char* kGain = "Gain";
constexpr const char* kChannelMask = "Channel Mask";
constexpr const char* kInvertAlpha = "Invert Alpha";
constexpr const char* kLockGain = "Lock Gain";
constexpr const char* kShowAdvanced = "Show Advanced";
constexpr const char* kPreset = "Preset";
constexpr const char* kMode = "Mode";
constexpr const char* kLabel = "Label";
constexpr const char* kReset = "Reset";
constexpr const char* kAdvanced = "Advanced";
constexpr const char* kPage = "Controls";
}  // namespace names

// "Preset" options and the amount each stands for ("Custom" stands for none).
constexpr const char* kPresetOptions[] = {"Custom", "Half", "Full"};
// Indexed by the "Preset" choice value. changedParam only reads indices above zero, so the -1 for
// "Custom" is never written into the amount.
constexpr double kPresetAmounts[] = {-1.0, 0.5, 1.0};
// Index of "Full". It is the preset's default and the value the Reset button sets.
constexpr int kPresetFull = 2;

// "Mode" gets its options on each instance (reset, then appended), not in the descriptor.
constexpr const char* kModeOptions[] = {"Invert", "Pass Through"};
// Index of "Pass Through" in kModeOptions; readSettings compares the Mode value against it.
constexpr int kModePassThrough = 1;

// Everything one render needs from the parameters, read once at the render time.
struct InvertSettings {
    // The defaults match the descriptor defaults: full inversion at unit gain.
    float amount = 1;
    float gain = 1;
    // 7 sets bits 1, 2 and 4, so red, green and blue are all selected.
    int channelMask = 7;
    bool invertAlpha = false;
    bool passThrough = false;
};

// The per-pixel rule, shared in meaning with the OpenCL kernel below.
inline float invertChannel(float value, float amount, float gain)
{
    // Linear blend from value to 1 - value, then scaled by gain. For example, value 0.2 with
    // amount 0.5 gives 0.2 + (0.8 - 0.2) * 0.5 = 0.5, and amount 1 gives 0.8.
    const float inverse = 1.0f - value;
    return (value + (inverse - value) * amount) * gain;
}

// src and dst each point at four floats in RGBA order. Alpha never gets the blend or the gain,
// only a plain 1 - a flip.
void invertPixel(const float* src, float* dst, const InvertSettings& s)
{
    for (int c = 0; c < 3; ++c) {
        // Bit c of the mask selects channel c. For example, mask 5 (binary 101) inverts red and
        // blue and copies green.
        const bool selected = !s.passThrough && (s.channelMask & (1 << c)) != 0;
        dst[c] = selected ? invertChannel(src[c], s.amount, s.gain) : src[c];
    }
    dst[3] = (!s.passThrough && s.invertAlpha) ? 1.0f - src[3] : src[3];
}

// FP_CONTRACT OFF keeps the kernel's arithmetic rounding like the host-memory path, so both
// renders give the same bits.
constexpr const char* kKernelSource = R"CLC(
#pragma OPENCL FP_CONTRACT OFF
float invert_channel(float value, float amount, float gain) {
  float inverse = 1.0f - value;
  return (value + (inverse - value) * amount) * gain;
}
__kernel void test_invert(__global const float* src, int src_row_floats, int src_x1, int src_y1,
                          __global float* dst, int dst_row_floats, int dst_x1, int dst_y1,
                          int win_x1, int win_y1, float amount, float gain, int channel_mask,
                          int invert_alpha, int pass_through) {
  int x = win_x1 + (int)get_global_id(0);
  int y = win_y1 + (int)get_global_id(1);
  __global const float* s = src + (y - src_y1) * src_row_floats + (x - src_x1) * 4;
  __global float* d = dst + (y - dst_y1) * dst_row_floats + (x - dst_x1) * 4;
  for (int c = 0; c < 3; ++c) {
    int selected = !pass_through && (channel_mask & (1 << c)) != 0;
    d[c] = selected ? invert_channel(s[c], amount, gain) : s[c];
  }
  d[3] = (!pass_through && invert_alpha) ? 1.0f - s[3] : s[3];
}
)CLC";

// Raises the support library's suite exception, which carries the status back to the host as the
// result of the action.
[[noreturn]] void throwStatus(OfxStatus status, const std::string& why)
{
    throw OFX::Exception::Suite(status, why);
}

void checkCl(cl_int err, const char* call)
{
    // Appends the numeric OpenCL error code so that a failure names both the call and its code.
    if (err != CL_SUCCESS) throwStatus(kOfxStatFailed, std::string(call) + " failed: " + std::to_string(err));
}

// Rects are half-open, so an inner rect equal to the outer one counts as contained.
bool contains(const OfxRectI& outer, const OfxRectI& inner)
{
    return inner.x1 >= outer.x1 && inner.y1 >= outer.y1 && inner.x2 <= outer.x2 && inner.y2 <= outer.y2;
}

// The kernel program for one OpenCL context, built on the first OpenCL render in that context.
class ClProgram {
public:
    ClProgram() = default;
    // Copying is deleted because the object owns a cl_program handle that the destructor releases.
    ClProgram(const ClProgram&) = delete;
    ClProgram& operator=(const ClProgram&) = delete;
    ~ClProgram()
    {
        if (program_) clReleaseProgram(program_);
    }

    // Safe from several render threads; builds (again) only when the context changes.
    cl_program forQueue(cl_command_queue queue)
    {
        // The context and device are read from the queue before the lock is taken; only the cache
        // lookup and the build are serialised.
        cl_context context = nullptr;
        checkCl(clGetCommandQueueInfo(queue, CL_QUEUE_CONTEXT, sizeof(context), &context, nullptr),
                "clGetCommandQueueInfo");
        cl_device_id device = nullptr;
        checkCl(clGetCommandQueueInfo(queue, CL_QUEUE_DEVICE, sizeof(device), &device, nullptr),
                "clGetCommandQueueInfo");
        std::lock_guard lock(mutex_);
        // A cache hit needs both a built program and the same context; a queue from a new context
        // forces a rebuild.
        if (program_ && context_ == context) return program_;
        // The old program is released and program_ cleared before the build, so a failed build
        // leaves no program cached; the next call sees program_ null and tries again.
        if (program_) clReleaseProgram(program_);
        program_ = nullptr;
        cl_int err = CL_SUCCESS;
        const char* source = kKernelSource;
        cl_program program = clCreateProgramWithSource(context, 1, &source, nullptr, &err);
        checkCl(err, "clCreateProgramWithSource");
        err = clBuildProgram(program, 1, &device, "", nullptr, nullptr);
        if (err != CL_SUCCESS) {
            // Releases the unbuilt program before checkCl throws, so it is not leaked.
            clReleaseProgram(program);
            checkCl(err, "clBuildProgram");
        }
        program_ = program;
        context_ = context;
        return program_;
    }

private:
    // Guards program_ and context_ against concurrent render threads.
    std::mutex mutex_;
    cl_program program_ = nullptr;
    // The context program_ was built in; it is compared by handle only.
    cl_context context_ = nullptr;
};

class TestInvertPlugin : public OFX::ImageEffect {
public:
    explicit TestInvertPlugin(OfxImageEffectHandle handle)
        : ImageEffect(handle),
          amount_(fetchDoubleParam(names::kAmount)),
          gain_(fetchDoubleParam(names::kGain)),
          channelMask_(fetchIntParam(names::kChannelMask)),
          invertAlpha_(fetchBooleanParam(names::kInvertAlpha)),
          lockGain_(fetchBooleanParam(names::kLockGain)),
          showAdvanced_(fetchBooleanParam(names::kShowAdvanced)),
          preset_(fetchChoiceParam(names::kPreset)),
          mode_(fetchChoiceParam(names::kMode)),
          reset_(fetchPushButtonParam(names::kReset))
    {
        // Mode has no options in its descriptor, so each instance clears whatever the host holds
        // and appends kModeOptions, which makes index 1 mean "Pass Through".
        mode_->resetOptions();
        for (const char* option : kModeOptions) mode_->appendOption(option);
    }

    void render(const OFX::RenderArguments& args) override
    {
        OFX::Clip* sourceClip = fetchClip(kOfxImageEffectSimpleSourceClipName);
        OFX::Clip* outputClip = fetchClip(kOfxImageEffectOutputClipName);
        if (!sourceClip || !outputClip) throwStatus(kOfxStatErrValue, "missing clip");
        // unique_ptr owns each fetched image, so both are released if any later check throws.
        std::unique_ptr<OFX::Image> source(sourceClip->fetchImage(args.time));
        std::unique_ptr<OFX::Image> output(outputClip->fetchImage(args.time));
        if (!source || !output) throwStatus(kOfxStatErrValue, "missing image");

        // Only float RGBA is handled, matching the single depth and component declared in the
        // descriptors.
        if (source->getPixelDepth() != OFX::eBitDepthFloat ||
            source->getPixelComponents() != OFX::ePixelComponentRGBA) {
            throwStatus(kOfxStatErrUnsupported, "source is not float RGBA");
        }
        // Output must match the source in depth, components and field; together with the check
        // above, both are float RGBA.
        if (output->getPixelDepth() != source->getPixelDepth() ||
            output->getPixelComponents() != source->getPixelComponents() ||
            output->getField() != source->getField()) {
            throwStatus(kOfxStatErrValue, "source and output differ");
        }
        const OfxRectI& window = args.renderWindow;
        // Rejects an empty window and one that reaches past either image. For example, window x 0
        // to 100 against bounds x 0 to 80 fails.
        if (window.x1 >= window.x2 || window.y1 >= window.y2 || !contains(output->getBounds(), window) ||
            !contains(source->getBounds(), window)) {
            throwStatus(kOfxStatErrValue, "render window outside the images");
        }

        // Parameters are read once here, so both render paths use the same values for the whole
        // window.
        const InvertSettings settings = readSettings(args.time);
        // The host's per-render flag picks the path. In the OpenCL path the image data pointers
        // are cl_mem handles, not host memory.
        if (args.isEnabledOpenCLRender) {
            renderOpenCL(static_cast<cl_command_queue>(args.pOpenCLCmdQ), *source, *output, window, settings);
        } else {
            renderHostMemory(*source, *output, window, settings);
        }
    }

    void changedParam(const OFX::InstanceChangedArgs& args, const std::string& name) override
    {
        if (name == names::kPreset) {
            // Only a user's choice of preset moves the amount; the plug-in's own reset to "Custom"
            // comes back as a plug-in edit and must not.
            if (args.reason != OFX::eChangeUserEdit) return;
            // For example, choosing "Half" (index 1) sets the amount to 0.5. That set then comes
            // back through the kAmount branch, finds a match and leaves the preset alone.
            const int preset = preset_->getValueAtTime(args.time);
            if (preset > 0 && preset < static_cast<int>(std::size(kPresetAmounts))) {
                amount_->setValue(kPresetAmounts[preset]);
            }
        } else if (name == names::kAmount) {
            // An amount that no longer matches the preset turns the preset to "Custom".
            const int preset = preset_->getValueAtTime(args.time);
            // For example, with "Half" selected, an amount of 0.7 differs from 0.5 and sets the
            // preset to 0. The resulting preset change arrives as a plug-in edit, and the preset
            // branch ignores it.
            if (preset > 0 && preset < static_cast<int>(std::size(kPresetAmounts)) &&
                amount_->getValueAtTime(args.time) != kPresetAmounts[preset]) {
                preset_->setValue(0);
            }
        } else if (name == reset_->getName()) {
            // The preset is set to "Full" first; the amount default of 1.0 then matches "Full", so
            // the kAmount branch keeps the preset.
            preset_->setValue(kPresetFull);
            amount_->setValue(amount_->getDefault());
        } else if (name == names::kLockGain) {
            // Locking gain greys the gain control out but does not change its value; render still
            // reads it.
            gain_->setEnabled(!lockGain_->getValueAtTime(args.time));
        } else if (name == names::kShowAdvanced) {
            const bool show = showAdvanced_->getValueAtTime(args.time);
            // Hiding the advanced controls only hides them; their values still feed readSettings.
            gain_->setIsSecret(!show);
            channelMask_->setIsSecret(!show);
        }
    }

private:
    InvertSettings readSettings(double time) const
    {
        InvertSettings s;
        double minAmount = 0;
        double maxAmount = 1;
        // getRange reports the amount's declared range, 0 to 1 in describeInContext.
        amount_->getRange(minAmount, maxAmount);
        // Clamps to that range. For example, an animated value of 1.3 renders as 1.0. Gain, below,
        // is passed on unclamped.
        s.amount = static_cast<float>(std::clamp(amount_->getValueAtTime(time), minAmount, maxAmount));
        s.gain = static_cast<float>(gain_->getValueAtTime(time));
        s.channelMask = channelMask_->getValueAtTime(time);
        s.invertAlpha = invertAlpha_->getValueAtTime(time);
        s.passThrough = mode_->getValueAtTime(time) == kModePassThrough;
        return s;
    }

    // Visits rows y1 to y2 - 1 and columns x1 to x2 - 1, addressing each pixel through the image
    // so row padding is respected.
    static void renderHostMemory(const OFX::Image& source, OFX::Image& output, const OfxRectI& window,
                                 const InvertSettings& settings)
    {
        for (int y = window.y1; y < window.y2; ++y) {
            for (int x = window.x1; x < window.x2; ++x) {
                const auto* src = static_cast<const float*>(source.getPixelAddress(x, y));
                auto* dst = static_cast<float*>(output.getPixelAddress(x, y));
                invertPixel(src, dst, settings);
            }
        }
    }

    // Checks that a device buffer holds every row the kernel touches.
    static void checkClImage(const OFX::Image& image, const char* what)
    {
        // Requires a row size that is a whole number of 16-byte float RGBA pixels and at least as
        // wide as the bounds. For example, a width of 100 needs rowBytes of 1600 or more.
        const int rowBytes = image.getRowBytes();
        const OfxRectI& b = image.getBounds();
        if (image.getPixelData() == nullptr || rowBytes <= 0 || rowBytes % 16 != 0 ||
            rowBytes / 16 < b.x2 - b.x1) {
            throwStatus(kOfxStatErrValue, std::string(what) + " buffer layout");
        }
        std::size_t size = 0;
        // In OpenCL renders the pixel data is a cl_mem, so its byte size can be asked of OpenCL.
        checkCl(clGetMemObjectInfo(static_cast<cl_mem>(image.getPixelData()), CL_MEM_SIZE, sizeof(size),
                                   &size, nullptr),
                "clGetMemObjectInfo");
        // The buffer must hold every row of the bounds. For example, rowBytes 1600 over 50 rows
        // needs 80000 bytes.
        if (size < static_cast<std::size_t>(rowBytes) * static_cast<std::size_t>(b.y2 - b.y1)) {
            throwStatus(kOfxStatErrValue, std::string(what) + " buffer too small");
        }
    }

    void renderOpenCL(cl_command_queue queue, const OFX::Image& source, OFX::Image& output,
                      const OfxRectI& window, const InvertSettings& settings)
    {
        if (queue == nullptr) throwStatus(kOfxStatErrValue, "no OpenCL queue");
        checkClImage(source, "source");
        checkClImage(output, "output");
        cl_int err = CL_SUCCESS;
        // A fresh kernel is made on each render from the program cached for the queue's context.
        cl_kernel kernel = clCreateKernel(program_.forQueue(queue), "test_invert", &err);
        checkCl(err, "clCreateKernel");
        // The unique_ptr releases the kernel on every exit, including each throw from checkCl
        // below.
        std::unique_ptr<std::remove_pointer_t<cl_kernel>, decltype(&clReleaseKernel)> owner(kernel,
                                                                                            &clReleaseKernel);
        cl_mem src = static_cast<cl_mem>(source.getPixelData());
        cl_mem dst = static_cast<cl_mem>(output.getPixelData());
        // The kernel indexes in floats, so the byte pitch is divided by 4. For example, 1600 bytes
        // gives 400 floats.
        const cl_int srcRow = source.getRowBytes() / 4;
        const cl_int dstRow = output.getRowBytes() / 4;
        // Bools and ints go through cl_int locals because the kernel declares those parameters as
        // int.
        const cl_int mask = settings.channelMask;
        const cl_int invertAlpha = settings.invertAlpha;
        const cl_int passThrough = settings.passThrough;
        cl_uint index = 0;
        // Each call sets the next argument index, so the calls below must follow the kernel's
        // parameter order exactly.
        auto arg = [&](const auto& value) {
            checkCl(clSetKernelArg(kernel, index++, sizeof(value), &value), "clSetKernelArg");
        };
        arg(src);
        arg(srcRow);
        // The bounds origins let the kernel turn absolute pixel coordinates into buffer offsets.
        arg(cl_int{source.getBounds().x1});
        arg(cl_int{source.getBounds().y1});
        arg(dst);
        arg(dstRow);
        arg(cl_int{output.getBounds().x1});
        arg(cl_int{output.getBounds().y1});
        // The window origin is added to each global id inside the kernel.
        arg(cl_int{window.x1});
        arg(cl_int{window.y1});
        arg(settings.amount);
        arg(settings.gain);
        arg(mask);
        arg(invertAlpha);
        arg(passThrough);
        // One work item per window pixel, in a two-dimensional range of width by height.
        const std::size_t global[2] = {static_cast<std::size_t>(window.x2 - window.x1),
                                       static_cast<std::size_t>(window.y2 - window.y1)};
        // A null local size leaves the work-group size to OpenCL.
        checkCl(clEnqueueNDRangeKernel(queue, kernel, 2, nullptr, global, nullptr, 0, nullptr, nullptr),
                "clEnqueueNDRangeKernel");
        // Waits for the kernel to finish, so the output is complete when render returns to the
        // host.
        checkCl(clFinish(queue), "clFinish");
    }

    OFX::DoubleParam* amount_;
    OFX::DoubleParam* gain_;
    OFX::IntParam* channelMask_;
    OFX::BooleanParam* invertAlpha_;
    OFX::BooleanParam* lockGain_;
    OFX::BooleanParam* showAdvanced_;
    OFX::ChoiceParam* preset_;
    OFX::ChoiceParam* mode_;
    OFX::PushButtonParam* reset_;
    // Each instance keeps its own program cache, rebuilt only when the queue's context changes.
    ClProgram program_;
};

// The overlay: a press sets the amount from the pen's x position (0 to 100 maps to 0 to 1).
class TestInvertOverlay : public OFX::OverlayInteract {
public:
    TestInvertOverlay(OfxInteractHandle handle, OFX::ImageEffect* effect)
        : OverlayInteract(handle), amount_(effect->fetchDoubleParam(names::kAmount))
    {
        // Slaving to the amount and the preset lets the host redraw the overlay when either
        // changes.
        addParamToSlaveTo(amount_);
        addParamToSlaveTo(effect->fetchChoiceParam(names::kPreset));
    }

    // Returning false reports that nothing was drawn.
    bool draw(const OFX::DrawArgs&) override { return false; }

    bool penDown(const OFX::PenArgs& args) override
    {
        // For example, a pen at x 37 sets 0.37, and x 150 clamps to 1.0. The amount change then
        // goes through changedParam like any other edit.
        amount_->setValue(std::clamp(args.penPosition.x / 100.0, 0.0, 1.0));
        requestRedraw();
        return true;
    }

    // The pen release is consumed but changes nothing.
    bool penUp(const OFX::PenArgs&) override { return true; }

private:
    OFX::DoubleParam* amount_;
};

// Ties the overlay class to the effect, so the host creates a TestInvertOverlay for each instance.
class TestInvertOverlayDescriptor
    : public OFX::DefaultEffectOverlayDescriptor<TestInvertOverlayDescriptor, TestInvertOverlay> {};

class TestInvertFactory : public OFX::PluginFactoryHelper<TestInvertFactory> {
public:
    // Registers under kPluginId as version 1.0.
    TestInvertFactory() : PluginFactoryHelper(kPluginId, 1, 0) {}

    void describe(OFX::ImageEffectDescriptor& desc) override
    {
        desc.setLabel("Test Invert");
        desc.setPluginGrouping("Brellix Tests");
        desc.addSupportedContext(OFX::eContextFilter);
        desc.addSupportedBitDepth(OFX::eBitDepthFloat);
        desc.setSupportsOpenCLRender(true);
        desc.setSupportsCudaRender(false);
        desc.setSingleInstance(false);
        desc.setHostFrameThreading(false);
        desc.setSupportsMultiResolution(true);
        desc.setSupportsTiles(false);
        desc.setTemporalClipAccess(false);
        // Fully safe allows concurrent render calls on one instance, which is why ClProgram takes
        // a lock.
        desc.setRenderThreadSafety(OFX::eRenderFullySafe);
        // The descriptor receives the overlay descriptor object.
        desc.setOverlayInteractDescriptor(new TestInvertOverlayDescriptor);
    }

    void describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum context) override
    {
        // Only the filter context is described, so createInstance never sees another.
        if (context != OFX::eContextFilter) throwStatus(kOfxStatErrUnsupported, "filter context only");
        OFX::ClipDescriptor* source = desc.defineClip(kOfxImageEffectSimpleSourceClipName);
        source->addSupportedComponent(OFX::ePixelComponentRGBA);
        source->setSupportsTiles(false);
        source->setTemporalClipAccess(false);
        OFX::ClipDescriptor* output = desc.defineClip(kOfxImageEffectOutputClipName);
        output->addSupportedComponent(OFX::ePixelComponentRGBA);
        output->setSupportsTiles(false);

        OFX::PageParamDescriptor* page = desc.definePageParam(names::kPage);
        OFX::GroupParamDescriptor* advanced = desc.defineGroupParam(names::kAdvanced);
        advanced->setLabel("Advanced");
        advanced->setOpen(false);

        OFX::DoubleParamDescriptor* amount = desc.defineDoubleParam(names::kAmount);
        amount->setLabel("Amount");
        amount->setHint("How far each selected channel moves towards its inverse.");
        amount->setDefault(1.0);
        // This range is what readSettings clamps the amount to at render time.
        amount->setRange(0.0, 1.0);
        amount->setDisplayRange(0.0, 1.0);
        amount->setIncrement(0.01);
        amount->setDoubleType(OFX::eDoubleTypeScale);
        amount->setAnimates(true);
        page->addChild(*amount);

        OFX::ChoiceParamDescriptor* preset = desc.defineChoiceParam(names::kPreset);
        preset->setLabel("Preset");
        for (const char* option : kPresetOptions) preset->appendOption(option);
        // Defaulting to "Full" agrees with the amount default of 1.0, so a new instance starts
        // consistent.
        preset->setDefault(kPresetFull);
        preset->setAnimates(false);
        page->addChild(*preset);

        OFX::ChoiceParamDescriptor* mode = desc.defineChoiceParam(names::kMode);
        mode->setLabel("Mode");
        // The options are added per instance in the plug-in constructor; index 0 is "Invert".
        mode->setDefault(0);
        mode->setAnimates(false);
        page->addChild(*mode);

        OFX::BooleanParamDescriptor* invertAlpha = desc.defineBooleanParam(names::kInvertAlpha);
        invertAlpha->setLabel("Invert Alpha");
        invertAlpha->setDefault(false);
        page->addChild(*invertAlpha);

        OFX::BooleanParamDescriptor* lockGain = desc.defineBooleanParam(names::kLockGain);
        lockGain->setLabel("Lock Gain");
        lockGain->setDefault(false);
        page->addChild(*lockGain);

        OFX::BooleanParamDescriptor* showAdvanced = desc.defineBooleanParam(names::kShowAdvanced);
        showAdvanced->setLabel("Show Advanced");
        // Defaulting to shown matches gain and mask being visible at first, since nothing hides
        // them until this parameter changes.
        showAdvanced->setDefault(true);
        page->addChild(*showAdvanced);

        OFX::DoubleParamDescriptor* gain = desc.defineDoubleParam(names::kGain);
        gain->setLabel("Gain");
        gain->setDefault(1.0);
        // Gain accepts up to 4, while the slider shows 0 to 2.
        gain->setRange(0.0, 4.0);
        gain->setDisplayRange(0.0, 2.0);
        gain->setParent(*advanced);
        page->addChild(*gain);

        OFX::IntParamDescriptor* mask = desc.defineIntParam(names::kChannelMask);
        mask->setLabel("Channel Mask");
        // The bits are the values 1, 2 and 4 tested by invertPixel and by the kernel.
        mask->setHint("Bit 1 red, bit 2 green, bit 4 blue.");
        mask->setDefault(7);
        mask->setRange(0, 7);
        mask->setDisplayRange(0, 7);
        mask->setParent(*advanced);
        page->addChild(*mask);

        OFX::StringParamDescriptor* label = desc.defineStringParam(names::kLabel);
        label->setLabel("Label");
        label->setDefault("inverted");
        label->setStringType(OFX::eStringTypeSingleLine);
        // The label is shown but not editable, and no render code reads it.
        label->setEnabled(false);
        page->addChild(*label);

        // Pressing it reaches changedParam, which matches it by reset_->getName().
        OFX::PushButtonParamDescriptor* reset = desc.definePushButtonParam(names::kReset);
        reset->setLabel("Reset");
        page->addChild(*reset);
    }

    OFX::ImageEffect* createInstance(OfxImageEffectHandle handle, OFX::ContextEnum) override
    {
        // Any context is ignored because only the filter context was described.
        return new TestInvertPlugin(handle);
    }
};

}  // namespace

void OFX::Plugin::getPluginIDs(OFX::PluginFactoryArray& ids)
{
    // The factory is static so the pointer given to the array stays valid for the life of the
    // library.
    static TestInvertFactory factory;
    ids.push_back(&factory);
}
