/*
 * Gathers the GPU objects one render needs into a ResourceSet, choosing them from the
 * RenderSettings. The choices cover pass buffers, camera pack, film and view LUTs, colour-science
 * matrices, halation, grain, grading curves and work buffers. load_resources takes the manager's
 * lock, and preparation::run fetches or builds each resource in a fixed order, holding it in the
 * set before later steps read it back. A failed camera pack or film LUT is logged and switches off
 * the settings that depend on them, so the caller's RenderSettings come back edited and later
 * steps skip those parts.
 */
#include <render/load_resources.h>

#include <exception>
#include <stdexcept>
#include <string>
#include <type_traits>

#include <colorscience/logger.h>

#include <render/cache_name.h>
#include <render/color_science.h>
#include <render/film_lut.h>
#include <render/LockedResources.h>
#include <render/view_lut.h>
#include <render/work_buffers.h>
#include <render/camera_matrices.h>
#include <render/exposure_curves.h>
#include <render/grading_resources.h>
#include <render/grain_resources.h>
#include <render/halation_resources.h>
#include <render/kernel_backends.h>

namespace BrellixCore {

// True when the chain needs a buffer besides the image: a softness pass, or halation on a log
// profile.
bool writes_second_buffer(const RenderSettings& settings)
{
    return settings.softness > 0.0f || (settings.hal_active && settings.log_profile);
}

namespace {

// The preparation of one render, with the manager's mutex held by `locked`.
template <typename Queue>
class preparation {
public:
    preparation(const LockedResources& locked, ResourceSet& set, std::uint64_t key, const Queue& queue,
                const gpu::program& program, RenderSettings& settings)
        : locked_(locked),
          manager_(locked.manager()),
          set_(set),
          key_(key),
          queue_(queue),
          program_(program),
          s_(settings)
    {}

