// Image effects: the effect descriptor, clips and images, the effect instance with its action
// arguments, and the plug-in factories that the two exported entry points publish.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <ofxsCore.h>
#include <ofxsParam.h>

namespace OFX {

class EffectOverlayDescriptor;
class ImageEffect;

// ---------------------------------------------------------------------------------------------
// Clips and images

class ClipDescriptor {
public:
    ClipDescriptor(std::string name, OfxPropertySetHandle props);
    ClipDescriptor(const ClipDescriptor&) = delete;
    ClipDescriptor& operator=(const ClipDescriptor&) = delete;

    const std::string& getName() const { return name_; }
    PropertySet& getPropertySet() { return props_; }

    void setLabel(const std::string& label);
    void addSupportedComponent(PixelComponentEnum components);
    void setTemporalClipAccess(bool enabled);
    void setSupportsTiles(bool enabled);
    void setIsMask(bool isMask);
    void setOptional(bool optional);

private:
    std::string name_;
    PropertySet props_;
};

// An image fetched from a clip. It is handed back to the host when the object is destroyed.
// With host GPU rendering, getPixelData() is the device buffer (a cl_mem for OpenCL).
class Image {
public:
    explicit Image(OfxPropertySetHandle props);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    PropertySet& getPropertySet() { return props_; }
    void* getPixelData() const { return data_; }
    // The address of pixel (x, y), or null when it lies outside the bounds.
    void* getPixelAddress(int x, int y) const;
    const OfxRectI& getBounds() const { return bounds_; }
    OfxRectI getRegionOfDefinition() const;
    int getRowBytes() const { return rowBytes_; }
    BitDepthEnum getPixelDepth() const { return depth_; }
    PixelComponentEnum getPixelComponents() const { return components_; }
    // Components per pixel (4 for RGBA, 3 for RGB, 1 for alpha, 0 otherwise).
    int getPixelComponentCount() const;
    FieldEnum getField() const { return field_; }
    OfxPointD getRenderScale() const;
    double getPixelAspectRatio() const;
    std::string getUniqueIdentifier() const;

private:
    PropertySet props_;
    void* data_;
    OfxRectI bounds_;
    int rowBytes_;
    BitDepthEnum depth_;
    PixelComponentEnum components_;
    FieldEnum field_;
};

class Clip {
public:
    Clip(std::string name, OfxImageClipHandle handle, OfxPropertySetHandle props);
    Clip(const Clip&) = delete;
    Clip& operator=(const Clip&) = delete;

    const std::string& getName() const { return name_; }
    OfxImageClipHandle getHandle() const { return handle_; }
    PropertySet& getPropertySet() { return props_; }

    BitDepthEnum getPixelDepth() const;
    PixelComponentEnum getPixelComponents() const;
    bool isConnected() const;
    OfxRectD getRegionOfDefinition(double time) const;
    // The image at a time, owned by the caller; null when the host has none.
    Image* fetchImage(double time);
    Image* fetchImage(double time, const OfxRectD& region);

private:
    std::string name_;
    OfxImageClipHandle handle_;
    PropertySet props_;
};

// ---------------------------------------------------------------------------------------------
// The effect descriptor

class ImageEffectDescriptor : public ParamSetDescriptor {
public:
    explicit ImageEffectDescriptor(OfxImageEffectHandle handle);
    ~ImageEffectDescriptor() override;

    OfxImageEffectHandle getHandle() const { return handle_; }
    PropertySet& getPropertySet() { return props_; }

    void setLabel(const std::string& label);
    void setLabels(const std::string& label, const std::string& shortLabel, const std::string& longLabel);
    void setPluginGrouping(const std::string& grouping);
    void setPluginDescription(const std::string& description);
    void addSupportedContext(ContextEnum context);
    void addSupportedBitDepth(BitDepthEnum depth);
    void setSingleInstance(bool enabled);
    void setHostFrameThreading(bool enabled);
    void setSupportsMultiResolution(bool enabled);
    void setSupportsTiles(bool enabled);
    void setTemporalClipAccess(bool enabled);
    void setRenderTwiceAlways(bool enabled);
    void setSupportsMultipleClipPARs(bool enabled);
    void setSupportsMultipleClipDepths(bool enabled);
    void setRenderThreadSafety(RenderSafetyEnum safety);
    void setSupportsOpenCLRender(bool enabled);
    void setSupportsCudaRender(bool enabled);

    // Takes ownership of the overlay descriptor and announces its entry point to the host.
    void setOverlayInteractDescriptor(EffectOverlayDescriptor* descriptor);

