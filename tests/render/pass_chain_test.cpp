// The pass chain's launches on the recording backend: a table of settings and the kernels each
// queues, with their arguments. A launch is written compactly: the kernel, "@second" when it
// works on the second buffer, the launch size in brackets unless it is the image's size of a
// kernel with a buffer prefix (buffer, width, height, pitch, is_half), then the arguments after
// that prefix.
#include <gtest/gtest.h>

#include <map>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include <render/pass_chain.h>
#include <render/recording_backend.h>

namespace BrellixCore {
namespace {

using launches = std::vector<std::string>;

recorded_buffer named_buffer(const std::string& name, std::uint64_t width, std::uint64_t height,
                             std::uint64_t pitch)
{
    // The name is what the recorded launches show for this buffer, so the expected tables and the
    // compact prefix table refer to buffers by these strings.
    recorded_buffer b;
    b.name = name;
    b.width = width;
    b.height = height;
    b.pitch = pitch;
    return b;
}

template <int N>
recorded_texture<N> named_texture(const std::string& name, std::uint64_t width, std::uint64_t height = 1)
{
    // The height defaults to 1, so the one-dimensional curves give only a width.
    recorded_texture<N> t;
    t.name = name;
    t.width = width;
    t.height = height;
    return t;
}

// The resources of a 40 x 20 render with a 10 x 5 halation proxy, each named after its id; every
// look-up is recorded.
class recorded_resources {
public:
    // The range is returned as given by data_range(). A value of 0 makes the chain wrap each
    // camera curve in convert_data_range launches, as the range 0 cases expect; 1 adds none.
    explicit recorded_resources(std::int32_t data_range) : range_(data_range)
    {
        // Every 1-D curve is 4096 texels wide, which is the 4096 the expected curve launches show
        // before a curve name, as in "apply_1d_lut 4096 1 exposure_curve".
        for (const auto& [id, name] :
             std::map<ResourceId, std::string>{{ResourceId::exposure_curve, "exposure_curve"},
                                               {ResourceId::hal_exposure_curve, "hal_exposure_curve"},
                                               {ResourceId::grain_curve, "grain_curve"},
                                               {ResourceId::yrgb_curve, "yrgb_curve"},
                                               {ResourceId::view_lut_1d, "view_lut_1d"},
                                               {ResourceId::temp_tint_curve, "temp_tint_curve"},
                                               {ResourceId::rgb_curves, "rgb_curves"},
                                               {ResourceId::hal_kernel_curves, "hal_kernel_curves"}})
            textures_1d_[id] = named_texture<1>(name, 4096);
        // The input texture is the full 40 x 20 image, while the temporary and map textures are
        // the 10 x 5 proxy. This matches the resample launch that reads hal_input_tex and writes
        // hal_temp_tex over [10 5].
        textures_2d_[ResourceId::hal_input_tex] = named_texture<2>("hal_input_tex", 40, 20);
        textures_2d_[ResourceId::hal_temp_tex] = named_texture<2>("hal_temp_tex", 10, 5);
        textures_2d_[ResourceId::hal_map_tex] = named_texture<2>("hal_map_tex", 10, 5);
        // Its 256 x 128 size is printed in the grain launch, followed by the column and row
        // offsets 3 and 7 from the settings.
        textures_2d_[ResourceId::grain_map] = named_texture<2>("grain_map", 256, 128);
        textures_3d_[ResourceId::film_lut] = named_texture<3>("film_lut", 64, 64);
        textures_3d_[ResourceId::view_lut_3d] = named_texture<3>("view_lut_3d", 64, 64);
        // Only the names of these buffers appear in the launches, so a token 4 x 1 size is enough.
        for (const auto& [id, name] :
             std::map<ResourceId, std::string>{{ResourceId::to_rec709_matrix, "to_rec709_matrix"},
                                               {ResourceId::from_rec709_matrix, "from_rec709_matrix"},
                                               {ResourceId::chromatic_adaptation, "chromatic_adaptation"},
                                               {ResourceId::wheels, "wheels"}})
            buffers_[id] = named_buffer(name, 4, 1, 4);
        // The blur buffers have the proxy size and a pitch of 10, the same values as the
        // hal_blur_1 entry of the compact prefix table. That is why launches on hal_blur_1 print
        // as "@hal_blur_1".
        buffers_[ResourceId::hal_blur_1] = named_buffer("hal_blur_1", 10, 5, 10);
        buffers_[ResourceId::hal_blur_2] = named_buffer("hal_blur_2", 10, 5, 10);
        // 4096 curve texels and steps, and three 22 x 11 planes (radius 0.1 texels: 3 of padding), in float4s.
        buffers_[ResourceId::hal_planes] = named_buffer("hal_planes", 2230, 1, 2230);
    }

