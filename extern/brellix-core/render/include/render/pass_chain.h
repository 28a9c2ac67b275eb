#pragma once
// The pass chain: renders one image in place by queueing the kernels of the film emulation in a
// fixed order, each stage only when its settings flag says it changes the image:
//   1. camera stage (exposure, white balance, the capture of the halation input),
//   2. halation build at the proxy size (resample, accumulate, soften three times; on an OpenCL
//      CPU device the accumulation reads the proxy from a buffer),
//   3. film stage (halation composite, image softness, grain, film LUT),
//   4. early end when only the halation map is to be viewed,
//   5. finishing stage (grading controls and the print-film view LUT).
// Camera profiles with a camera pack (`log_profile`) run every stage in a form of their own.
//
// Written once over a backend (kernel_backends.h) and a view of the render's resources, so the
// OpenCL and CUDA forms are the same code; `render_cl` and `render_cu` are the renderer's forms.
// The chain only queues work and never waits; nothing is caught, so a failure leaves the image
// and the work objects partly processed. It keeps no state between calls.
//
// The second buffer is the chain's scratch (halation capture of camera-pack profiles, image
// softness), at least as wide and high as the image; its content afterwards is unspecified.
// Settings without softness, grain and halation never touch it, so it may be the image itself.
// Work images and buffers are written; two chains must not share them at the same time.

#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <type_traits>
#include <variant>

#include <Brellix/CameraPack.h>
#include <Brellix/ColorScienceGpu.h>
#include <colorscience/transfer_functions.h>
#include <kernel_library/data_range_ids.h>
#include <kernel_library/launch.h>

#include <render/RenderSettings.h>
#include <render/ResourceSet.h>
#include <render/gaussian_blur.h>
#include <render/halation_resources.h>
#include <render/kernel_backends.h>

namespace BrellixCore {

// One direction of a camera's transfer function as apply_transfer_function takes it.
template <typename Backend>
struct transfer_direction {
    kernels::float4_argument left_bounds;
    float mid;
    kernels::float4_argument right_bounds;
    const typename Backend::template texture_type<1>& texture;
};

// The render's resources as a backend's objects, read from a ResourceSet. A missing id throws
// std::out_of_range, an object of the other backend std::bad_variant_access.
template <typename Backend>
class held_resources {
    static kernels::float4_argument value_of(const ColorScienceGpu::boundary_points& v)
    {
        return {v[0], v[1], v[2], v[3]};
    }

public:
    explicit held_resources(const ResourceSet& set) : set_(set) {}

    template <int N>
    const typename Backend::template texture_type<N>& texture(ResourceId id) const
    {
        return set_.get<typename Backend::template texture_type<N>>(id);
    }
    typename Backend::buffer_type& buffer(ResourceId id) const
    {
        return set_.get<typename Backend::buffer_type>(id);
    }
    std::int32_t data_range() const
    {
        return set_.get<camerapack::pack>(ResourceId::camera_pack).data_range();
    }
    // Camera encoding to linear, split at the code value of 18 % grey.
    transfer_direction<Backend> to_linear() const
    {
        const ColorScienceGpu& science = set_.get<ColorScienceGpu>(ResourceId::color_science);
        return {value_of(science.to_linear_left_bounds), science.to_linear_mid,
                value_of(science.to_linear_right_bounds),
                std::get<typename Backend::template texture_type<1>>(science.to_linear_texture)};
    }
    // Linear to camera encoding, split at linear 18 % grey.
    transfer_direction<Backend> from_linear() const
    {
        const ColorScienceGpu& science = set_.get<ColorScienceGpu>(ResourceId::color_science);
        return {value_of(science.from_linear_left_bounds), 0.18f, value_of(science.from_linear_right_bounds),
                std::get<typename Backend::template texture_type<1>>(science.from_linear_texture)};
    }

private:
    const ResourceSet& set_;
};

template <typename Backend, typename Resources>
class pass_chain {
    // The halation map's blur on work buffers starts OpenCL-only kernels, the one on the work
    // images CUDA-only ones: the form is chosen at compile time.
    static_assert(std::is_same_v<decltype(Backend::halation_blur_on_buffers), const bool>);

public:
    using buffer_type = typename Backend::buffer_type;
    template <int N>
    using texture_type = typename Backend::template texture_type<N>;