    ClipDescriptor* defineClip(const std::string& name);

private:
    OfxImageEffectHandle handle_;
    PropertySet props_;
    std::map<std::string, std::unique_ptr<ClipDescriptor>> clips_;
    std::vector<std::unique_ptr<EffectOverlayDescriptor>> overlays_;
};

// ---------------------------------------------------------------------------------------------
// Action arguments

struct RenderArguments {
    double time = 0;
    OfxPointD renderScale{1, 1};
    OfxRectI renderWindow{0, 0, 0, 0};
    FieldEnum fieldToRender = eFieldNone;
    bool sequentialRenderStatus = false;
    bool interactiveRenderStatus = false;
    // Host GPU rendering: when a flag is set the images hold device buffers and the matching
    // queue or stream is the host's, borrowed for the call.
    bool isEnabledOpenCLRender = false;
    bool isEnabledCudaRender = false;
    void* pOpenCLCmdQ = nullptr;
    void* pCudaStream = nullptr;
};

struct InstanceChangedArgs {
    InstanceChangeReason reason = eChangeUserEdit;
    double time = 0;
    OfxPointD renderScale{1, 1};
};

struct IsIdentityArguments {
    double time = 0;
    OfxPointD renderScale{1, 1};
    OfxRectI renderWindow{0, 0, 0, 0};
    FieldEnum fieldToRender = eFieldNone;
};

// ---------------------------------------------------------------------------------------------
// The effect instance

class ImageEffect : public ParamSet {
public:
    explicit ImageEffect(OfxImageEffectHandle handle);
    ~ImageEffect() override;

    OfxImageEffectHandle getHandle() const { return handle_; }
    PropertySet& getPropertySet() { return props_; }
    ContextEnum getContext() const { return context_; }

    // The clip of that name, owned by the effect; null when the host has no such clip.
    Clip* fetchClip(const std::string& name);

    // Shows a message through the host's message suite; returns the host's status (or
    // kOfxStatErrMissingHostFeature without the suite).
    OfxStatus sendMessage(MessageTypeEnum type, const std::string& id, const std::string& message);

    virtual void render(const RenderArguments& args) = 0;
    // Return true with the clip and time to pass through instead of rendering.
    virtual bool isIdentity(const IsIdentityArguments& args, Clip*& identityClip, double& identityTime);
    virtual void changedParam(const InstanceChangedArgs& args, const std::string& paramName);
    virtual void changedClip(const InstanceChangedArgs& args, const std::string& clipName);
    virtual void beginChanged(InstanceChangeReason reason);
    virtual void endChanged(InstanceChangeReason reason);
    virtual void purgeCaches();
    virtual void syncPrivateData();

private:
    OfxImageEffectHandle handle_;
    PropertySet props_;
    ContextEnum context_;
    std::mutex clipsMutex_;
    std::map<std::string, std::unique_ptr<Clip>> clips_;
};

// The effect instance whose host handle is given, or null.
ImageEffect* retrieveImageEffectPointer(OfxImageEffectHandle handle);

// ---------------------------------------------------------------------------------------------
// Plug-in factories

class PluginFactory {
public:
    virtual ~PluginFactory() = default;
    virtual void load() {}
    virtual void unload() {}
    virtual void describe(ImageEffectDescriptor& desc) = 0;
    virtual void describeInContext(ImageEffectDescriptor& desc, ContextEnum context) = 0;
    virtual ImageEffect* createInstance(OfxImageEffectHandle handle, ContextEnum context) = 0;
    virtual const std::string& getID() const = 0;
    virtual const std::string& getUID() const = 0;
    virtual unsigned int getMajorVersion() const = 0;
    virtual unsigned int getMinorVersion() const = 0;
    virtual OfxPluginEntryPoint* getMainEntry() = 0;
};

using PluginFactoryArray = std::vector<PluginFactory*>;

namespace Private {
// Runs one action for the factory registered under uid; never lets an exception out.
OfxStatus mainEntryStr(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                       OfxPropertySetHandle outArgs, const std::string& uid);
}  // namespace Private

// Gives each factory class its own C entry point, which forwards to the library's dispatch with
// the factory's unique id.
template <class Factory>
class FactoryMainEntryHelper {
protected:
    explicit FactoryMainEntryHelper(const std::string& uid) { uid_() = uid; }
    const std::string& getHelperUID() const { return uid_(); }
    static OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                               OfxPropertySetHandle outArgs)
    {
        return Private::mainEntryStr(action, handle, inArgs, outArgs, uid_());
    }

private:
    static std::string& uid_()
    {
        static std::string uid;
        return uid;
    }
};

template <class Factory>
class PluginFactoryHelper : public FactoryMainEntryHelper<Factory>, public PluginFactory {
public:
    PluginFactoryHelper(const std::string& id, unsigned int versionMajor, unsigned int versionMinor)
        : FactoryMainEntryHelper<Factory>(id + "." + std::to_string(versionMajor)),
          id_(id),
          versionMajor_(versionMajor),
          versionMinor_(versionMinor)
    {}

    const std::string& getID() const override { return id_; }
    const std::string& getUID() const override { return this->getHelperUID(); }
    unsigned int getMajorVersion() const override { return versionMajor_; }
    unsigned int getMinorVersion() const override { return versionMinor_; }
    OfxPluginEntryPoint* getMainEntry() override { return &FactoryMainEntryHelper<Factory>::mainEntry; }

private:
    std::string id_;
    unsigned int versionMajor_;
    unsigned int versionMinor_;
};

namespace Plugin {
// The registration hook every plug-in binary defines: append its factories to ids. The library
// calls it once, before it answers OfxGetNumberOfPlugins or OfxGetPlugin.
void getPluginIDs(PluginFactoryArray& ids);
}  // namespace Plugin

}  // namespace OFX
