#include <colorscience/transfer_functions.h>

#include <algorithm>
#include <array>
#include <cmath>

// The curves below follow this system's own constants, which for some curves deliberately differ
// from the commonly published form (noted per curve). The render pipeline only relies on each
// decoding/encoding pair being consistent over the code range [E(0), E(0) + 1].

namespace colorscience {

namespace {

double pow10(double exponent)
{
    return std::pow(10.0, exponent);
}

// The 0.9 reflectance factor of the Canon curves enters the encodings as a single-precision value.
constexpr double canon_reflectance_in_single = static_cast<double>(0.9f);

}  // namespace

// S-Log2 encoding of 0.9 x (no division by 0.9), logarithmic for every input, in legal range.
double linear_to_slog2(double x)
{
    return full_to_legal(0.432699 * std::log10(x * 155.0 / 219.0 + 0.037584) + 0.616596 + 0.03);
}
double slog2_to_linear(double v)
{
    return (pow10((legal_to_full(v) - 0.616596 - 0.03) / 0.432699) - 0.037584) * 219.0 / 155.0;
}

// S-Log3 on 10-bit code values. 76.21029469289999 = 171.2102946929 - 95.
double linear_to_slog3(double x)
{
    if (x < 0.01125) return (x * 76.21029469289999 / 0.01125 + 95.0) / 1023.0;
    return (420.0 + 261.5 * std::log10((x + 0.01) / 0.19)) / 1023.0;
}
double slog3_to_linear(double v)
{
    if (v < 0.16736099187966763) return (1023.0 * v - 95.0) * 0.01125 / 76.21029469289999;
    return pow10((1023.0 * v - 420.0) / 261.5) * 0.19 - 0.01;
}

// RED Log3G10 with its 0.01 offset.
double linear_to_ipp2(double x)
{
    const double t = x + 0.01;
    if (t < 0.0) return 15.1927 * t;
    return 0.224282 * std::log10(155.975327 * t + 1.0);
}
double ipp2_to_linear(double v)
{
    if (v < 0.0) return v / 15.1927 - 0.01;
    return (pow10(v / 0.224282) - 1.0) / 155.975327 - 0.01;
}

// ARRI LogC3 at EI 800.
double linear_to_logc3(double x)
{
    if (x > 0.010591) return 0.24719 * std::log10(5.555556 * x + 0.052272) + 0.385537;
    return 5.367655 * x + 0.092809;
}
double logc3_to_linear(double v)
{
    if (v > 0.149658) return (pow10((v - 0.385537) / 0.24719) - 0.052272) / 5.555556;
    return (v - 0.092809) / 5.367655;
}

// Panasonic V-Log (also V-LogL).
double linear_to_vlog(double x)
{
    if (x < 0.01) return 5.6 * x + 0.125;
    return 0.241514 * std::log10(x + 0.00873) + 0.598206;
}
double vlog_to_linear(double v)
{
    if (v < 0.181) return (v - 0.125) / 5.6;
    return pow10((v - 0.598206) / 0.241514) - 0.00873;
}

// Fujifilm F-Log.
double linear_to_flog(double x)
{
    if (x < 0.00089) return 8.735631 * x + 0.092864;
    return 0.344676 * std::log10(0.555556 * x + 0.009468) + 0.790453;
}
double flog_to_linear(double v)
{
    if (v < 0.100537775223865) return (v - 0.092864) / 8.735631;
    return pow10((v - 0.790453) / 0.344676) / 0.555556 - 0.017042386366090907;
}

// DJI D-Log with its published (rounded) decoding constants.
double linear_to_dlog(double x)
{
    if (x <= 0.0078) return 6.025 * x + 0.0929;
    return 0.256663 * std::log10(0.9892 * x + 0.0108) + 0.584555;
}
double dlog_to_linear(double v)
{
    if (v <= 0.14) return (v - 0.0929) / 6.025;
    return (pow10(3.89616 * v - 2.27752) - 0.0108) / 0.9892;
}

// Canon Log 2, output in legal range; mirrored logarithm below 0.
double linear_to_clog2(double x)
{
    const double t = x / canon_reflectance_in_single;
    const double c = t < 0.0 ? 0.035388128 - 0.281863093 * std::log10(1.0 - 87.09937546 * t)
                             : 0.035388128 + 0.281863093 * std::log10(1.0 + 87.09937546 * t);
    return full_to_legal(c);
}
double clog2_to_linear(double v)
{
    const double w = legal_to_full(v);
    if (w < 0.035388128) return -(pow10((0.035388128 - w) / 0.281863093) - 1.0) / 87.09937546 * 0.9;
    return (pow10((w - 0.035388128) / 0.281863093) - 1.0) / 87.09937546 * 0.9;
}

// Canon Log 3, output in legal range; a linear segment around 0 between two logarithms.
double linear_to_clog3(double x)
{
    const double t = x / canon_reflectance_in_single;
    double c;
    if (t < -0.0139999986) {
        c = 0.07623209 - 0.42889912 * std::log10(1.0 - 14.98325 * t);
    } else if (t <= 0.0140000014) {
        c = 2.3069815 * t + 0.073059361;
    } else {
        c = 0.069886632 + 0.42889912 * std::log10(1.0 + 14.98325 * t);
    }
    return full_to_legal(c);
}
double clog3_to_linear(double v)
{
    const double w = legal_to_full(v);
    double r;
    if (w < 0.04076162) {
        r = -(pow10((0.07623209 - w) / 0.42889912) - 1.0) / 14.98325;
    } else if (w <= 0.105357102) {
        r = (w - 0.073059361) / 2.3069815;
    } else {
        r = (pow10((w - 0.069886632) / 0.42889912) - 1.0) / 14.98325;
    }
    return 0.9 * r;
}

// Blackmagic Film version 4: one shape on legal-range code values, per camera and ISO its
// constants; the results are given in full range.
namespace {

struct film_v4_curve {
    double a, b, c, d;
    double threshold;  // T = 0.005 a + 0.125, the code value where the segments meet