    pass_chain(Backend& backend, const Resources& resources, buffer_type& second, buffer_type& image,
               const RenderSettings& settings)
        : backend_(backend), resources_(resources), second_(second), image_(image), s_(settings)
    {}

    void run()
    {
        if (s_.exposure_active || s_.temp_tint_active || s_.hal_active) camera_stage();
        if (s_.hal_active) halation_build();
        if (s_.film_lut_active || s_.hal_active || s_.softness > 0.0f || s_.grain_strength > 0.0f)
            film_stage();
        if (halation_alone()) return;
        if (s_.monochrome || s_.luma_curve_active || s_.lgg_active || s_.wheels_active ||
            s_.rgb_curves_active || s_.levels_active || s_.view_lut_1d_active || s_.view_lut_3d_active ||
            s_.saturation_active)
            finishing_stage();
    }

private:
    // ---------------------------------------------------------------- launches

    // Kernel over `dims` on `target` with its prefix (buffer, width, height, pitch, is_half),
    // then `args`. Pitch is int for every kernel but convert_data_range.
    template <typename Pitch = int, typename Kernel, typename... Args>
    void on(const dims2& dims, buffer_type& target, const Kernel& kernel, const Args&... args)
    {
        kernel(backend_, dims, target, static_cast<unsigned>(target.width),
               static_cast<unsigned>(target.height), static_cast<Pitch>(target.pitch), false, args...);
    }
    // Over the image's size: every launch but those of the halation build.
    template <typename Kernel, typename... Args>
    void on_image(const Kernel& kernel, const Args&... args)
    {
        on(image_dims(), image_, kernel, args...);
    }
    template <typename Kernel, typename... Args>
    void on_second(const Kernel& kernel, const Args&... args)
    {
        on(image_dims(), second_, kernel, args...);
    }
    dims2 image_dims() const { return {image_.width, image_.height}; }
    dims2 proxy_dims() const { return {s_.hal_proxy_width, s_.hal_proxy_height}; }

    template <int N>
    const texture_type<N>& texture(ResourceId id) const
    {
        return resources_.template texture<N>(id);
    }
    // A look-up texture's size argument: its texels along the first dimension.
    template <int N>
    static unsigned size_of(const texture_type<N>& texture)
    {
        return static_cast<unsigned>(texture.width);
    }

    // ---------------------------------------------------------------- conversions

    static_assert(colorscience::data_range::limited == BRELLIX_DATA_RANGE_LIMITED &&
                      colorscience::data_range::full == BRELLIX_DATA_RANGE_FULL,
                  "the kernels read the host's data range ids");

    bool range_conversion_needed() const
    {
        return resources_.data_range() == colorscience::data_range::limited;
    }

    void convert_data_range(colorscience::data_range::type from, colorscience::data_range::type to)
    {
        on<unsigned>(image_dims(), image_, kernels::launch::convert_data_range, static_cast<unsigned>(from),
                     static_cast<unsigned>(to));
    }
    void full_to_legal_range()
    {
        convert_data_range(colorscience::data_range::full, colorscience::data_range::limited);
    }
    void legal_to_full_range()
    {
        convert_data_range(colorscience::data_range::limited, colorscience::data_range::full);
    }

    // Any direction whose texture is one of the backend's (a wrapping backend reuses the view).
    template <typename Direction>
    void transfer(const Direction& d)
    {
        on_image(kernels::launch::apply_transfer_function, d.left_bounds, d.mid, d.right_bounds,
                 size_of<1>(d.texture), d.texture);
    }
    void to_linear() { transfer(resources_.to_linear()); }
    void to_camera_encoding() { transfer(resources_.from_linear()); }

