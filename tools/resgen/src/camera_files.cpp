// The generated cameras: their camera lists and the camera packs of the log profiles.

#include "byte_writer.h"

#include <colorscience/gamut_tables.h>
#include <colorscience/transfer_functions.h>

#include <crypto++/crc.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace BrellixCore::resgen {

namespace {

using tf = transfer_function_id;
// Data range values as stored in a camera and its pack.
constexpr std::int32_t limited = 0;
constexpr std::int32_t full = 1;

// Display profiles share the tin "Display_Rec709", use full range, and have no pack (ty_id 0,
// empty pack name, gamut and versions 0).
camera display_profile(std::uint32_t id, std::string manufacturer, std::string model, std::string name,
                       std::string gamma, tf curve)
{
    return {id,
            std::move(manufacturer),
            std::move(model),
            std::move(name),
            "Display_Rec709",
            false,
            std::move(gamma),
            static_cast<std::int32_t>(curve),
            0,
            "",
            0,
            full,
            0,
            0};
}

// The tin and the pack share one name. When `curves_in_checksum` is set, the stored pack curve is
// 0, which makes camera_pack_file cover the sampled curves in its checksum; otherwise the camera's
// curve id is stored.
camera log_profile(std::uint32_t id, std::string manufacturer, std::string model, std::string name,
                   std::string gamma, tf curve, std::uint32_t ty_id, std::string tin_and_pack, gamut_id gamut,
                   std::int32_t range, bool curves_in_checksum, std::uint32_t version)
{
    return {id,
            std::move(manufacturer),
            std::move(model),
            std::move(name),
            tin_and_pack,
            true,
            std::move(gamma),
            static_cast<std::int32_t>(curve),
            ty_id,
            tin_and_pack,
            static_cast<std::int32_t>(gamut),
            range,
            curves_in_checksum ? 0 : static_cast<std::int32_t>(curve),
            version};
}

// Escapes the four characters that can break a double-quoted attribute or element text; every
// other byte is copied unchanged.
std::string xml_escaped(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

// The list document: cameras grouped by manufacturer and model in first-seen order.
template <typename ProfileAttributes>
std::string camera_list_xml(const std::vector<camera>& cameras, ProfileAttributes&& attributes)
{
    // Manufacturers in the order of their first appearance; duplicates are skipped by the linear
    // search.
    std::vector<std::string> makers;
    for (const camera& c : cameras)
        if (std::find(makers.begin(), makers.end(), c.manufacturer) == makers.end())
            makers.push_back(c.manufacturer);

    std::ostringstream xml;
    xml << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<manufacturers>\n";
    for (const std::string& maker : makers) {
        xml << "  <manufacturer name=\"" << xml_escaped(maker) << "\">\n    <models>\n";
        // Models of this manufacturer only, again in first-seen order.
        std::vector<std::string> models;
        for (const camera& c : cameras)
            if (c.manufacturer == maker && std::find(models.begin(), models.end(), c.model) == models.end())
                models.push_back(c.model);
        for (const std::string& model : models) {
            xml << "      <model name=\"" << xml_escaped(model) << "\">\n        <profiles>\n";
            for (const camera& c : cameras)
                if (c.manufacturer == maker && c.model == model)
                    xml << "          <profile " << attributes(c) << "/>\n";
            xml << "        </profiles>\n      </model>\n";
        }
        xml << "    </models>\n  </manufacturer>\n";
    }
    xml << "</manufacturers>\n";
    return xml.str();
}

// One chunk: payload size, type, payload.
void put_chunk(bytes& out, std::uint32_t type, std::span<const std::uint8_t> payload)
{
    // Chunk header: payload length as u32, then the type as u32, both little-endian.
    detail::put_u32(out, static_cast<std::uint32_t>(payload.size()));
    detail::put_u32(out, type);
    detail::put_bytes(out, payload);
}

bytes matrix_bytes(const math::matrix4<float>& m)
{
    bytes out;
    // The 16 floats in the matrix's own storage order.
    for (std::size_t i = 0; i < 16; ++i) detail::put_f32(out, m.data()[i]);
    return out;
}

bytes i32_bytes(std::int32_t value)
{
    bytes out;
    detail::put_i32(out, value);
    return out;
}

bytes text_bytes(const std::string& text)
{
    return bytes(text.begin(), text.end());
}

// The camera's curve as (code value, linear) points, and the way back as (linear, code value).
struct pack_curves {
    bytes to_linear;
    bytes from_linear;
};

// Samples the camera curve at 256 evenly spaced code values in [0, 1]. Points whose decoded value
// is not finite are dropped from both tables, so either table can hold fewer than 256 pairs.
pack_curves curves_of(const camera& source)
{
    const colorscience::scalar_function decode =
        colorscience::to_linear_scalar_map.lookup(source.transfer_function);
    pack_curves curves;
    constexpr int points = 256;
    for (int i = 0; i < points; ++i) {
        const double code = static_cast<double>(i) / (points - 1);
        const double linear = decode(code);
        if (!std::isfinite(linear)) continue;
        detail::put_f32(curves.to_linear, static_cast<float>(code));
        detail::put_f32(curves.to_linear, static_cast<float>(linear));
        detail::put_f32(curves.from_linear, static_cast<float>(linear));
        detail::put_f32(curves.from_linear, static_cast<float>(code));
    }
    return curves;
}

// A small identity lattice for the pack's two LUTs: channels, size, values.
bytes identity_lut(std::uint32_t size)
{
    bytes out;
    detail::put_u32(out, 3);
    detail::put_u32(out, size);
    for (std::uint32_t b = 0; b < size; ++b)
        for (std::uint32_t g = 0; g < size; ++g)
            for (std::uint32_t r = 0; r < size; ++r)
                for (const std::uint32_t index : {r, g, b})
                    detail::put_f32(out, static_cast<float>(index) / static_cast<float>(size - 1));
    return out;
}

}  // namespace

// Built once on first use. Only the log profiles (ids 2, 4, 5 and 6) have packs, with ty_ids 101
// to 104; id 6 alone puts its curves in the checksum.
const std::vector<camera>& camera_catalogue()
{
    static const std::vector<camera> cameras = {
        display_profile(1, "Generic", "Display", "sRGB", "SRGB", tf::srgb),
        log_profile(2, "Sony", "FX6", "S-Log3 S-Gamut3.Cine", "S-Log3", tf::slog3, 101, "Sony_FX6_SLog3",
                    gamut_id::s_gamut3_cine, full, false, 0x88001),
        display_profile(3, "Sony", "FX6", "Rec709", "Rec709", tf::rec709),
        log_profile(4, "ARRI", "ALEXA Mini", "LogC", "LogC", tf::logc3, 102, "ARRI_AlexaMini_LogC",
                    gamut_id::alexa_wide_gamut, full, false, 0x80000),
        log_profile(5, "Panasonic", "GH5", "V-Log", "V-Log", tf::vlog, 103, "Panasonic_GH5_VLog",
                    gamut_id::v_gamut, limited, false, 0x88001),
        log_profile(6, "Blackmagic Design", "Pocket Cinema Camera 4K", "Film Gen 4 ISO 400",
                    "BMPCC4K_Film_v4_ISO_400", tf::bmpcc4k_filmv4_iso_400, 104, "BMD_BMPCC4K_Film",
                    gamut_id::bmd_wide_gamut_v4, full, true, 0x80001),
    };
    return cameras;
}

std::string pv_camera_list_xml(const std::vector<camera>& cameras)
{
    // Lists every given camera, display profiles included with ty_id "0".
    return camera_list_xml(cameras, [](const camera& c) {
        return "id=\"" + std::to_string(c.id) + "\" ty_id=\"" + std::to_string(c.ty_id) + "\" name=\"" +
               xml_escaped(c.name) + "\" tin=\"" + xml_escaped(c.tin) + "\" log=\"" + (c.log ? "yes" : "no") +
               "\" gamma=\"" + xml_escaped(c.gamma) + "\"";
    });
}

std::string ty_camera_list_xml(const std::vector<camera>& cameras)
{
    // The pack list keeps only cameras with a pack, and its id attribute is the ty_id, not the
    // profile id.
    std::vector<camera> with_pack;
    for (const camera& c : cameras)
        if (c.ty_id != 0) with_pack.push_back(c);
    return camera_list_xml(with_pack, [](const camera& c) {
        return "id=\"" + std::to_string(c.ty_id) + "\" pack=\"" + xml_escaped(c.pack) + "\" name=\"" +
               xml_escaped(c.name) + "\"";
    });
}

bytes camera_pack_file(const camera& source)
{
    // Display profiles and any camera without a pack name are rejected.
    if (!source.log || source.pack.empty())
        throw std::invalid_argument("Camera without pack: " + source.name);

    const std::string text_a = source.manufacturer + " " + source.model;
    const std::string text_b = source.name;
    const std::string text_c = "Generated camera pack";
    const std::int32_t pack_curve = source.pack_transfer_function;
    const math::matrix4<float>& to_xyz = gamut_ciexyz.at(source.gamut);
    const math::matrix4<float>& from_xyz = ciexyz_gamut.at(source.gamut);
    // The second set describes the camera's Rec. 709 monitoring path.
    const auto rec709 = static_cast<std::int32_t>(gamut_id::rec709);
    const auto curve_709 = static_cast<std::int32_t>(transfer_function_id::rec709);
    const bytes lut_a = identity_lut(2);
    const bytes lut_b = identity_lut(3);
    const pack_curves curves = curves_of(source);
    const std::int32_t extra_a = 1, extra_b = 2, extra_c = 3;

    // The checksum covers the fields in a fixed order, each as its little-endian bytes.
    CryptoPP::CRC32 crc;
    const auto cover = [&crc](std::span<const std::uint8_t> data) {
        crc.Update(data.data(), data.size());
    };
    cover(text_bytes(text_a));
    cover(text_bytes(text_b));
    cover(text_bytes(text_c));
    for (const std::int32_t value : {pack_curve, source.gamut, source.data_range}) cover(i32_bytes(value));
    cover(matrix_bytes(to_xyz));
    cover(matrix_bytes(from_xyz));
    for (const std::int32_t value : {curve_709, rec709}) cover(i32_bytes(value));
    cover(matrix_bytes(gamut_ciexyz.at(rec709)));
    cover(matrix_bytes(ciexyz_gamut.at(rec709)));
    cover(lut_a);
    cover(lut_b);
    // Only a stored curve of 0 (camera 6 in the catalogue) brings the sampled curves into the
    // checksum.
    if (pack_curve == 0) {
        cover(curves.to_linear);
        cover(curves.from_linear);
    }
    // Version thresholds: 0x80000 covers no extra fields, 0x80001 covers the first two, and
    // 0x88001 covers all three; e.g. camera 2 (0x88001) covers extra_a, extra_b and extra_c.
    if (source.pack_version > 0x80000) {
        cover(i32_bytes(extra_a));
        cover(i32_bytes(extra_b));
    }
    if (source.pack_version > 0x88000) cover(i32_bytes(extra_c));
    std::array<std::uint8_t, 4> digest{};
    crc.Final(digest.data());  // little-endian, like the file

    bytes out;
    // File header: version u32 followed by the 4-byte CRC, then the chunks.
    detail::put_u32(out, source.pack_version);
    detail::put_bytes(out, digest);
    // Keeps only the low byte of the value.
    const auto byte_of = [](std::int32_t value) {
        return bytes{static_cast<std::uint8_t>(value)};
    };
    put_chunk(out, 3, text_bytes(text_a));
    put_chunk(out, 2, text_bytes(text_b));
    put_chunk(out, 18, text_bytes(text_c));
    put_chunk(out, 4, byte_of(pack_curve));
    put_chunk(out, 5, byte_of(source.gamut));
    put_chunk(out, 6, byte_of(source.data_range));
    put_chunk(out, 7, matrix_bytes(to_xyz));
    put_chunk(out, 8, matrix_bytes(from_xyz));
    // Reference chunk: the int32 18, then the code value of 18 % grey through the camera's
    // encoding curve.
    bytes reference = i32_bytes(18);
    detail::put_f32(
        reference,
        static_cast<float>(colorscience::from_linear_scalar_map.lookup(source.transfer_function)(0.18)));
    put_chunk(out, 13, reference);
    put_chunk(out, 14, curves.to_linear);
    put_chunk(out, 15, curves.from_linear);
    put_chunk(out, 16, lut_a);
    put_chunk(out, 17, lut_b);
    put_chunk(out, 19, byte_of(extra_a));
    put_chunk(out, 20, byte_of(extra_b));
    put_chunk(out, 21, byte_of(extra_c));
    put_chunk(out, 0x10000009, byte_of(curve_709));
    put_chunk(out, 0x1000000A, byte_of(rec709));
    put_chunk(out, 0x1000000B, matrix_bytes(gamut_ciexyz.at(rec709)));
    put_chunk(out, 0x1000000C, matrix_bytes(ciexyz_gamut.at(rec709)));
    // An empty chunk of type 1 ends the chunk sequence.
    put_chunk(out, 1, {});
    return out;
}

}  // namespace BrellixCore::resgen
