// The LUT export, started by a user's choice of "3D LUT Size": the lattice of colours rendered on
// a device set of the export's own and written as a ".cube" file.
#include <plugin/BrellixPlugin.h>
#include <plugin/cube_file.h>
#include <plugin/save_dialog.h>

#include <colorscience/catalogue.h>
#include <colorscience/logger.h>
#include <gpu/objects.h>
#include <gpu/program.h>
#include <kernel_library/kernel_library.h>
#include <render/CoreContext.h>
#include <render/film_lut.h>
#include <render/render_entries.h>

#include <ctime>

namespace BrellixCore {

namespace {

// The id of the messages the export posts to the host.
constexpr const char* lut_export_message_id = "PalvoroBrellix.LutExport";

std::tm local_now()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return local;
}

// Drops the export's cached resources (key 42) when it ends, whichever way it ends, so a failed
// export never leaves entries for the next one.
class PurgeOnExit {
public:
    explicit PurgeOnExit(CoreContext& core) : core_(core) {}
    ~PurgeOnExit()
    {
        try {
            core_.purge_device_resources(lut_export_device_key);
        } catch (const std::exception& e) {
            log_message(log_error, "BrellixPlugin::render_lut", __FILE__, __LINE__, "%s", e.what());
        }
    }
    PurgeOnExit(const PurgeOnExit&) = delete;
    PurgeOnExit& operator=(const PurgeOnExit&) = delete;

private:
    CoreContext& core_;
};

// Inside a host the log file goes unseen: the user hears of every failed export where the host
// shows messages (a host without the message suite answers that it has none).
void post_export_failure(OFX::ImageEffect& effect, const std::string& reason)
{
    effect.sendMessage(OFX::eMessageError, lut_export_message_id, "3D LUT export failed: " + reason);
}

void log_and_post_export_failure(OFX::ImageEffect& effect, const std::string& reason)
{
    log_message(log_error, "BrellixPlugin::render_lut", __FILE__, __LINE__, "%s", reason.c_str());
    post_export_failure(effect, reason);
}

}  // namespace

void BrellixPlugin::export_lut(double time)
{
    try {
        run_lut_export(time);
    } catch (const std::exception& e) {
        // A failure before the export's own handler (the parameters, the save dialog, the
        // settings) leaves the change action, which logs it and fails as any failed change does.
        post_export_failure(*this, e.what());
        throw;
    }
}

void BrellixPlugin::run_lut_export(double time)
{
    OFX::ChoiceParam& size_choice = params_.choice(ParamId::lut_size);
    const int chosen = size_choice.getValueAtTime(time);
    // The choice always returns to "Select Size"; its follow-up change is a plug-in edit.
    size_choice.setValue(0);
    if (chosen < 0 || static_cast<std::size_t>(chosen) >= LutSizeTable.size()) {
        log_and_post_export_failure(*this,
                                    "3D LUT Size choice " + std::to_string(chosen) + " outside its options");
        return;
    }
    const std::uint32_t n = static_cast<std::uint32_t>(LutSizeTable[static_cast<std::size_t>(chosen)].edge);
    if (n == 0) return;

    std::optional<std::filesystem::path> answer;
    try {
        answer = save_dialog()(default_lut_file_name(local_now()));
    } catch (const no_save_dialog& e) {
        log_and_post_export_failure(*this, e.what());
        return;
    }
    if (!answer || answer->empty()) return;

    // The look as the frame has it; render_lut switches grain, softness and halation off.
    RenderSettings settings;
    build_render_settings(settings, time, n * n, n);
    std::vector<host_float4> lattice = identity_lattice(n);

    try {
        const std::filesystem::path path = lut_export_path(*answer);
        gpu::device_set set;
        set.device = gpu::default_device();
        set.context = gpu::create_context(set.device);
        set.queue = gpu::create_command_queue(set.device, set.context);
        set.key = lut_export_device_key;
        const gpu::program program = gpu::create_program(set.device, set.context);
        {
            // Purged before the render too: entries a failed export of an older build left behind.
            const PurgeOnExit purge(core_);
            core_.purge_device_resources(lut_export_device_key);
            render_lut(core_, set, program, n * n, n, lattice, settings);
        }
        write_cube_file(path, n, lattice, local_now());
    } catch (const std::exception& e) {
        log_and_post_export_failure(*this, e.what());
    }
}

}  // namespace BrellixCore