    void to_cineon_rec709()
    {
        if (range_conversion_needed()) full_to_legal_range();
        to_linear();
        on_image(kernels::launch::apply_matrix, resources_.buffer(ResourceId::to_rec709_matrix));
        on_image(kernels::launch::lin_to_cin);
    }
    void from_cineon_rec709()
    {
        on_image(kernels::launch::cin_to_lin);
        on_image(kernels::launch::apply_matrix, resources_.buffer(ResourceId::from_rec709_matrix));
        to_camera_encoding();
        if (range_conversion_needed()) legal_to_full_range();
    }

    // ---------------------------------------------------------------- stages

    // "View Halation Alone" shows the halation map only while there is halation: a LUT export,
    // which switches halation off, keeps its film stage whatever the view switch says.
    bool halation_alone() const { return s_.hal_view_map && s_.hal_active; }

    void camera_stage()
    {
        if (!s_.log_profile) {
            if (s_.exposure_active) {
                const auto& curve = texture<1>(ResourceId::exposure_curve);
                on_image(kernels::launch::apply_1d_lut, size_of<1>(curve), 1.0f, curve);
            }
            if (s_.hal_active) {
                const auto& curve = texture<1>(ResourceId::hal_exposure_curve);
                on_image(kernels::launch::buffer_to_hal_texture, static_cast<int>(size_of<1>(curve)), curve,
                         texture<2>(ResourceId::hal_input_tex));
            }
            if (s_.temp_tint_active) {
                const auto& curve = texture<1>(ResourceId::temp_tint_curve);
                on_image(kernels::launch::apply_2d_lut, size_of<1>(curve), curve);
            }
            return;
        }
        const bool convert = range_conversion_needed();
        if (convert) full_to_legal_range();
        to_linear();
        if (s_.exposure_active)
            on_image(kernels::launch::apply_exposure, std::pow(2.0f, s_.exposure), -100.0f);  // no clamp
        if (s_.hal_active) capture_halation_input();
        if (s_.temp_tint_active)
            on_image(kernels::launch::apply_chromatic_adaptation,
                     resources_.buffer(ResourceId::chromatic_adaptation));
        to_camera_encoding();
        if (convert) legal_to_full_range();
    }

    // Camera-pack profiles: the linear image, exposed for the halation, as Cineon Rec.709 in the
    // halation input image, through the second buffer.
    void capture_halation_input()
    {
        kernels::launch::copy(backend_, image_dims(), image_, second_, static_cast<unsigned>(second_.width),
                              static_cast<unsigned>(second_.height), static_cast<int>(image_.pitch),
                              static_cast<int>(second_.pitch), false);
        if (s_.hal_exposure_active)
            on_second(kernels::launch::apply_exposure, std::pow(2.0f, s_.hal_exposure), -1.0f);
        on_second(kernels::launch::apply_matrix, resources_.buffer(ResourceId::to_rec709_matrix));
        on_second(kernels::launch::lin_to_cin);
        on_second(kernels::launch::buffer_to_texture, texture<2>(ResourceId::hal_input_tex));
    }

    void halation_build()
    {
        const auto& input = texture<2>(ResourceId::hal_input_tex);
        const auto& temp = texture<2>(ResourceId::hal_temp_tex);
        const auto& map = texture<2>(ResourceId::hal_map_tex);
        const float ratio = static_cast<float>(temp.width) / static_cast<float>(input.width);
        kernels::launch::resize_texture_bicubic(backend_, proxy_dims(), static_cast<unsigned>(temp.width),
                                                static_cast<unsigned>(temp.height), ratio, input, temp);
        accumulate_halation(temp, map);
        if (s_.hal_soften > 0.0f) soften_halation_map(map, temp);
    }

