#pragma once

// The effect instance the host creates for every use of the effect: the parameter handles, the
// camera choices, the rules by which the camera profile decides which film parameters show and
// which parameters are enabled, the render action and the answers to parameter changes.

#include <plugin/param_handles.h>
#include <plugin/render_settings_builder.h>

#include <Brellix/CameraProfile.h>
#include <render/RenderSettings.h>
#include <render/render_entries.h>

#include <ofxsImageEffect.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace BrellixCore {

class CoreContext;

class BrellixPlugin : public OFX::ImageEffect {
public:
    // Fetches every parameter, stamps the version parameters of a newly applied effect and fills
    // the camera choices for the stored "ProfileID". Lets every failure out (no instance is made).
    explicit BrellixPlugin(OfxImageEffectHandle handle);
    ~BrellixPlugin() override;

    void render(const OFX::RenderArguments& args) override;
    void changedParam(const OFX::InstanceChangedArgs& args, const std::string& name) override;

    const ParamHandles& params() const { return params_; }

    // The settings of a frame `width` x `height` at `time`, read from the parameters.
    void build_render_settings(RenderSettings& out, double time, std::uint32_t width, std::uint32_t height);

private:
    // Camera choices and profile-dependent states.
    void fill_camera_choices(const CameraProfile& profile);
    void update_profile_visibility(double time, const CameraProfile& profile);
    bool is_profile_available();
    void sync_profile_state(const RenderSettings& settings);
    void apply_film_visibility(const CameraProfile& profile);
    void show_download_button(bool show);

    // Parameter changes: apply_change runs the three steps below.
    void apply_change(ParamId changed, bool user_edit, double time);
    void start_requested_work(ParamId changed, bool user_edit, double time);  // download, reset, export
    void follow_enable_switches(ParamId changed, bool user_edit, double time);
    void keep_related_params_in_step(ParamId changed, bool user_edit, double time);
    void request_download();
    void camera_cascade(ParamId changed, double time);
    void follow_enable_switch(ParamId changed, double time);
    // A typed grain or wheels text that does not read is logged and written again from its
    // sliders, and so is one past the sliders' ends once they are held there; a slider edit over a
    // text that does not read (a project's) writes it whole.
    void grain_text_to_zones(double time);
    void grain_zone_to_text(ParamId zone, double time);
    void film_size_changed(double time);
    void film_stock_changed(double time);
    void levels_rule(ParamId changed, double time);
    void wheels_to_text(double time);
    void text_to_wheels(double time);
    // The LUT export (lut_export.cpp): export_lut runs the steps of run_lut_export and posts every
    // failure of theirs to the host's messages.
    void export_lut(double time);
    void run_lut_export(double time);

    // The render action's device work, by where the images are.
    void render_frame(const OFX::RenderArguments& args, OFX::Image& source, OFX::Image& output);

    CoreContext& core_;
    ParamHandles params_;
    // The instance mutex (profile update, grain offsets, the device work of a host-memory render)
    // and the grain-map offsets the render entries advance.
    RenderInstanceState render_state_;
    double cached_black_point_ = 0;
    double cached_mid_point_ = 0;
    double cached_white_point_ = 100;
    // Read and written by concurrent renders and the host's interface thread.
    std::atomic<bool> profile_dirty_{true};
    std::atomic<bool> download_pending_{false};
};

}  // namespace BrellixCore