    double encode(double x) const
    {
        if (x > 0.005) return legal_to_full(c * std::log10(x + b) + d);
        return legal_to_full(a * x + 0.125);
    }
    double decode(double v) const
    {
        const double w = full_to_legal(v);
        if (w > threshold) return pow10((w - d) / c) - b;
        return (w - 0.125) / a;
    }
};

constexpr film_v4_curve pocket_4k_iso_400{3.70205250433063, 0.0344046482212052, 0.335896684641915,
                                          0.615261216203517, 0.143510262521653};
constexpr film_v4_curve pocket_4k_iso_800{4.09683833885696, 0.0270912550539812, 0.30272704242297,
                                          0.597641327857533, 0.145484191694285};
constexpr film_v4_curve ursa_mini_pro_iso_800{3.99576828746149, 0.0287284367422615, 0.310321736831099,
                                              0.601773613297416, 0.144978841437307};

}  // namespace

double linear_to_bmpcc4k_filmv4_iso_400(double x)
{
    return pocket_4k_iso_400.encode(x);
}
double bmpcc4k_filmv4_iso_400_to_linear(double v)
{
    return pocket_4k_iso_400.decode(v);
}
double linear_to_bmpcc4k_filmv4_iso_800(double x)
{
    return pocket_4k_iso_800.encode(x);
}
double bmpcc4k_filmv4_iso_800_to_linear(double v)
{
    return pocket_4k_iso_800.decode(v);
}
double linear_to_bm_ursa_mp_filmv4_iso_800(double x)
{
    return ursa_mini_pro_iso_800.encode(x);
}
double bm_ursa_mp_filmv4_iso_800_to_linear(double v)
{
    return ursa_mini_pro_iso_800.decode(v);
}

// Nikon N-Log. Its published segments do not meet exactly at code 452.
double linear_to_nlog(double x)
{
    const double code =
        x < 0.328 ? 650.0 * std::pow(x + 0.0075, 1.0 / 3.0) / 1023.0 : (150.0 * std::log(x) + 619.0) / 1023.0;
    // Below -0.0075 the cube root of a negative base is undefined: black.
    return std::isnan(code) ? 0.0 : code;
}
double nlog_to_linear(double v)
{
    const double code = 1023.0 * v;
    if (code < 452.0) return std::pow(code / 650.0, 3.0) - 0.0075;
    return std::exp((code - 619.0) / 150.0);
}

// sRGB (IEC 61966-2-1).
double linear_to_srgb(double x)
{
    if (x < 0.0031308) return 12.92 * x;
    return 1.055 * std::pow(x, 1.0 / 2.4) - 0.055;
}
double srgb_to_linear(double v)
{
    if (v < 0.04045) return v / 12.92;
    return std::pow((v + 0.055) / 1.055, 2.4);
}

// ITU-R BT.709. Its published segments do not meet exactly at code 0.081.
double linear_to_rec709(double x)
{
    if (x < 0.018) return 4.5 * x;
    return 1.099 * std::pow(x, 0.45) - 0.099;
}
double rec709_to_linear(double v)
{
    if (v < 0.081) return v / 4.5;
    return std::pow((v + 0.099) / 1.099, 1.0 / 0.45);
}

// ACEScct; the decoding has no upper limit.
double linear_to_acescct(double x)
{
    if (x > 0.0078125) return (std::log2(x) + 9.72) / 17.52;
    return 10.5402377416545 * x + 0.0729055341958355;
}
double acescct_to_linear(double v)
{
    if (v > 0.155251141552511) return std::exp2(17.52 * v - 9.72);
    return (v - 0.0729055341958355) / 10.5402377416545;
}

// ACEScc.
double linear_to_acescc(double x)
{
    if (x >= std::exp2(-15.0)) return (std::log2(x) + 9.72) / 17.52;
    if (x >= 0.0) return (std::log2(std::exp2(-16.0) + x / 2.0) + 9.72) / 17.52;
    return (std::log2(std::exp2(-16.0)) + 9.72) / 17.52;
}
double acescc_to_linear(double v)
{
    if (v >= (std::log2(65504.0) + 9.72) / 17.52) return 65504.0;
    if (v < -0.3013698630136986) return (std::exp2(17.52 * v - 9.72) - std::exp2(-16.0)) * 2.0;
    return std::exp2(17.52 * v - 9.72);
}

// Kodak Cineon printing density, black at code 95 and white at 685.
namespace {
double cineon_black()
{
    return pow10(-1.9666666666666666);
}  // 10^((95 - 685) / 300)
}  // namespace

double linear_to_cineon(double x)
{
    const double b = cineon_black();
    return (685.0 + 300.0 * std::log10(b + (1.0 - b) * x)) / 1023.0;
}
double cineon_to_linear(double v)
{
    const double b = cineon_black();
    return (pow10((1023.0 * v - 685.0) / 300.0) - b) / (1.0 - b);
}

// Canon Log without the division by 0.9, logarithmic for every input, in legal range.
double linear_to_clog(double x)
{
    return full_to_legal(0.529136 * std::log10(10.1596 * x + 1.0) + 0.0730597);
}
double clog_to_linear(double v)
{
    return (pow10((legal_to_full(v) - 0.0730597) / 0.529136) - 1.0) / 10.1596;
}

// GoPro Protune.
double linear_to_protune(double x)
{
    return std::log(112.0 * x + 1.0) / std::log(113.0);
}
double protune_to_linear(double v)
{
    return (std::pow(113.0, v) - 1.0) / 112.0;
}

// Hybrid Log-Gamma on scene light scaled so that 1 is the knee.
double linear_to_hlg_2100(double x)
{
    if (x > 1.0) return 0.17883277 * std::log(x - 0.28466892) + 0.55991073;
    return 0.5 * std::sqrt(x);
}
double hlg_2100_to_linear(double v)
{
    if (v > 0.5) return std::exp((v - 0.55991073) / 0.17883277) + 0.28466892;
    return 4.0 * v * v;
}

// ---- Registries ----------------------------------------------------------------------------

scalar_function scalar_function_registry::lookup(BrellixCore::transfer_function_id id) const
{
    const entry* found = find(id);
    return found != nullptr ? scalar_function(found->function) : scalar_function();
}

const scalar_function_registry::entry* scalar_function_registry::find(
    BrellixCore::transfer_function_id id) const noexcept
{
    const auto found =
        std::find_if(entries_.begin(), entries_.end(), [id](const entry& e) { return e.id == id; });
    return found != entries_.end() ? &*found : nullptr;
}

namespace {

using BrellixCore::transfer_function_id;

using curve_function = double (*)(double);

// Each registered curve with its decoding and encoding, so that neither registry can hold a
// curve the other lacks.
struct curve_pair {
    transfer_function_id id;
    curve_function to_linear;
    curve_function from_linear;
};

constexpr auto curve_pairs = std::to_array<curve_pair>({
    {transfer_function_id::slog2, slog2_to_linear, linear_to_slog2},
    {transfer_function_id::slog3, slog3_to_linear, linear_to_slog3},
    {transfer_function_id::ipp2, ipp2_to_linear, linear_to_ipp2},
    {transfer_function_id::logc3, logc3_to_linear, linear_to_logc3},
    {transfer_function_id::vlog, vlog_to_linear, linear_to_vlog},
    {transfer_function_id::vlog_l, vlog_to_linear, linear_to_vlog},
    {transfer_function_id::flog, flog_to_linear, linear_to_flog},
    {transfer_function_id::dlog, dlog_to_linear, linear_to_dlog},
    {transfer_function_id::clog2, clog2_to_linear, linear_to_clog2},
    {transfer_function_id::clog3, clog3_to_linear, linear_to_clog3},
    {transfer_function_id::bmpcc4k_filmv4_iso_400, bmpcc4k_filmv4_iso_400_to_linear,
     linear_to_bmpcc4k_filmv4_iso_400},
    {transfer_function_id::nlog, nlog_to_linear, linear_to_nlog},
    {transfer_function_id::srgb, srgb_to_linear, linear_to_srgb},
    {transfer_function_id::bmpcc4k_filmv4_iso_800, bmpcc4k_filmv4_iso_800_to_linear,
     linear_to_bmpcc4k_filmv4_iso_800},
    {transfer_function_id::rec709, rec709_to_linear, linear_to_rec709},
    {transfer_function_id::acescct, acescct_to_linear, linear_to_acescct},
    {transfer_function_id::acescc, acescc_to_linear, linear_to_acescc},
    {transfer_function_id::cineon, cineon_to_linear, linear_to_cineon},
    {transfer_function_id::clog, clog_to_linear, linear_to_clog},
    {transfer_function_id::protune, protune_to_linear, linear_to_protune},
    {transfer_function_id::bm_ursa_mp_filmv4_iso_800, bm_ursa_mp_filmv4_iso_800_to_linear,
     linear_to_bm_ursa_mp_filmv4_iso_800},
    {transfer_function_id::hlg_2100, hlg_2100_to_linear, linear_to_hlg_2100},
});

// One direction of every pair, in the pairs' order.
template <curve_function curve_pair::*Direction>
constexpr auto direction_entries()
{
    std::array<scalar_function_registry::entry, curve_pairs.size()> entries{};
    for (std::size_t i = 0; i < curve_pairs.size(); ++i)
        entries[i] = {curve_pairs[i].id, curve_pairs[i].*Direction};
    return entries;
}

constexpr auto to_linear_entries = direction_entries<&curve_pair::to_linear>();
constexpr auto from_linear_entries = direction_entries<&curve_pair::from_linear>();

}  // namespace

constinit const scalar_function_registry to_linear_scalar_map{to_linear_entries};
constinit const scalar_function_registry from_linear_scalar_map{from_linear_entries};

}  // namespace colorscience
