#pragma once
// Camera transfer functions: the numbering of the log and display curves, the legal/full data
// ranges, and two read-only registries that map a curve id to its decoding (code value to
// scene-linear light) and its encoding (scene-linear light to code value).
//
// Notation: x is scene-linear light (0.18 is 18 % grey); v is a code value normalised to [0, 1],
// a 10-bit code value divided by 1023. Everything is computed in double precision.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace BrellixCore {

// Curve ids shared by the camera lists, the camera packs and the host code. Only the ids marked
// "registered" have functions in the registries below.
enum class transfer_function_id : std::int32_t {
    unknown = 0,
    slog2 = 1,                    // registered
    slog3 = 2,                    // registered
    ipp2 = 3,                     // registered
    logc3 = 4,                    // registered
    vlog = 5,                     // registered
    vlog_l = 6,                   // registered, the same functions as vlog
    flog = 7,                     // registered
    dlog = 8,                     // registered
    clog2 = 9,                    // registered
    clog3 = 10,                   // registered
    bmpcc4k_filmv4_iso_400 = 11,  // registered
    nlog = 12,                    // registered
    srgb = 13,                    // registered
    // 14 and 15 are not assigned.
    bmpcc4k_filmv4_iso_800 = 16,     // registered
    rec709 = 17,                     // registered
    acescct = 18,                    // registered
    acescc = 19,                     // registered
    cineon = 20,                     // registered
    clog = 21,                       // registered
    protune = 22,                    // registered
    bm_ursa_mp_filmv4_iso_800 = 23,  // registered
    hlg_2100 = 24,                   // registered
    bmcc4k_filmv4_iso_400 = 25,
    bmpcc6k_filmv4_iso_400 = 26,
    bmcc_filmv1_iso_800 = 27,
    bmd_film_gen5 = 28,
    filmic_log_v3 = 29,
    davinci_intermediate = 30,
    st_2084 = 31,
    hlg_2408 = 32,
    st_2084_2408 = 33,
    flog2 = 34,
    apple_log = 35,
    logc4 = 36,
    dlogm = 37,
};

}  // namespace BrellixCore

namespace colorscience {

namespace data_range {
// Legal (video) range puts black at code 64 and white at 940 of 1023; full range at 0 and 1023.
// The values are shared with the kernels.
enum type : std::int32_t { limited = 0, full = 1 };
}  // namespace data_range

// Full range to legal range, v * 876/1023 + 64/1023; no clamping.
constexpr double full_to_legal(double v)
{
    return v * 0.8563049853372433 + 0.06256109481915934;
}
// Legal range to full range, the inverse of full_to_legal; no clamping.
constexpr double legal_to_full(double v)
{
    return (v - 0.06256109481915934) / 0.8563049853372433;
}

// Decodings (code value -> linear) and encodings (linear -> code value), one pair per curve.
// Outside a curve's domain they return what the standard maths functions give (-inf or NaN).
double slog2_to_linear(double v);
double linear_to_slog2(double x);
double slog3_to_linear(double v);
double linear_to_slog3(double x);
double ipp2_to_linear(double v);
double linear_to_ipp2(double x);
double logc3_to_linear(double v);
double linear_to_logc3(double x);
double vlog_to_linear(double v);  // also V-LogL
double linear_to_vlog(double x);  // also V-LogL
double flog_to_linear(double v);
double linear_to_flog(double x);
double dlog_to_linear(double v);
double linear_to_dlog(double x);
double clog2_to_linear(double v);
double linear_to_clog2(double x);
double clog3_to_linear(double v);
double linear_to_clog3(double x);
double bmpcc4k_filmv4_iso_400_to_linear(double v);
double linear_to_bmpcc4k_filmv4_iso_400(double x);
double nlog_to_linear(double v);
double linear_to_nlog(double x);
double srgb_to_linear(double v);
double linear_to_srgb(double x);
double bmpcc4k_filmv4_iso_800_to_linear(double v);
double linear_to_bmpcc4k_filmv4_iso_800(double x);
double rec709_to_linear(double v);
double linear_to_rec709(double x);
double acescct_to_linear(double v);
double linear_to_acescct(double x);
double acescc_to_linear(double v);
double linear_to_acescc(double x);
double cineon_to_linear(double v);
double linear_to_cineon(double x);
double clog_to_linear(double v);
double linear_to_clog(double x);
double protune_to_linear(double v);
double linear_to_protune(double x);
double bm_ursa_mp_filmv4_iso_800_to_linear(double v);
double linear_to_bm_ursa_mp_filmv4_iso_800(double x);
double hlg_2100_to_linear(double v);
double linear_to_hlg_2100(double x);

using scalar_function = std::function<double(double)>;

// A constant, read-only map from a curve id to a scalar function, over a table the compiler sizes.
// It is constant-initialised (it exists before any code of the library runs and is never
// written), so any thread may use it without a lock. A lookup never adds an entry.
class scalar_function_registry {
public:
    struct entry {
        BrellixCore::transfer_function_id id;
        double (*function)(double);
    };

    // `entries` must outlive the registry (the registries below are over tables of static
    // storage).
    constexpr explicit scalar_function_registry(std::span<const entry> entries) : entries_(entries) {}

    // The function registered for id, or an empty function when there is none; calling the
    // empty function throws std::bad_function_call.
    scalar_function lookup(BrellixCore::transfer_function_id id) const;
    // An id as camera lists, camera packs and settings carry it: any value, an unassigned one
    // finding nothing.
    scalar_function lookup(std::int32_t id) const { return lookup(BrellixCore::transfer_function_id{id}); }
    bool contains(std::int32_t id) const noexcept
    {
        return find(BrellixCore::transfer_function_id{id}) != nullptr;
    }
    constexpr std::size_t size() const noexcept { return entries_.size(); }
    constexpr const entry* begin() const noexcept { return entries_.data(); }
    constexpr const entry* end() const noexcept { return entries_.data() + entries_.size(); }

private:
    const entry* find(BrellixCore::transfer_function_id id) const noexcept;

    std::span<const entry> entries_;
};

// Decodings (code value -> scene-linear) and encodings (scene-linear -> code value) by curve id:
// ids 1 to 13 and 16 to 24, ids 5 and 6 sharing the V-Log pair.
extern const scalar_function_registry to_linear_scalar_map;
extern const scalar_function_registry from_linear_scalar_map;

}  // namespace colorscience