    template <int N>
    const recorded_texture<N>& texture(ResourceId id) const
    {
        // The id is recorded before the look-up, so looked_up collects every resource the chain
        // asked for, whatever its kind.
        looked_up.insert(id);
        // if constexpr picks the map by N at compile time, so only the branch whose element type
        // matches the return type is instantiated.
        if constexpr (N == 1)
            return textures_1d_.at(id);
        else if constexpr (N == 2)
            return textures_2d_.at(id);
        else
            return textures_3d_.at(id);
    }
    // It hands out a non-const reference from a const accessor, because the chain writes into
    // buffers; that is why buffers_ is mutable.
    recorded_buffer& buffer(ResourceId id) const
    {
        looked_up.insert(id);
        return buffers_.at(id);
    }
    std::int32_t data_range() const
    {
        // Reading the data range counts as a use of the camera pack, so the every_stage_off case
        // also proves the range is never read.
        looked_up.insert(ResourceId::camera_pack);
        return range_;
    }
    transfer_direction<recording_backend> to_linear() const
    {
        looked_up.insert(ResourceId::color_science);
        // These vectors and the scalar are printed in the to_linear launch as "(0 0 0.125 0.25)
        // 0.375 (0.875 0.75 1 1)", ahead of the curve width and name.
        return {{0, 0, 0.125f, 0.25f}, 0.375f, {0.875f, 0.75f, 1, 1}, to_linear_};
    }
    transfer_direction<recording_backend> from_linear() const
    {
        looked_up.insert(ResourceId::color_science);
        // 0.18f is not exactly representable, so the expected to_camera text shows it as
        // 0.180000007, its nearest float to nine significant digits.
        return {{0, 0, 0.25f, 0.125f}, 0.18f, {0.75f, 0.875f, 1, 1}, from_linear_};
    }

