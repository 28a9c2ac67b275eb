#pragma once

// The device side of the 3-D look bake shared by the film LUTs and the 3-D view LUTs: a queue or
// stream of its own (the render's queue gets no work), the three lattice buffers and the two look
// textures, the kernels of the recipe, a blocking read-back, then the 3-D texture in the render
// queue's context. Everything but the texture is released before the bake returns.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <Brellix/FileBytes.h>
#include <Brellix/FilmLutData.h>
#include <colorscience/catalogue.h>
#include <gpu/gpu.h>
#include <kernel_library/launch.h>
#include <kernel_library/launchers.h>

#include <render/device_objects.h>
#include <render/film_lut.h>
#include <render/look_bake.h>

namespace BrellixCore::lut_bake {

// The bake's own queue on the device of the render's queue.
inline gpu::cl_command_queue own_queue(const gpu::cl_command_queue& render_queue)
{
    const gpu::cl_context context(render_queue.handle);
    const gpu::cl_device device(render_queue.handle);
    return gpu::cl_command_queue(context.handle, device.id);
}
inline gpu::cu_command_queue own_queue(const gpu::cu_command_queue&)
{
    gpu::cu_device::current();  // the calling thread's device; fails early without one
    return gpu::cu_command_queue();
}

// The launcher over the bake's queue with the kernels of the device's program.
inline kernels::opencl_launcher launcher_on(const gpu::cl_command_queue& queue, const gpu::program& program)
{
    return kernels::opencl_launcher{queue, std::get<gpu::cl_program>(program)};
}
inline kernels::cuda_launcher launcher_on(const gpu::cu_command_queue& queue, const gpu::program& program)
{
    return kernels::cuda_launcher{queue, std::get<gpu::cu_program>(program)};
}

// The kernels of the recipe over the lattice (4096 x 64, pitch 4096); see look_bake.h. The bake
// shares kernel objects with running renders: the launchers go through the GPU library's locked
// launch.
template <typename Launcher, typename Buffer, typename Texture>
void run_look_kernels(const Launcher& launcher, const Buffer& lattice, const Buffer& table,
                      const Buffer& work, const Texture& hue, const Texture& weight, const LookBake& bake)
{
    namespace launch = kernels::launch;
    const std::uint32_t width = look_image_width, height = look_image_height, size = look_table_size;
    const std::int32_t pitch = static_cast<std::int32_t>(look_image_width);
    const std::array<std::size_t, 2> dims{width, height};
    const auto& [red, green, blue] = bake.offset;
    if (bake.green_offset_by_curve) {
        launch::apply_rgb_offset(launcher, dims, work, width, height, pitch, false, red, 0.0f, blue);
        launch::apply_rgb_offset_with_curve(launcher, dims, work, width, height, pitch, false, 0.0f, green,
                                            0.0f, size, hue, weight);
    } else {
        launch::apply_rgb_offset(launcher, dims, work, width, height, pitch, false, red, green, blue);
    }
    launch::apply_hs_curves(launcher, dims, lattice, work, width, height, pitch, false, size, hue, weight);
    launch::apply_vibrance(launcher, dims, work, width, height, pitch, false, bake.vibrance_inc, size,
                           weight);
    if (bake.blend)
        launch::apply_image_blend(launcher, dims, work, table, width, height, pitch, false, *bake.blend);
    launch::apply_saturation(launcher, dims, work, width, height, pitch, false, bake.saturation);
}

// The baked table (262144 RGBA texels, red fastest) of `table` under `bake`.
template <typename Queue>
Lut3dTable bake_table(const Queue& render_queue, const gpu::program& program, const Lut3dTable& table,
                      const LookBake& bake)
{
    using launcher_type = decltype(launcher_on(render_queue, program));
    using buffer_type = typename launcher_type::buffer_type;
    using texture_type = typename launcher_type::template texture_type<1>;

    const auto queue = own_queue(render_queue);
    const device_objects<Queue> objects(queue);
    const LookTables tables = look_tables(bake);
    const gpu::buffer lattice = objects.float4_buffer(identity_lattice(look_lattice_edge));
    const gpu::buffer original = objects.float4_buffer(table);
    const gpu::buffer work = objects.float4_buffer(table);
    const gpu::texture<1> hue = objects.rgba_texture_1d(tables.hue);
    const gpu::texture<1> weight = objects.rgba_texture_1d(tables.weight);

    run_look_kernels(launcher_on(queue, program), std::get<buffer_type>(lattice),
                     std::get<buffer_type>(original), std::get<buffer_type>(work),
                     std::get<texture_type>(hue), std::get<texture_type>(weight), bake);
    Lut3dTable baked(table.size());
    gpu::read(queue, std::get<buffer_type>(work), baked.data());
    return baked;
}

// The 3-D LUT texture of a stock in the render queue's context: the table as read for a
// black-and-white stock, else the table baked by `bake`.
template <typename Queue>
gpu::texture<3> look_texture(const Queue& render_queue, const gpu::program& program, const Lut3dTable& table,
                             const FilmStock& stock, const LookBake& bake)
{
    const device_objects<Queue> objects(render_queue);
    if (stock.monochrome) return objects.texture_3d(lut_3d_edge, table);
    return objects.texture_3d(lut_3d_edge, bake_table(render_queue, program, table, bake));
}

// The payload of a ".tun" file. A file too short for its header is damaged like any other
// (std::runtime_error), so a render that guards its film LUT goes on without it.
byte_buffer read_tun_payload(const std::string& path);

}  // namespace BrellixCore::lut_bake
