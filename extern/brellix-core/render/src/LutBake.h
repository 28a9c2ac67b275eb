#pragma once

// The device side of the 3-D look bake shared by the film LUTs and the 3-D view LUTs: a queue or
// stream of its own (the render's queue gets no work), the three lattice buffers and the two look
// textures, the kernels of the recipe, a blocking read-back, then the 3-D texture in the render
// queue's context. Everything but the texture is released before the bake returns.

#include <string>
#include <vector>

#include <Brellix/FileBytes.h>
#include <Brellix/FilmLutData.h>
#include <colorscience/catalogue.h>
#include <gpu/gpu.h>

#include <render/DeviceObjects.h>
#include <render/FilmLut.h>
#include <render/LookBake.h>
#include <render/kernel_backends.h>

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

// The backend over the bake's queue with the kernels of the device's program.
inline opencl_backend backend_on(const gpu::cl_command_queue& queue, const gpu::program& program)
{
    return opencl_backend(queue, std::get<gpu::cl_program>(program));
}
inline cuda_backend backend_on(const gpu::cu_command_queue& queue, const gpu::program& program)
{
    return cuda_backend(queue, std::get<gpu::cu_program>(program));
}

// The kernels of the recipe over the lattice (4096 x 64, pitch 4096); see LookBake.h.
template <typename Backend, typename Buffer, typename Texture>
void run_look_kernels(Backend& backend, const Buffer& lattice, const Buffer& table, const Buffer& work,
                      const Texture& hue, const Texture& weight, const LookBake& bake)
{
    const unsigned width = look_image_width, height = look_image_height, size = look_table_size;
    const int pitch = static_cast<int>(look_image_width);
    const dims2 dims{width, height};
    const auto& [red, green, blue] = bake.offset;
    if (bake.green_offset_by_curve) {
        backend.launch("apply_rgb_offset", dims, work, width, height, pitch, false, red, 0.0f, blue);
        backend.launch("apply_rgb_offset_with_curve", dims, work, width, height, pitch, false, 0.0f, green,
                       0.0f, size, hue, weight);
    } else {
        backend.launch("apply_rgb_offset", dims, work, width, height, pitch, false, red, green, blue);
    }
    backend.launch("apply_hs_curves", dims, lattice, work, width, height, pitch, false, size, hue, weight);
    backend.launch("apply_vibrance", dims, work, width, height, pitch, false, bake.vibrance_inc, size,
                   weight);
    if (bake.blend)
        backend.launch("apply_image_blend", dims, work, table, width, height, pitch, false, *bake.blend);
    backend.launch("apply_saturation", dims, work, width, height, pitch, false, bake.saturation);
}

// The baked table (262144 RGBA texels, red fastest) of `table` under `bake`.
template <typename Queue>
Lut3dTable bake_table(const Queue& render_queue, const gpu::program& program, const Lut3dTable& table,
                      const LookBake& bake)
{
    using buffer_type = typename decltype(backend_on(render_queue, program))::buffer_type;
    using texture_type = typename decltype(backend_on(render_queue, program))::template texture_type<1>;

    const auto queue = own_queue(render_queue);
    const device_objects<Queue> objects(queue);
    const LookTables tables = look_tables(bake);
    const gpu::buffer lattice = objects.float4_buffer(identity_lattice(look_lattice_edge));
    const gpu::buffer original = objects.float4_buffer(table);
    const gpu::buffer work = objects.float4_buffer(table);
    const gpu::texture<1> hue = objects.rgba_texture_1d(tables.hue);
    const gpu::texture<1> weight = objects.rgba_texture_1d(tables.weight);

    auto backend = backend_on(queue, program);
    run_look_kernels(backend, std::get<buffer_type>(lattice), std::get<buffer_type>(original),
                     std::get<buffer_type>(work), std::get<texture_type>(hue), std::get<texture_type>(weight),
                     bake);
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
