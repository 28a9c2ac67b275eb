/*
 * Describes the effect to the host and creates its instances. describe gives the label and
 * grouping and declares a filter on float images with OpenCL and CUDA, whole frames and full
 * render thread safety. describeInContext starts logging, logs the plug-in's and host's versions
 * and creates the shared core context before defining clips and parameters. unload releases that
 * context. createInstance builds a BrellixPlugin and turns any exception into a null instance.
 */
#include <plugin/BrellixPluginFactory.h>

#include <plugin/BrellixPlugin.h>
#include <plugin/param_definitions.h>

#include <colorscience/logger.h>
#include <logfiles/log_files.h>
#include <render/CoreContext.h>

#include <cstdio>
#include <string>

namespace BrellixCore {

BrellixPluginFactory::BrellixPluginFactory()
    : PluginFactoryHelper(plugin_identifier, plugin_version_major, plugin_version_minor)
{}

void BrellixPluginFactory::describe(OFX::ImageEffectDescriptor& desc)
{
    char version[32];
    // Example: major 1, minor 2 and patch 3 give "1.23", because minor and patch are printed with
    // no separator between them.
    std::snprintf(version, sizeof version, "%i.%i%i", static_cast<int>(plugin_version_major),
                  static_cast<int>(plugin_version_minor), product_version_patch);
    desc.setLabel(std::string(product_name) + " " + version);
    desc.setPluginGrouping("Palvoro");
    desc.addSupportedContext(OFX::eContextFilter);
    desc.addSupportedBitDepth(OFX::eBitDepthFloat);
    desc.setSupportsOpenCLRender(true);
    desc.setSupportsCudaRender(true);
    desc.setSingleInstance(false);
    desc.setHostFrameThreading(false);
    desc.setSupportsMultiResolution(true);
    desc.setSupportsTiles(false);
    desc.setTemporalClipAccess(false);
    desc.setRenderTwiceAlways(false);
    desc.setSupportsMultipleClipPARs(false);
    desc.setSupportsMultipleClipDepths(false);
    desc.setRenderThreadSafety(OFX::eRenderFullySafe);
    if (OFX::EffectOverlayDescriptor* overlay = make_overlay_descriptor()) {
        desc.setOverlayInteractDescriptor(overlay);
    }
}

void BrellixPluginFactory::describeInContext(OFX::ImageEffectDescriptor& desc, OFX::ContextEnum)
{
    init_logging();
    log_message(log_info, "PluginFactory", __FILE__, __LINE__, "%s (%i.%i%i)", product_name,
                static_cast<int>(plugin_version_major), static_cast<int>(plugin_version_minor),
                product_version_patch);
    const OFX::ImageEffectHostDescription* host = OFX::getImageEffectHostDescription();
    const OFX::ImageEffectHostDescription none;
    // With no host description, a default one is logged instead, so the line is still written.
    const OFX::ImageEffectHostDescription& h = host ? *host : none;
    log_message(log_info, "PluginFactory", __FILE__, __LINE__, "%s (%i.%i.%i)", h.hostLabel.c_str(),
                h.versionMajor, h.versionMinor, h.versionMicro);
    try {
        // A core that cannot be created is logged as fatal and rethrown, so no clips or parameters
        // are defined.
        CoreContext::instance();
    } catch (const std::exception& e) {
        log_message(log_fatal, "PluginFactory::createInstance", __FILE__, __LINE__, "%s", e.what());
        throw;
    }
    define_clips_and_parameters(desc);
}

void BrellixPluginFactory::unload()
{
    CoreContext::unload();
}

OFX::ImageEffect* BrellixPluginFactory::createInstance(OfxImageEffectHandle handle, OFX::ContextEnum)
{
    try {
        // A std::exception is logged as fatal; any other exception is dropped without a log. Both
        // cases return nullptr.
        return new BrellixPlugin(handle);
    } catch (const std::exception& e) {
        log_message(log_fatal, "PluginFactory::createInstance", __FILE__, __LINE__, "%s", e.what());
    } catch (...) {
    }
    return nullptr;
}

BrellixPluginFactory& plugin_factory()
{
    // Built on the first call and shared by every later one.
    static BrellixPluginFactory factory;
    return factory;
}

}  // namespace BrellixCore