    // It is mutable so that the const accessors can record look-ups. The test requires it to stay
    // empty only when a case expects no launches.
    mutable std::set<ResourceId> looked_up;

private:
    std::int32_t range_;
    std::map<ResourceId, recorded_texture<1>> textures_1d_;
    std::map<ResourceId, recorded_texture<2>> textures_2d_;
    std::map<ResourceId, recorded_texture<3>> textures_3d_;
    mutable std::map<ResourceId, recorded_buffer> buffers_;
    recorded_texture<1> to_linear_ = named_texture<1>("to_linear", 4096);
    recorded_texture<1> from_linear_ = named_texture<1>("from_linear", 4096);
};

// ---------------------------------------------------------------- expected launches

std::string text(float v)
{
    // Expected numbers are formatted by the recorder's own function, so a value such as 0.01f
    // matches its recorded text 0.00999999978 exactly.
    return recording_backend::text(v);
}

// The four launches of a buffer blur of `image` (w x h, pitch p) with `scratch` (pitch q).
launches blur(const std::string& image, unsigned w, unsigned h, unsigned p, const std::string& scratch,
              unsigned q, float sigma)
{
    // The coefficients come from the same function and size as the chain's blur, so the
    // expectation follows whatever values it yields instead of fixed numbers.
    const GaussianCoefficients c = gaussian_coefficients_for(w, h, sigma);
    const std::string k = text(c.b1) + " " + text(c.b2) + " " + text(c.a0) + " " + text(c.a1) + " " +
                          text(c.a2) + " " + text(c.a3) + " " + text(c.coefp) + " " + text(c.coefn) +
                          " false";
    // This turns sizes and pitches into the decimal text that the recorder writes for integers.
    const auto n = [](unsigned v) {
        return std::to_string(v);
    };
    // Trace for image_blur (w 40, h 20, p 48, q 44): the first pass runs over 40 and writes into
    // second. The transpose then writes image back with pitch 20, the row length of the transposed
    // layout. The second pass runs over 20, and the last transpose restores pitch 48. None of
    // these launches begins with a known prefix, so their sizes are always printed.
    return {"recursive_gaussian [" + n(w) + "] " + image + " " + scratch + " " + n(w) + " " + n(h) + " " +
                n(p) + " " + n(q) + " " + k,
            "transpose [" + n(w) + " " + n(h) + "] " + scratch + " " + image + " " + n(w) + " " + n(h) + " " +
                n(q) + " " + n(h) + " false local 32",
            "recursive_gaussian [" + n(h) + "] " + image + " " + scratch + " " + n(h) + " " + n(w) + " " +
                n(h) + " " + n(h) + " " + k,
            "transpose [" + n(h) + " " + n(w) + "] " + scratch + " " + image + " " + n(h) + " " + n(w) + " " +
                n(h) + " " + n(p) + " false local 32"};
}

// The four texture passes of a work-image blur (the CUDA form).
launches texture_blur(float sigma)
{
    // The work-image form always blurs the 10 x 5 proxy. The vertical passes are launched over 10
    // columns and the horizontal passes over 5 rows.
    const GaussianCoefficients c = gaussian_coefficients_for(10, 5, sigma);
    const std::string k = text(c.b1) + " " + text(c.b2) + " " + text(c.a0) + " " + text(c.a1) + " " +
                          text(c.a2) + " " + text(c.a3) + " " + text(c.coefp) + " " + text(c.coefn);
    // Down goes from the map to the temporary texture and across comes back, so each blur ends in
    // hal_map_tex, ready for the next one or for the composite.
    const std::string down = " hal_map_tex hal_temp_tex hal_temp_tex";
    const std::string across = " hal_temp_tex hal_map_tex hal_map_tex";
    return {"recursive_gaussian_vertical_pass1 [10] 10 5 " + k + down,
            "recursive_gaussian_vertical_pass2 [10] 10 5 " + k + down,
            "recursive_gaussian_horizontal_pass1 [5] 10 5 " + k + across,
            "recursive_gaussian_horizontal_pass2 [5] 10 5 " + k + across};
}

// The left operand is taken by value and appended to, so joining the shared constants below never
// changes them.
launches operator+(launches a, const launches& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

const launches to_linear = {"apply_transfer_function (0 0 0.125 0.25) 0.375 (0.875 0.75 1 1) 4096 to_linear"};
const launches to_camera = {
    "apply_transfer_function (0 0 0.25 0.125) 0.180000007 (0.75 0.875 1 1) 4096 from_linear"};
// The Cineon conversion is linearise, then the Rec.709 matrix, then lin_to_cin. from_cineon undoes
// these steps in reverse order.
const launches to_cineon = to_linear + launches{"apply_matrix to_rec709_matrix", "lin_to_cin"};
const launches from_cineon = launches{"cin_to_lin", "apply_matrix from_rec709_matrix"} + to_camera;
// The two range conversions differ only in the order of their arguments.
const launches limited_to_full = {"convert_data_range 0 1"};
const launches full_to_limited = {"convert_data_range 1 0"};

// The halation capture of a camera-pack profile, without exposure.
const launches capture = {"copy [40 20] image second 40 20 48 44 false",
                          "apply_matrix@second to_rec709_matrix", "lin_to_cin@second",
                          "buffer_to_texture@second hal_input_tex"};

// Resample, accumulate and soften (hal_soften 3.5: sigma 2), on buffers or on the work images;
// on a CPU device the accumulation reads the proxy from its planes.
launches halation_build(bool on_buffers, bool cpu_device = false)
{
    const launches resample = {"resize_texture_bicubic [10 5] 10 5 0.25 hal_input_tex hal_temp_tex"};
    const std::string disc = "10 5 0.00999999978 0.5 0.300000012 hal_kernel_curves ";
    // On a CPU device, the accumulation first writes the curves into the planes buffer, then the
    // proxy padded to 22 x 11, and reads both back. Otherwise a single launch over the proxy reads
    // hal_temp_tex directly.
    const launches accumulate =
        cpu_device ? launches{"hal_input_curve_to_planes [4096] hal_planes 4096 hal_kernel_curves",
                              "hal_proxy_planes [22 11] hal_planes 10 5 4096 3 22 hal_temp_tex",
                              "hal_accumulate_planes [1 5] " + disc + "hal_planes 4096 3 22 hal_map_tex"}
                   : launches{"hal_accumulate_tex [10 5] " + disc + "hal_temp_tex hal_map_tex"};
    // The CUDA form blurs the work images in place three times, so no copies between texture and
    // buffer are queued.
    if (!on_buffers)
        return resample + accumulate + texture_blur(2.0f) + texture_blur(2.0f) + texture_blur(2.0f);
    // The buffer form copies the map into hal_blur_1, blurs it there three times with hal_blur_2
    // as scratch, and copies it back into the map texture.
    const launches one = blur("hal_blur_1", 10, 5, 10, "hal_blur_2", 10, 2.0f);
    return resample + accumulate + launches{"texture_to_buffer@hal_blur_1 [10 5] hal_map_tex"} + one + one +
           one + launches{"buffer_to_texture@hal_blur_1 [10 5] hal_map_tex"};
}

launches composite(bool log, bool view_map)
{
    // The first flag is the log profile and the third is the view-map switch. The two kernel
    // curves and the map texture are what the blend reads.
    return {std::string("hal_blend_tex ") + (log ? "true" : "false") + " false 0.5 0.25 0.75 " +
            (view_map ? "true" : "false") + " hal_kernel_curves hal_map_tex"};
}

// The softness blur covers the whole image and uses the second buffer as scratch.
const launches image_blur = blur("image", 40, 20, 48, "second", 44, 0.5f);
const launches grain = {"apply_grain 0.25 1 256 128 3 7 grain_map grain_curve"};

// ---------------------------------------------------------------- settings

RenderSettings halation_settings()
{
    RenderSettings s;
    s.hal_active = true;
    s.hal_proxy_width = 10;
    s.hal_proxy_height = 5;
    // A radius of 0.01 is printed as 0.00999999978 in the accumulation arguments.
    s.hal_radius = 0.01f;
    s.hal_rotation = 0.5f;
    s.hal_soften = 3.5f;
    s.hal_strength = 0.5f;
    s.hal_brightness = 0.25f;
    s.hal_saturation = 0.75f;
    return s;
}

// Softness, grain and the film LUT on, on top of the halation.
RenderSettings film_settings()
{
    // The film LUT's luma 0.75 and chroma 0.5 appear in "apply_3d_lut 64 0.75 0.5 1 film_lut".
    RenderSettings s = halation_settings();
    s.softness = 0.5f;
    s.grain_strength = 0.25f;
    s.grain_col_offset = 3;
    s.grain_row_offset = 7;
    s.film_lut_active = true;
    s.film_luma = 0.75f;
    s.film_chroma = 0.5f;
    return s;
}

struct chain_case {
    std::string name;
    RenderSettings settings;
    // With the default data range of 1, no range conversions are queued.
    std::int32_t data_range = 1;
    // This selects the recorder: true uses recording_backend, and false uses
    // recording_cuda_backend with the work-image blur.
    bool halation_on_buffers = true;
    launches expected;
    // It is read only when halation_on_buffers is true.
    bool cpu_device = false;  // of the OpenCL form
};

std::ostream& operator<<(std::ostream& out, const chain_case& c)
{
    // Printing only the name keeps gtest from dumping the raw bytes of the settings when a case
    // fails.
    return out << c.name;
}

std::vector<chain_case> chain_cases()
{
    std::vector<chain_case> cases;
    // This case also requires that nothing is looked up.
    cases.push_back({"every_stage_off", RenderSettings{}, 1, true, {}});

    {  // Every stage of a profile without camera pack.
        RenderSettings s = film_settings();
        s.exposure_active = s.temp_tint_active = s.saturation_active = true;
        s.saturation = 1.5f;
        // Exposure is a 1-D LUT on a plain profile. The halation input is built from its exposure
        // curve, and saturation comes after the film LUT, at the very end.
        cases.push_back({"plain_profile_every_stage", std::move(s), 1, true,
                         launches{"apply_1d_lut 4096 1 exposure_curve",
                                  "buffer_to_hal_texture 4096 hal_exposure_curve hal_input_tex",
                                  "apply_2d_lut 4096 temp_tint_curve"} +
                             halation_build(true) + composite(false, false) + image_blur + grain +
                             launches{"apply_3d_lut 64 0.75 0.5 1 film_lut", "apply_saturation 1.5"}});
    }
    {  // The same on a CPU device: the accumulation from the proxy's planes.
        RenderSettings s = halation_settings();
        cases.push_back({"halation_on_cpu_device", std::move(s), 1, true,
                         launches{"buffer_to_hal_texture 4096 hal_exposure_curve hal_input_tex"} +
                             halation_build(true, true) + composite(false, false),
                         true});
    }
    {  // The same with the CUDA form of the halation blur.
        RenderSettings s = halation_settings();
        cases.push_back({"halation_blur_on_work_images", std::move(s), 1, false,
                         launches{"buffer_to_hal_texture 4096 hal_exposure_curve hal_input_tex"} +
                             halation_build(false) + composite(false, false)});
    }
    {  // Camera pack, film block on, limited range: the film LUT before the composite.
        RenderSettings s = film_settings();
        s.log_profile = s.film_stock_enable = true;
        s.film_luma = s.film_chroma = 1.0f;
        s.exposure_active = s.temp_tint_active = s.hal_exposure_active = true;
        s.exposure = 1.0f;
        s.hal_exposure = 2.0f;
        s.lgg_active = s.wheels_active = s.view_lut_3d_active = true;
        s.lift = s.gamma = s.gain = 0.5f;
        s.print_film = 0.5f;
        // With range 0, the chain enters and leaves the camera curves through range conversions.
        // This capture, unlike `capture`, applies the halation exposure to the copy before the
        // matrix.
        cases.push_back(
            {"camera_pack_with_film_limited_range", std::move(s), 0, true,
             full_to_limited + to_linear + launches{"apply_exposure 2 -100"} +
                 launches{"copy [40 20] image second 40 20 48 44 false", "apply_exposure@second 4 -1",
                          "apply_matrix@second to_rec709_matrix", "lin_to_cin@second",
                          "buffer_to_texture@second hal_input_tex",
                          "apply_chromatic_adaptation chromatic_adaptation"} +
                 to_camera + limited_to_full + halation_build(true) +
                 launches{"apply_3d_lut 64 1 1 1 film_lut"} + composite(true, false) + image_blur + grain +
                 launches{"apply_lift_gamma_gain 0.0799999982 0.730000019 0.25 0.125 0.25",
                          "apply_color_wheels_log wheels", "apply_3d_lut 64 1 1 0.5 view_lut_3d"}});
    }
    {  // Camera pack, film block off: film and finishing stages in Cineon Rec.709.
        RenderSettings s = halation_settings();
        s.log_profile = true;
        s.grain_strength = 0.25f;
        s.grain_col_offset = 3;
        s.grain_row_offset = 7;
        s.luma_curve_active = true;
        // Without film, grain and the Y'RGB curve each get their own pair of Cineon conversions
        // around them.
        cases.push_back({"camera_pack_without_film", std::move(s), 1, true,
                         to_linear + capture + to_camera + halation_build(true) + to_cineon +
                             composite(true, false) + grain + from_cineon + to_cineon +
                             launches{"apply_yrgb_curve 4096 yrgb_curve"} + from_cineon});
    }
    // Camera pack with the halation alone, in both data ranges: the conversions to linear and back
    // still run; the limited range converts around every camera curve.
    for (const std::int32_t range : {0, 1}) {
        // With range 1, both wrappers are empty, so the two cases differ only by the conversions
        // around each camera curve.
        const launches to = range == 0 ? full_to_limited : launches{};
        const launches from = range == 0 ? limited_to_full : launches{};
        cases.push_back({"camera_pack_halation_only_range_" + std::to_string(range), halation_settings(),
                         range, true,
                         to + to_linear + capture + to_camera + from + halation_build(true) + to + to_cineon +
                             composite(true, false) + from_cineon + from});
        // The settings go in as a fresh halation_settings(), so the log profile is set afterwards
        // on the stored copy.
        cases.back().settings.log_profile = true;
    }
    // "View Halation Alone" in each form: no blur, grain or finishing; the film LUT only before the
    // composite of a camera pack with film; without film the image stays in Cineon Rec.709.
    {
        RenderSettings s = film_settings();
        s.hal_view_map = s.saturation_active = true;
        // Saturation, softness, grain and the film LUT are all on, yet in this mode the chain
        // queues nothing after the composite.
        cases.push_back({"view_halation_plain_profile", std::move(s), 1, true,
                         launches{"buffer_to_hal_texture 4096 hal_exposure_curve hal_input_tex"} +
                             halation_build(true) + composite(false, true)});
    }
    {
        RenderSettings s = film_settings();
        s.hal_view_map = s.saturation_active = true;
        s.log_profile = s.film_stock_enable = true;
        s.film_luma = s.film_chroma = 1.0f;
        cases.push_back({"view_halation_camera_pack_with_film", std::move(s), 1, true,
                         to_linear + capture + to_camera + halation_build(true) +
                             launches{"apply_3d_lut 64 1 1 1 film_lut"} + composite(true, true)});
    }
    {
        RenderSettings s = film_settings();
        s.film_lut_active = false;
        s.hal_view_map = s.saturation_active = true;
        s.log_profile = true;
        cases.push_back(
            {"view_halation_camera_pack_without_film", std::move(s), 1, true,
             to_linear + capture + to_camera + halation_build(true) + to_cineon + composite(true, true)});
    }
    {  // The view-map switch without halation has no effect: a LUT export keeps its film stage.
        RenderSettings s;
        s.hal_view_map = s.film_lut_active = s.saturation_active = true;
        s.saturation = 0.5f;
        cases.push_back({"view_map_without_halation",
                         std::move(s),
                         1,
                         true,
                         {"apply_3d_lut 64 1 1 1 film_lut", "apply_saturation 0.5"}});
    }
    {  // Finishing only, plain profile: the 1-D view LUT wins over the 3-D one.
        RenderSettings s;
        // Monochrome turns into a first saturation of 0, and the requested saturation of 2 still
        // runs last.
        s.monochrome = s.luma_curve_active = s.lgg_active = s.wheels_active = s.rgb_curves_active = true;
        s.levels_active = s.view_lut_1d_active = s.view_lut_3d_active = s.saturation_active = true;
        s.lift = s.gamma = s.gain = 0.5f;
        s.black_point = 0.125f;
        s.mid_point = 0.5f;
        s.white_point = 0.875f;
        s.print_film = 0.75f;
        s.saturation = 2.0f;
        cases.push_back(
            {"finishing_only",
             std::move(s),
             1,
             true,
             {"apply_saturation 0", "apply_yrgb_curve 4096 yrgb_curve",
              "apply_lift_gamma_gain 0.0500000007 0.949999988 0.25 0.25 0.333333343",
              "apply_color_wheels wheels", "apply_rgb_curves 4096 rgb_curves", "apply_levels 0.125 0.5 0.875",
              "apply_1d_lut 4096 0.75 view_lut_1d", "apply_saturation 2"}});
    }
    return cases;
}

// The launch in the compact form of the table.
std::string compact(const recorded_launch& l)
{
    // Each entry gives the width, height, pitch and false that follow the buffer's name. It must
    // agree with named_buffer in recorded_chain and in recorded_resources.
    static const std::map<std::string, std::vector<std::string>> prefixes = {
        {"image", {"40", "20", "48", "false"}},
        {"second", {"40", "20", "44", "false"}},
        {"hal_blur_1", {"10", "5", "10", "false"}}};
    std::string out = l.kernel;
    std::size_t first = 0;
    if (!l.arguments.empty()) {
        const auto prefix = prefixes.find(l.arguments[0]);
        // The size check guarantees the four values std::equal compares exist after the name.
        if (prefix != prefixes.end() && l.arguments.size() >= 5 &&
            std::equal(prefix->second.begin(), prefix->second.end(), l.arguments.begin() + 1)) {
            // Example: the arguments "second 40 20 44 false to_rec709_matrix" over [40 20] compact
            // to "apply_matrix@second to_rec709_matrix". The arguments of copy begin "image
            // second", so they match no prefix and keep their size.
            if (prefix->first != "image") out += "@" + prefix->first;
            first = 5;
        }
    }
    // A size is printed when there is no prefix, or when it is not the image's, as in
    // "texture_to_buffer@hal_blur_1 [10 5] hal_map_tex".
    if (first == 0 || l.dims != std::vector<std::size_t>{40, 20}) {
        out += " [";
        for (std::size_t i = 0; i < l.dims.size(); ++i) out += (i ? " " : "") + std::to_string(l.dims[i]);
        out += "]";
    }
    for (std::size_t i = first; i < l.arguments.size(); ++i) out += " " + l.arguments[i];
    return out;
}

// The chain's launches on a 40 x 20 image (pitch 48) with a second buffer of pitch 44.
template <typename Backend>
launches recorded_chain(const RenderSettings& settings, const recorded_resources& resources,
                        bool cpu_device = false)
{
    Backend backend;
    // The device kind is set before the chain runs, because it chooses between the two
    // accumulation forms.
    backend.cpu_device = cpu_device;
    recorded_buffer image = named_buffer("image", 40, 20, 48);
    recorded_buffer second = named_buffer("second", 40, 20, 44);
    // The second buffer is passed before the image.
    run_pass_chain(backend, resources, second, image, settings);
    launches out;
    for (const auto& l : backend.launches) out.push_back(compact(l));
    return out;
}

class PassChainLaunches : public ::testing::TestWithParam<chain_case> {};

TEST_P(PassChainLaunches, QueueTheStagesTheSettingsEnableInOrder)
{
    const chain_case& c = GetParam();
    recorded_resources resources(c.data_range);
    const launches actual = c.halation_on_buffers
                                ? recorded_chain<recording_backend>(c.settings, resources, c.cpu_device)
                                : recorded_chain<recording_cuda_backend>(c.settings, resources);
    EXPECT_EQ(actual, c.expected);
    if (c.expected.empty()) {
        EXPECT_TRUE(resources.looked_up.empty()) << "no stage, no look-up";
    }
}

// gtest allows only letters, digits and underscores in the generated test names, which is why the
// case names use underscores.
INSTANTIATE_TEST_SUITE_P(Settings, PassChainLaunches, ::testing::ValuesIn(chain_cases()),
                         [](const auto& row) { return row.param.name; });

}  // namespace
}  // namespace BrellixCore