    // The texture form reads the proxy through filtered image reads, which a GPU does in hardware;
    // an OpenCL CPU device filters them in software, so there the proxy goes to the planes buffer
    // and is read from it (kernel_library/halation_planes.h).
    void accumulate_halation(const texture_type<2>& temp, const texture_type<2>& map)
    {
        const auto& curves = texture<1>(ResourceId::hal_kernel_curves);
        if constexpr (Backend::halation_blur_on_buffers) {  // the OpenCL form
            if (const auto planes = halation_planes_of(s_); planes && backend_.on_cpu_device()) {
                auto& buffer = resources_.buffer(ResourceId::hal_planes);
                if (buffer.width * buffer.height < planes->float4s())
                    throw std::logic_error("The halation planes buffer is smaller than its layout");
                kernels::launch::hal_input_curve_to_planes(backend_, dims1{planes->curve_texels}, buffer,
                                                           planes->curve_texels, curves);
                kernels::launch::hal_proxy_planes(backend_, planes->plane_dims(), buffer, s_.hal_proxy_width,
                                                  s_.hal_proxy_height, planes->curve_texels, planes->pad,
                                                  planes->row, temp);
                kernels::launch::hal_accumulate_planes(
                    backend_,
                    kernels::halation_planes::accumulate_dims(s_.hal_proxy_width, s_.hal_proxy_height),
                    s_.hal_proxy_width, s_.hal_proxy_height, s_.hal_radius, s_.hal_rotation, s_.hal_green,
                    curves, buffer, planes->curve_texels, planes->pad, planes->row, map);
                return;
            }
        }
        kernels::launch::hal_accumulate_tex(backend_, proxy_dims(), s_.hal_proxy_width, s_.hal_proxy_height,
                                            s_.hal_radius, s_.hal_rotation, s_.hal_green, curves, temp, map);
    }

    // Three blurs in a row, each with sigma hal_soften / 1.75.
    void soften_halation_map(const texture_type<2>& map, const texture_type<2>& temp)
    {
        const float sigma = s_.hal_soften / 1.75f;
        if constexpr (!Backend::halation_blur_on_buffers) {
            for (int i = 0; i < 3; ++i) gaussian_blur_tex(backend_, map, temp, sigma);
        } else {
            auto& blur = resources_.buffer(ResourceId::hal_blur_1);
            auto& scratch = resources_.buffer(ResourceId::hal_blur_2);
            on(proxy_dims(), blur, kernels::launch::texture_to_buffer, map);
            for (int i = 0; i < 3; ++i) gaussian_blur(backend_, blur, scratch, sigma);
            on(proxy_dims(), blur, kernels::launch::buffer_to_texture, map);
        }
    }

    void film_stage()
    {
        if (!s_.log_profile) {
            halation_composite();
            if (halation_alone()) return;
            image_blur();
            grain();
            film_lut();
        } else if (s_.film_stock_enable) {
            film_lut();
            halation_composite();
            if (halation_alone()) return;
            image_blur();
            grain();
        } else {
            to_cineon_rec709();
            halation_composite();
            if (halation_alone()) return;  // the view map stays in Cineon Rec.709
            image_blur();
            grain();
            from_cineon_rec709();
        }
    }

    void halation_composite()
    {
        if (!s_.hal_active) return;
        on_image(kernels::launch::hal_blend_tex, s_.log_profile, false, s_.hal_strength, s_.hal_brightness,
                 s_.hal_saturation, s_.hal_view_map, texture<1>(ResourceId::hal_kernel_curves),
                 texture<2>(ResourceId::hal_map_tex));
    }

    void image_blur()
    {
        if (s_.softness > 0.0f) gaussian_blur(backend_, image_, second_, s_.softness);
    }

