/*
 * Supports the render tests with a resource tree generated once and kept for the whole process,
 * readers that copy OpenCL images back into host vectors, a file writer for planting damaged
 * resources, and a host reference for the look bake. reference_bake turns the bake's hue and
 * weight tables into reference textures. It then runs each requested lattice index through offset,
 * hue and saturation curves, vibrance, an optional blend and saturation, in the same order for
 * every index. The result is float texels that tests compare against the GPU bake.
 */
#include "render_fixture.h"

#include <fstream>
#include <string>

#include <kernel_harness.h>
#include <reference.h>
#include <render/film_lut.h>
#include <resgen/resource_tree.h>
#include <test_support/temp_folder.h>

namespace BrellixCore::render_testing {

namespace ref = brellix_test::reference;

const std::filesystem::path& generated_program_data()
{
    // A function-local static is built once, even with concurrent first calls, and the unique_ptr
    // keeps the folder object alive until static destruction, so every test sees the same
    // generated tree.
    static const std::unique_ptr<test_support::temp_folder> folder = [] {
        auto made = std::make_unique<test_support::temp_folder>("brellix-render-tree");
        resgen::generate_tree(made->path());
        return made;
    }();
    return folder->path();
}

namespace {

template <int N>
std::vector<float> read_image(const gpu::cl_texture<N>& texture, int channels)
{
    // Buffer size is texel count times channels; for example, a 4096x1x1 image with one channel
    // needs 4096 floats, and with four channels 16384.
    std::vector<float> texels(texture.width * texture.height * texture.depth *
                              static_cast<std::size_t>(channels));
    const std::size_t origin[3] = {0, 0, 0};
    const std::size_t region[3] = {texture.width, texture.height, texture.depth};
    // The read is blocking (CL_TRUE), so the vector is filled on return; row and slice pitches of
    // 0 let OpenCL use the tightly packed layout the vector assumes.
    const cl_int result =
        clEnqueueReadImage(gpu::testing::opencl_env().cl_queue().handle, texture.handle, CL_TRUE, origin,
                           region, 0, 0, texels.data(), 0, nullptr, nullptr);
    // A failed read records a non-fatal failure and still returns the vector, zero-filled, rather
    // than throwing.
    EXPECT_EQ(result, CL_SUCCESS);
    return texels;
}

ref::texture1d reference_texture(const std::vector<host_float4>& texels)
{
    ref::texture1d texture;
    for (const auto& t : texels) texture.texels.push_back({t[0], t[1], t[2], t[3]});
    return texture;
}

ref::colour colour_of(const host_float4& v)
{
    return {v[0], v[1], v[2], v[3]};
}

}  // namespace

std::vector<float> read_texels(const gpu::cl_texture<1>& texture, int channels)
{
    return read_image(texture, channels);
}

std::vector<host_float4> read_texels(const gpu::cl_texture<3>& texture)
{
    const std::vector<float> flat = read_image(texture, 4);
    // Regroups the flat channel-interleaved floats four at a time; 8 floats from a 2x1x1 image
    // give 2 texels.
    std::vector<host_float4> texels(flat.size() / 4);
    for (std::size_t i = 0; i < texels.size(); ++i)
        texels[i] = {flat[4 * i], flat[4 * i + 1], flat[4 * i + 2], flat[4 * i + 3]};
    return texels;
}

void write_file(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    // trunc replaces any earlier content, so a shorter damaged file leaves none of the previous
    // bytes behind.
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // In a void helper an ASSERT only returns from this function; the calling test goes on unless
    // it checks for fatal failures.
    ASSERT_TRUE(file.good()) << path;
}

std::vector<host_float4> reference_bake(const Lut3dTable& table, const LookBake& bake,
                                        const std::vector<std::size_t>& indices)
{
    const LookTables tables = look_tables(bake);
    const ref::texture1d hue = reference_texture(tables.hue);
    const ref::texture1d weight = reference_texture(tables.weight);
    const auto lattice = identity_lattice(look_lattice_edge);
    const auto [red, green, blue] = bake.offset;
    std::vector<host_float4> baked;
    for (const std::size_t i : indices) {
        ref::colour v = colour_of(table[i]);
        // With the curve variant, red and blue are offset directly first and green alone goes
        // through the hue and weight curve; otherwise all three offsets are applied plainly.
        if (bake.green_offset_by_curve) {
            v = ref::apply_rgb_offset(v, red, 0.0, blue);
            v = ref::apply_rgb_offset_with_curve(v, 0.0, green, 0.0, look_table_size, hue, weight);
        } else {
            v = ref::apply_rgb_offset(v, red, green, blue);
        }
        // The hue and saturation curves get the identity lattice colour at index i as well as the
        // colour worked so far.
        v = ref::apply_hs_curves(colour_of(lattice[i]), v, look_table_size, hue, weight);
        v = ref::apply_vibrance(v, bake.vibrance_inc, look_table_size, weight);
        // The blend, when the bake has one, mixes with the table's original colour at i, not the
        // offset and curved value.
        if (bake.blend) v = ref::apply_image_blend(v, colour_of(table[i]), *bake.blend);
        v = ref::apply_saturation(v, bake.saturation);
        // Narrows the double-precision result to float so it can be compared texel by texel with
        // what the GPU wrote.
        baked.push_back({static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z),
                         static_cast<float>(v.w)});
    }
    return baked;
}

}  // namespace BrellixCore::render_testing
