#pragma once
// The work buffer of the halation accumulation on CPU devices (hal_accumulate_planes in
// kernels/halation_blur.h): in floats, the input curve (curve_texels texels, then the step from
// each to the next), then the proxy's red, green and blue planes, each `rows` rows of `row`
// floats, edge-padded by `pad` texels on every side so that every tap of the disc stays inside.
// Its size is decided here once, for the work buffer's owner and for the launches; the layout,
// the run and the disc's radius it is sized by are written once for the kernels and the host
// (halation_disc.h).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include <kernel_library/halation_disc.h>

namespace BrellixCore::kernels {

// Consecutive pixels of a row that one work item of hal_accumulate_planes sums.
inline constexpr std::uint32_t halation_run = HALATION_RUN;

struct halation_planes {
    std::uint32_t curve_texels = 0;
    std::uint32_t pad = 0;   // texels of edge copies on each side
    std::uint32_t row = 0;   // floats a plane row: the width rounded up to a run, plus 2 pad
    std::uint32_t rows = 0;  // rows a plane: the height plus 2 pad

    std::uint64_t floats() const
    {
        return HALATION_PLANES_FLOATS(std::uint64_t{curve_texels}, std::uint64_t{row}, std::uint64_t{rows});
    }
    // The buffer's float4 elements.
    std::uint32_t float4s() const { return static_cast<std::uint32_t>((floats() + 3) / 4); }
    // The launch of hal_proxy_planes (over every plane texel) and of hal_accumulate_planes.
    std::array<std::size_t, 2> plane_dims() const { return {row, rows}; }
    static std::array<std::size_t, 2> accumulate_dims(std::uint32_t width, std::uint32_t height)
    {
        return {(width + halation_run - 1) / halation_run, height};
    }
};

// The planes of a width x height proxy for a disc of radius_norm times the larger side, with a
// curve of curve_texels. None for an empty proxy or curve, or a radius outside [0, 1] (not a
// number included), whose planes would outgrow the proxy many times over: such renders keep the
// texture form.
inline std::optional<halation_planes> halation_planes_for(std::uint32_t width, std::uint32_t height,
                                                          float radius_norm, std::uint32_t curve_texels)
{
    if (width == 0 || height == 0 || curve_texels == 0 || !(radius_norm >= 0.0f && radius_norm <= 1.0f))
        return std::nullopt;
    // The disc's radius in texels, rounded up; 2 more cover the filter's second texel and the
    // rounding of the rings' distances.
    const float radius = halation_disc_radius(width, height, radius_norm);
    const std::uint64_t pad = static_cast<std::uint64_t>(radius) + 3;
    const std::uint64_t row =
        (std::uint64_t{width} + halation_run - 1) / halation_run * halation_run + 2 * pad;
    const std::uint64_t rows = HALATION_PLANE_ROWS(std::uint64_t{height}, pad);
    // Plane indices are 32-bit in the kernel, and so are the work buffer's row bytes.
    if (HALATION_PLANES_FLOATS(std::uint64_t{curve_texels}, row, rows) >= (std::uint64_t{1} << 28))
        return std::nullopt;
    return halation_planes{curve_texels, static_cast<std::uint32_t>(pad), static_cast<std::uint32_t>(row),
                           static_cast<std::uint32_t>(rows)};
}

}  // namespace BrellixCore::kernels