    // Order matters: the camera pack is held before colour science and chromatic adaptation read
    // it from the set, and the raw grain map before the grain map built from it.
    void run()
    {
        // The profile of id 1 must exist; the render's own profile replaces it when registered.
        CameraProfile profile = manager_.get_camera(1);
        profile = manager_.get_camera(static_cast<std::uint32_t>(s_.profile_id));

        // Pass buffers come first, sized by the render and using the row bytes the entry wrote
        // into the settings.
        create_pass_buffers(locked_, key_, queue_, set_, s_.width, s_.height, s_.src_row_bytes,
                            s_.dst_row_bytes, s_.host_memory);
        // A failure here clears log_profile in guarded, so the later steps that fetch the pack
        // from the set are skipped instead of looking up a pack that was never held.
        if (s_.log_profile)
            guarded<std::exception>(
                [&] { set_.hold(locked_, ResourceId::camera_pack, manager_.camera_pack(profile)); });
        if (s_.film_lut_active)
            guarded<std::runtime_error>([&] {
                // Log profiles use the _ty loader; both loaders share one signature, so a pointer
                // to either is called with this preparation.
                const auto load = profile.log ? &load_film_lut_ty_for : &load_film_lut_for;
                set_.hold(locked_, ResourceId::film_lut, load(*this, profile));
            });
        // Reached only if neither guarded step failed, since either failure clears log_profile.
        if (s_.log_profile) {
            const camerapack::pack& pack = set_.get<camerapack::pack>(ResourceId::camera_pack);
            set_.hold(locked_, ResourceId::color_science,
                      load_color_science(locked_, key_, queue_, pack, profile));
            set_.hold(locked_, ResourceId::to_rec709_matrix,
                      load_to_rec709_matrix(locked_, key_, queue_, pack, profile));
            set_.hold(locked_, ResourceId::from_rec709_matrix,
                      load_from_rec709_matrix(locked_, key_, queue_, pack, profile));
        }
        if (s_.hal_active) halation();
        if (s_.grain_strength > 0.0f) {
            // The raw bitmap is held first because load_grain_map reads it back from the set.
            set_.hold(locked_, ResourceId::raw_grain_map, manager_.raw_grain_map(s_.film_stock));
            set_.hold(locked_, ResourceId::grain_map,
                      load_grain_map(locked_, key_, queue_, set_.get<Bitmap>(ResourceId::raw_grain_map),
                                     s_.film_stock, s_.width, s_.grain_size));
            set_.hold(locked_, ResourceId::grain_curve,
                      load_grain_curve(locked_, key_, queue_, s_.grain_curve, s_.log_profile));
        }
        if (s_.wheels_active)
            set_.hold(locked_, ResourceId::wheels,
                      load_wheels(locked_, key_, queue_, s_.wheels, s_.log_profile));
        if (s_.luma_curve_active)
            set_.hold(locked_, ResourceId::yrgb_curve, load_yrgb_curve(locked_, key_, queue_, s_.luma_curve));
        if (s_.rgb_curves_active)
            set_.hold(locked_, ResourceId::rgb_curves, load_rgb_curves(locked_, key_, queue_, s_.rgb_curves));
        if (s_.exposure_active && !s_.log_profile)  // camera-pack profiles expose in the chain
            set_.hold(locked_, ResourceId::exposure_curve,
                      load_exposure_curve(locked_, key_, queue_, profile, s_.exposure));
        if (s_.temp_tint_active) {
            // Log profiles adapt through the pack's gamut; other profiles load the profile's
            // temp/tint curve.
            if (s_.log_profile)
                set_.hold(locked_, ResourceId::chromatic_adaptation,
                          load_chromatic_adaptation(
                              locked_, key_, queue_,
                              set_.get<camerapack::pack>(ResourceId::camera_pack).gamut(), s_.temp, s_.tint));
            else
                set_.hold(locked_, ResourceId::temp_tint_curve,
                          load_temp_tint_curve(locked_, key_, queue_, profile, s_.temp, s_.tint));
        }
        // The 1-D view LUT wins when both flags are set, so at most one view LUT is held.
        if (s_.view_lut_1d_active)
            set_.hold(locked_, ResourceId::view_lut_1d,
                      load_view_lut_1d(locked_, key_, queue_, s_.film_stock));
        else if (s_.view_lut_3d_active)
            set_.hold(locked_, ResourceId::view_lut_3d,
                      load_view_lut_3d(locked_, key_, queue_, program_, s_.film_stock, s_.vibrance,
                                       s_.film_saturation));
        // The host's buffers: the chain's scratch, never the host's Source.
        if (!s_.host_memory && writes_second_buffer(s_))
            hold_work_buffer(ResourceId::pass_in, "BLUR", s_.width, s_.height, s_.src_row_bytes, 0);
    }

private:
    // Lets halation add its OpenCL-only buffers at compile time.
    static constexpr bool opencl = std::is_same_v<Queue, gpu::cl_command_queue>;

    static CacheEntry<gpu::texture<3>>& load_film_lut_for(preparation& p, const CameraProfile& profile)
    {
        return load_film_lut(p.locked_, p.key_, p.queue_, p.program_, profile, p.s_.film_stock, p.s_.vibrance,
                             p.s_.film_saturation);
    }
    static CacheEntry<gpu::texture<3>>& load_film_lut_ty_for(preparation& p, const CameraProfile& profile)
    {
        return load_film_lut_ty(p.locked_, p.key_, p.queue_, p.program_, profile, p.s_.film_stock,
                                p.s_.vibrance, p.s_.film_saturation);
    }

    // A step whose failure of type E only switches off what depends on camera packs and film LUTs.
    template <typename E, typename Step>
    void guarded(Step&& step)
    {
        // Exceptions not of type E leave run and load_resources. A caught one is logged, and six
        // flags are cleared in the caller's settings, so the pass chain sees those parts switched
        // off too.
        try {
            step();
        } catch (const E& e) {
            log_message(log_error, "load_resources", __FILE__, __LINE__, "%s", e.what());
            s_.log_profile = s_.film_lut_active = s_.view_lut_1d_active = s_.view_lut_3d_active = false;
            s_.temp_tint_active = s_.hal_active = false;
        }
    }