    void grain()
    {
        if (!(s_.grain_strength > 0.0f)) return;
        const auto& map = texture<2>(ResourceId::grain_map);
        on_image(kernels::launch::apply_grain, s_.grain_strength, s_.grain_saturation,
                 static_cast<unsigned>(map.width), static_cast<unsigned>(map.height),
                 static_cast<unsigned>(s_.grain_col_offset), static_cast<unsigned>(s_.grain_row_offset), map,
                 texture<1>(ResourceId::grain_curve));
    }

    void film_lut()
    {
        if (!s_.film_lut_active) return;
        const auto& lut = texture<3>(ResourceId::film_lut);
        on_image(kernels::launch::apply_3d_lut, size_of<3>(lut), s_.film_luma, s_.film_chroma, 1.0f, lut);
    }

    void finishing_stage()
    {
        const bool in_cineon = s_.log_profile && !s_.film_stock_enable;
        if (in_cineon) to_cineon_rec709();
        if (s_.monochrome) on_image(kernels::launch::apply_saturation, 0.0f);
        if (s_.luma_curve_active) {
            const auto& curve = texture<1>(ResourceId::yrgb_curve);
            on_image(kernels::launch::apply_yrgb_curve, static_cast<int>(size_of<1>(curve)), curve);
        }
        if (s_.lgg_active) {
            if (s_.log_profile)
                on_image(kernels::launch::apply_lift_gamma_gain, 0.08f, 0.73f, s_.lift * 0.5f,
                         s_.gamma * 0.25f, s_.gain * 0.5f);
            else
                on_image(kernels::launch::apply_lift_gamma_gain, 0.05f, 0.95f, s_.lift * 0.5f,
                         s_.gamma * 0.5f, s_.gain / 1.5f);
        }
        if (s_.wheels_active) {
            auto& wheels = resources_.buffer(ResourceId::wheels);
            if (s_.log_profile)
                on_image(kernels::launch::apply_color_wheels_log, wheels);
            else
                on_image(kernels::launch::apply_color_wheels, wheels);
        }
        if (s_.rgb_curves_active) {
            const auto& curves = texture<1>(ResourceId::rgb_curves);
            on_image(kernels::launch::apply_rgb_curves, static_cast<int>(size_of<1>(curves)), curves);
        }
        if (s_.levels_active)
            on_image(kernels::launch::apply_levels, s_.black_point, s_.mid_point, s_.white_point);
        if (s_.view_lut_1d_active) {
            const auto& lut = texture<1>(ResourceId::view_lut_1d);
            on_image(kernels::launch::apply_1d_lut, size_of<1>(lut), s_.print_film, lut);
        } else if (s_.view_lut_3d_active) {
            const auto& lut = texture<3>(ResourceId::view_lut_3d);
            on_image(kernels::launch::apply_3d_lut, size_of<3>(lut), 1.0f, 1.0f, s_.print_film, lut);
        }
        if (s_.saturation_active) on_image(kernels::launch::apply_saturation, s_.saturation);
        if (in_cineon) from_cineon_rec709();
    }

    Backend& backend_;
    const Resources& resources_;
    buffer_type& second_;
    buffer_type& image_;
    const RenderSettings& s_;
};

// Runs the chain on `image` with `second` as its scratch.
template <typename Backend, typename Resources>
void run_pass_chain(Backend& backend, const Resources& resources, typename Backend::buffer_type& second,
                    typename Backend::buffer_type& image, const RenderSettings& settings)
{
    pass_chain<Backend, Resources>(backend, resources, second, image, settings).run();
}

// The renderer's forms over a render's ResourceSet.
void render_cl(const gpu::cl_command_queue& queue, const gpu::cl_program& program, gpu::cl_buffer& second,
               gpu::cl_buffer& image, const ResourceSet& resources, const RenderSettings& settings);
void render_cu(const gpu::cu_command_queue& queue, const gpu::cu_program& program, gpu::cu_buffer& second,
               gpu::cu_buffer& image, const ResourceSet& resources, const RenderSettings& settings);

}  // namespace BrellixCore