    // Everything here uses the proxy size except hal_input_tex, which is at full render size.
    void halation()
    {
        const std::uint32_t w = s_.hal_proxy_width, h = s_.hal_proxy_height;
        if constexpr (opencl) {  // the CUDA blur works on the work images themselves
            // 16 * w row bytes hold one 16-byte float4 per pixel without padding; a 480-wide proxy
            // gives 7680.
            hold_work_buffer(ResourceId::hal_blur_1, "HAL_BLUR_1", w, h, static_cast<std::int32_t>(16 * w),
                             1);
            hold_work_buffer(ResourceId::hal_blur_2, "HAL_BLUR_2", w, h, static_cast<std::int32_t>(16 * w),
                             1);
            // A CPU device accumulates the halation from the proxy's planes (pass_chain.h).
            if (const auto planes = halation_planes_of(s_); planes && runs_on_cpu_device(queue_))
                hold_work_buffer(ResourceId::hal_planes, "HAL_PLANES", planes->float4s(), 1,
                                 static_cast<std::int32_t>(16 * planes->float4s()), 1);
        }
        hold_work_image(ResourceId::hal_temp_tex, "HAL_TEMP_TEX", w, h);
        // The exposure ramp is held only for non-log profiles; the kernel curves below are held in
        // both cases, built with log_profile.
        if (!s_.log_profile)
            set_.hold(locked_, ResourceId::hal_exposure_curve,
                      load_hal_exposure_curve(locked_, key_, queue_, s_.hal_exposure));
        hold_work_image(ResourceId::hal_input_tex, "HAL_INPUT_TEX", s_.width, s_.height);
        hold_work_image(ResourceId::hal_map_tex, "HAL_MAP_TEX", w, h);
        set_.hold(locked_, ResourceId::hal_kernel_curves,
                  load_hal_kernel_curves(locked_, key_, queue_, s_.hal_kernel_power, s_.hal_falloff,
                                         s_.log_profile));
    }

    // Forwards to the free function with this preparation's lock, device key, queue and set.
    void hold_work_buffer(ResourceId id, const std::string& name, std::uint32_t width, std::uint32_t height,
                          std::int32_t row_bytes, std::int32_t flag)
    {
        BrellixCore::hold_work_buffer(locked_, key_, queue_, set_, id, name, width, height, row_bytes, flag);
    }

    void hold_work_image(ResourceId id, const std::string& name, std::uint32_t width, std::uint32_t height)
    {
        BrellixCore::hold_work_image(locked_, key_, queue_, set_, id, name, width, height);
    }

    // References only: the preparation lives for one run inside load_resources, while the lock,
    // manager, set and caller's objects outlive it.
    const LockedResources& locked_;
    ResourceManager& manager_;
    ResourceSet& set_;
    std::uint64_t key_;
    const Queue& queue_;
    const gpu::program& program_;
    // Non-const because guarded clears flags in the caller's settings.
    RenderSettings& s_;
};

}  // namespace

template <typename Queue>
ResourceSet load_resources(ResourceManager& manager, std::uint64_t device_key, const Queue& queue,
                           const gpu::program& program, RenderSettings& settings)
{
    // Declared before the lock, so on a failure the lock goes first and the set gives its uses
    // back under a lock of its own.
    ResourceSet set(manager);
    {
        // Scoped so the lock is released before the set is returned.
        const LockedResources locked(manager);
        preparation<Queue>(locked, set, device_key, queue, program, settings).run();
    }
    return set;
}

// Instantiated for the OpenCL and CUDA queues, since callers elsewhere link to these.
template ResourceSet load_resources(ResourceManager&, std::uint64_t, const gpu::cl_command_queue&,
                                    const gpu::program&, RenderSettings&);
template ResourceSet load_resources(ResourceManager&, std::uint64_t, const gpu::cu_command_queue&,
                                    const gpu::program&, RenderSettings&);

}  // namespace BrellixCore
