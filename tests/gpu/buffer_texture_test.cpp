// Buffers and textures: layouts, round trips on PoCL, releases exactly once, borrowed never.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "gpu_test_helpers.h"
#include <gpu/gpu.h>
#include "opencl_fixture.h"

namespace BrellixCore::gpu {
namespace {

using detail::cuda_api;
using detail::opencl_api;
using testing::i32;
using testing::opencl_release_counter;
using testing::OpenCLTest;
using testing::runtime_error_of;
using testing::scoped_call_override;
using testing::stdout_of;
using testing::u32;

// Each row gives width, height, row pitch in bytes and format, then the expected count, size and
// pitch. The numbers imply count = width × height, size = row_pitch × height, and pitch =
// row_pitch / texel bytes rounded down. For half4 (8 bytes) an 832-byte pitch gives 104 pixels,
// and an 830-byte pitch gives 103.75, stored as 103. For float4 (16 bytes) 832 gives 52.
TEST(BufferLayout, CountsSizesAndPitches)
{
    struct row {
        std::uint64_t width, height, row_pitch;
        pixel_format format;
        std::uint64_t count, size, pitch;
    };
    const std::vector<row> rows = {
        {1000, 1, 16000, pixel_format::float4, 1000, 16000, 1000},
        {100, 10, 832, pixel_format::half4, 1000, 8320, 104},
        {100, 10, 832, pixel_format::float4, 1000, 8320, 52},
        {100, 10, 830, pixel_format::half4, 1000, 8300, 103},
    };
    for (const row& r : rows) {
        const buffer_layout l = buffer_layout::of(r.width, r.height, r.row_pitch, r.format);
        EXPECT_EQ(l.count, r.count);
        EXPECT_EQ(l.size, r.size);
        EXPECT_EQ(l.pitch, r.pitch);
        EXPECT_EQ(l.width, r.width);
        EXPECT_EQ(l.height, r.height);
    }
    // Height 2^40 times a row pitch of 2^30 bytes is 2^70 bytes, which does not fit in 64 bits, so
    // of() must throw std::length_error rather than wrap the size around.
    EXPECT_THROW(buffer_layout::of(1, 1ull << 40, 1ull << 30, pixel_format::float4), std::length_error);
    // Buffers refuse a pitch shorter than a row, which kernels would address past the memory.
    const cl_context no_context;
    // A row of 100 float4 pixels needs 100 × 16 = 1600 bytes, so a row pitch of 1599 is one byte
    // short and the constructor throws std::invalid_argument even with a default-made context.
    EXPECT_THROW(cl_buffer(no_context, 100, 10, 1599, pixel_format::float4), std::invalid_argument);
    // The same rule holds for CUDA: 100 half4 pixels need 800 bytes, and 799 is refused.
    EXPECT_THROW(cu_buffer(cu_context(), 100, 10, 799, pixel_format::half4), std::invalid_argument);
    // Wrapping a null handle is refused for both backends, whatever the sizes given.
    EXPECT_THROW(cl_buffer::wrap(nullptr, 8, 8, 64), std::invalid_argument);
    EXPECT_THROW(cu_buffer::wrap(nullptr, 8, 8, 64), std::invalid_argument);
}

// The counting override is a member, so it is built with the fixture before SetUp runs. From then
// on, every release_mem_object call made through opencl_api() goes to opencl_release_counter,
// which forwards to clReleaseMemObject. SetUp then zeroes the count so each test starts at 0.
class Releases : public OpenCLTest {
protected:
    void SetUp() override { opencl_release_counter::reset(); }
    scoped_call_override<decltype(detail::opencl_calls::release_mem_object)> counting_{
        opencl_api().release_mem_object, &opencl_release_counter::count<cl_mem, &clReleaseMemObject>};
};

// A 7 × 3 float4 buffer with a 144-byte row pitch holds 9 pixels per row. The host arrays
// therefore carry 9 × 3 × 4 floats, padding columns included, and the round trip must give back
// every float exactly.
TEST_F(Releases, BufferRoundTripsAndIsReleasedOnce)
{
    {
        cl_buffer made(context(), 7, 3, 9 * 16, pixel_format::float4);
        EXPECT_FALSE(made.borrowed);
        std::vector<float> in(9 * 3 * 4);
        for (std::size_t i = 0; i < in.size(); ++i) in[i] = static_cast<float>(i) * 0.25f - 3.0f;
        write(queue(), made, in.data());
        std::vector<float> out(in.size(), -1.0f);
        read(queue(), made, out.data());
        EXPECT_EQ(in, out);

        // Moving into the buffer variant leaves made with a null handle, so made's destructor at
        // scope end must not release anything.
        buffer held = std::move(made);
        EXPECT_EQ(made.handle, nullptr);
        // Assigning over held destroys the moved-in memory object first, hence exactly one release
        // here. The new buffer has 4 pixels and no format, and its size of 64 bytes means 16 bytes
        // per pixel.
        held = cl_buffer(context(), 4);  // the first memory object goes here, once
        EXPECT_EQ(opencl_release_counter::calls, 1);
        EXPECT_EQ(std::get<cl_buffer>(held).size, 64u);
    }
    // The second release is the 4-pixel buffer at scope end. The moved-from made adds nothing.
    EXPECT_EQ(opencl_release_counter::calls, 2);
}

TEST_F(Releases, CreationAndTransferFailuresNameTheError)
{
    // A zero-size buffer fails inside OpenCL itself, and the message ends with the OpenCL error
    // name.
    EXPECT_EQ(runtime_error_of([] { const cl_buffer empty(context(), 0); }),
              "Failed to create OCL memory buffer: CL_INVALID_BUFFER_SIZE");
    cl_buffer b(context(), 4);
    std::vector<cl_float4> host(4);
    // The write and read entries return fixed error codes. Each transfer must throw a
    // runtime_error whose text names the code it got back.
    scoped_call_override<decltype(detail::opencl_calls::enqueue_write_buffer)> w(
        opencl_api().enqueue_write_buffer,
        [](::cl_command_queue, cl_mem, cl_bool, std::size_t, std::size_t, const void*, cl_uint,
           const cl_event*, cl_event*) { return CL_OUT_OF_RESOURCES; });
    scoped_call_override<decltype(detail::opencl_calls::enqueue_read_buffer)> r(
        opencl_api().enqueue_read_buffer,
        [](::cl_command_queue, cl_mem, cl_bool, std::size_t, std::size_t, void*, cl_uint, const cl_event*,
           cl_event*) { return CL_INVALID_MEM_OBJECT; });
    EXPECT_EQ(runtime_error_of([&] { write(queue(), b, host.data()); }),
              "Failed to write CPU buffer to OpenCL device buffer: CL_OUT_OF_RESOURCES");
    EXPECT_EQ(runtime_error_of([&] { read(queue(), b, host.data()); }),
              "Failed to read OpenCL buffer: CL_INVALID_MEM_OBJECT");

    // CUDA memcpy is made to return 1. The expected messages end with the runtime's own text for
    // that code.
    scoped_call_override<decltype(detail::cuda_calls::memcpy)> copy(
        cuda_api().memcpy, [](void*, const void*, std::size_t, detail::cuda_copy_direction) { return 1; });
    // The wrapped address is never dereferenced, because memcpy is replaced. A wrapped buffer is
    // borrowed, so destroying it frees nothing; CreationAndReleaseGoThroughTheRuntime counts this.
    cu_buffer device_memory = cu_buffer::wrap(reinterpret_cast<void*>(0x1000), 4, 1, 64);
    const cu_command_queue stream(nullptr);
    EXPECT_EQ(runtime_error_of([&] { write(stream, device_memory, host.data()); }),
              "Failed to copy CPU buffer to Cuda device memory: " + detail::cuda_error_text(1));
    EXPECT_EQ(runtime_error_of([&] { read(stream, device_memory, host.data()); }),
              "Failed to copy Cuda GPU buffer to CPU memory: " + detail::cuda_error_text(1));
}

TEST_F(Releases, BorrowedBuffersAreNeverReleased)
{
    // The memory object is made and later released with the OpenCL calls directly. Neither call
    // goes through opencl_api(), so neither touches the counter.
    cl_mem host = clCreateBuffer(context().handle, CL_MEM_READ_WRITE, 1024, nullptr, nullptr);
    ASSERT_NE(host, nullptr);
    {
        buffer wrapped = cl_buffer::wrap(host, 8, 4, 256);
        EXPECT_TRUE(std::get<cl_buffer>(wrapped).borrowed);
        // A 256-byte row pitch over float4 texels gives a pitch of 16 pixels, while the width
        // stays 8.
        EXPECT_EQ(std::get<cl_buffer>(wrapped).pitch, 16u);
        // Assigning one borrowed wrap over another must not release the handle both of them share.
        wrapped = cl_buffer::wrap(host, 8, 4, 256);
    }
    EXPECT_EQ(opencl_release_counter::calls, 0);
    clReleaseMemObject(host);
}

TEST_F(Releases, FailedReleaseLogsTheLineAndGoesOn)
{
    const std::string out = stdout_of([] {
        cl_buffer b(context(), 4);
        cl_texture<2> t(context(), 4, 4, texture_format::float4);
        // Resetting with an error code makes every later release report CL_INVALID_MEM_OBJECT.
        // Locals are destroyed in reverse order, so the texture is logged before the buffer. Both
        // destructors log their error and return without throwing, and both calls are counted.
        opencl_release_counter::reset(CL_INVALID_MEM_OBJECT);
    });
    EXPECT_EQ(out,
              "[ERR] cl_texture: Failed to release OpenCL texture: CL_INVALID_MEM_OBJECT\n"
              "[ERR] cl_buffer: Failed to release OpenCL memory! CL_INVALID_MEM_OBJECT\n");
    EXPECT_EQ(opencl_release_counter::calls, 2);
}

TEST_F(Releases, TexturesOfEveryKindHoldTheirTexelsAndAreReleasedOnce)
{
    // The read is blocking and passes a row and slice pitch of 0, so the texels come back tightly
    // packed: w × h × d × bytes per texel.
    auto read_image = [](cl_mem image, std::size_t w, std::size_t h, std::size_t d, std::size_t bytes) {
        std::vector<unsigned char> texels(w * h * d * bytes);
        const std::size_t origin[3] = {0, 0, 0};
        const std::size_t region[3] = {w, h, d};
        EXPECT_EQ(clEnqueueReadImage(queue().handle, image, CL_TRUE, origin, region, 0, 0, texels.data(), 0,
                                     nullptr, nullptr),
                  CL_SUCCESS);
        return texels;
    };
    // bytes_of views any vector as raw bytes, so texels are compared bit for bit and not by float
    // value.
    auto bytes_of = [](const auto& values) {
        const auto* p = reinterpret_cast<const unsigned char*>(values.data());
        return std::vector<unsigned char>(p, p + values.size() * sizeof(values[0]));
    };

    {
        const std::vector<float> curve = {0.0f, 0.25f, -1.5f, 7.0f, 1e-3f};
        // Five float1 texels make a 1-D image of 4-byte texels. Its height and depth must report
        // 1.
        const cl_texture<1> c(context(), curve.size(), texture_format::float1, curve.data());
        EXPECT_EQ(read_image(c.handle, curve.size(), 1, 1, 4), bytes_of(curve));
        EXPECT_EQ(c.height, 1u);
        EXPECT_EQ(c.depth, 1u);

        const std::vector<float> table = {1, 2, 3, 4, 5, 6, 7, 8};
        // A 1-D float4 texture of width 2 takes eight floats, two texels of 16 bytes each.
        const cl_texture<1> t(context(), 2, texture_format::float4, table.data());
        EXPECT_EQ(read_image(t.handle, 2, 1, 1, 16), bytes_of(table));

        std::vector<unsigned char> grain(5 * 3 * 4);
        // The byte values are i × 7 reduced modulo 256 by the cast to unsigned char, so the 60
        // uchar4 bytes are not all distinct.
        for (std::size_t i = 0; i < grain.size(); ++i) grain[i] = static_cast<unsigned char>(i * 7);
        const cl_texture<2> g(context(), 5, 3, texture_format::uchar4, grain.data());
        EXPECT_EQ(read_image(g.handle, 5, 3, 1, 4), grain);

        std::vector<float> lut(3 * 3 * 3 * 4);
        for (std::size_t i = 0; i < lut.size(); ++i) lut[i] = static_cast<float>(i) / 8.0f;
        // A single size argument gives a cube: 3 × 3 × 3 float4 texels, 108 floats in all.
        const cl_texture<3> l(context(), 3, lut.data());
        EXPECT_EQ(read_image(l.handle, 3, 3, 3, 16), bytes_of(lut));
        EXPECT_EQ(l.depth, 3u);

        // The work image is filled by a kernel and read back by another.
        const std::uint64_t w = 5, h = 3;
        std::vector<cl_float4> pixels(w * h);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = testing::pixel(static_cast<float>(i), -0.5f, 2.0f, 1.5f);
        // The upload has a pitch equal to the width, so source.pitch is 5 and the kernels see no
        // padding.
        const cl_buffer source = testing::upload(pixels, w, h, w);
        cl_buffer target(context(), w, h);
        texture<2> work = cl_texture<2>(context(), w, h, texture_format::float4);
        const cl_texture<2>& image = std::get<cl_texture<2>>(work);
        // The pixels are copied from the buffer into the image and back out into a second buffer.
        // They are then compared by bit pattern, so the -0.5 and fractional channels must survive
        // without rounding.
        kernels::launch::buffer_to_texture(launcher(), {w, h}, source, u32(w), u32(h), i32(source.pitch),
                                           false, image);
        kernels::launch::texture_to_buffer(launcher(), {w, h}, target, u32(w), u32(h), i32(target.pitch),
                                           false, image);
        const std::vector<cl_float4> back = testing::download(target);
        for (std::size_t i = 0; i < pixels.size(); ++i)
            EXPECT_TRUE(testing::same_bits(back[i], pixels[i])) << i;
        // The kernels and the variant access release nothing.
        EXPECT_EQ(opencl_release_counter::calls, 0);

        // Replacing the work image releases the old one exactly once.
        work = cl_texture<2>(context(), 2, 2, texture_format::float4);
        EXPECT_EQ(opencl_release_counter::calls, 1);
    }
    EXPECT_EQ(opencl_release_counter::calls, 8);  // five textures, the replaced work image, two buffers
}

TEST_F(Releases, MovedTexturesReleaseNothing)
{
    {
        // A single size argument makes a 2 × 2 × 2 3-D texture.
        cl_texture<3> source(context(), 2);
        // The handle passes from source to held to again. Only again still owns it at scope end,
        // so one release in total.
        texture<3> held = std::move(source);
        EXPECT_EQ(source.handle, nullptr);
        const texture<3> again = std::move(held);
    }
    EXPECT_EQ(opencl_release_counter::calls, 1);
}

TEST_F(Releases, WorkImagesTakeNoHostDataAndImageFailuresThrow)
{
    // seen_flags is static because the lambda captures nothing and still has to record the flags.
    static cl_mem_flags seen_flags = 0;
    scoped_call_override<decltype(detail::opencl_calls::create_image)> spy(
        opencl_api().create_image, [](::cl_context c, cl_mem_flags flags, const cl_image_format* f,
                                      const cl_image_desc* d, void* host, cl_int* error) {
            seen_flags = flags;
            // The spy forwards to the real clCreateImage, so the textures below are made on the
            // device.
            return clCreateImage(c, flags, f, d, host, error);
        });
    const std::vector<float> data(4 * 4 * 4, 1.0f);
    // A 2-D float4 texture is created read-write without CL_MEM_COPY_HOST_PTR, even though host
    // data was given.
    const cl_texture<2> work(context(), 4, 4, texture_format::float4, data.data());
    EXPECT_EQ(seen_flags, static_cast<cl_mem_flags>(CL_MEM_READ_WRITE));
    // A 1-D texture with data is read-only and copies the host data when it is made.
    const cl_texture<1> curve(context(), 4, texture_format::float1, data.data());
    EXPECT_EQ(seen_flags, static_cast<cl_mem_flags>(CL_MEM_READ_ONLY | CL_MEM_COPY_HOST_PTR));
    // Without data the 1-D texture is read-only and copies nothing.
    const cl_texture<1> empty_curve(context(), 4, texture_format::float1);
    EXPECT_EQ(seen_flags, static_cast<cl_mem_flags>(CL_MEM_READ_ONLY));

    try {
        // A width of 2^40 fails inside clCreateImage. Which CL_INVALID_ code comes back is not
        // fixed, so the check only tests that the message starts with the prefix (rfind at
        // position 0).
        const cl_texture<2> huge(context(), 1ull << 40, 4, texture_format::float4);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()).rfind("clCreateImage failed! CL_INVALID_", 0), 0u) << e.what();
    }
}

// ---------------------------------------------------------------- CUDA textures over a fake runtime

struct fake_cuda_arrays {
    // Each static counts calls of one entry point. surface_result and destroy_texture_result
    // inject failure codes.
    static inline int arrays = 0, textures = 0, surfaces = 0, freed_arrays = 0, destroyed_textures = 0,
                      destroyed_surfaces = 0, cleared = 0;
    static inline int surface_result = 0, destroy_texture_result = 0;
    // next is never reset, so the handles it hands out stay distinct and nonzero across tests.
    // Arrays get 0x100 × n and objects get n.
    static inline unsigned long long next = 1;
    static inline detail::cuda_texture_mode last_mode;
    // last_height starts at 99, so reading 0 proves that a call passed a height of 0.
    static inline std::size_t last_height = 99;
    static inline bool last_surface_flag = false;
    static inline detail::cuda_channels last_channels = detail::cuda_channels::float4;
    // reset zeroes the counters and the injected results. The recorded last_* values and next are
    // kept.
    static void reset()
    {
        arrays = textures = surfaces = freed_arrays = destroyed_textures = destroyed_surfaces = cleared = 0;
        surface_result = destroy_texture_result = 0;
    }
    // The channels, height and surface flag of the latest call are recorded for
    // EachKindHasItsArrayAndSamplingMode.
    static int malloc_array(cudaArray** a, detail::cuda_channels channels, std::size_t, std::size_t height,
                            bool surface)
    {
        ++arrays;
        last_channels = channels;
        last_height = height;
        last_surface_flag = surface;
        *a = reinterpret_cast<cudaArray*>(0x100 * (next++));
        return 0;
    }
    // 3-D arrays come through here and count in the same arrays total.
    static int malloc_3d(cudaArray** a, std::size_t)
    {
        ++arrays;
        *a = reinterpret_cast<cudaArray*>(0x100 * (next++));
        return 0;
    }
    static int free_array(cudaArray*)
    {
        ++freed_arrays;
        return 0;
    }
    static int create_texture(unsigned long long* o, cudaArray*, const detail::cuda_texture_mode& mode)
    {
        ++textures;
        last_mode = mode;
        *o = next++;
        return 0;
    }
    static int create_surface(unsigned long long* o, cudaArray*)
    {
        // On an injected failure, no surface is counted and no handle is written.
        if (surface_result != 0) return surface_result;
        ++surfaces;
        *o = next++;
        return 0;
    }
    static int destroy_texture(unsigned long long)
    {
        // The call is counted even when it reports failure, because the destructor still tries it.
        ++destroyed_textures;
        return destroy_texture_result;
    }
    static int destroy_surface(unsigned long long)
    {
        ++destroyed_surfaces;
        return 0;
    }
    // This is installed as get_last_error. The count shows how often the sticky error is cleared.
    static int clear()
    {
        ++cleared;
        return 0;
    }
};

// Each test gets every CUDA array, texture and surface entry replaced by fake_cuda_arrays, with
// the counters zeroed in SetUp.
class CudaTextures : public ::testing::Test {
protected:
    void SetUp() override { fake_cuda_arrays::reset(); }
    using calls = detail::cuda_calls;
    scoped_call_override<decltype(calls::malloc_array)> a_{cuda_api().malloc_array,
                                                           &fake_cuda_arrays::malloc_array};
    scoped_call_override<decltype(calls::malloc_3d_array)> b_{cuda_api().malloc_3d_array,
                                                              &fake_cuda_arrays::malloc_3d};
    scoped_call_override<decltype(calls::free_array)> c_{cuda_api().free_array,
                                                         &fake_cuda_arrays::free_array};
    scoped_call_override<decltype(calls::create_texture_object)> d_{cuda_api().create_texture_object,
                                                                    &fake_cuda_arrays::create_texture};
    scoped_call_override<decltype(calls::create_surface_object)> e_{cuda_api().create_surface_object,
                                                                    &fake_cuda_arrays::create_surface};
    scoped_call_override<decltype(calls::destroy_texture_object)> f_{cuda_api().destroy_texture_object,
                                                                     &fake_cuda_arrays::destroy_texture};
    scoped_call_override<decltype(calls::destroy_surface_object)> g_{cuda_api().destroy_surface_object,
                                                                     &fake_cuda_arrays::destroy_surface};
    scoped_call_override<decltype(calls::get_last_error)> h_{cuda_api().get_last_error,
                                                             &fake_cuda_arrays::clear};
};

TEST_F(CudaTextures, MoveAssignmentReleasesTheOldObjectsExactlyOnce)
{
    {
        // A 2-D texture makes an array, a texture object and a surface object, and the surface
        // handle is nonzero.
        texture<2> held = cu_texture<2>(8, 8, texture_format::float4, false);
        EXPECT_NE(std::get<cu_texture<2>>(held).surface_object, 0u);
        // Assigning over held releases the old texture, surface and array once each.
        held = cu_texture<2>(4, 4, texture_format::float4, false);
        EXPECT_EQ(fake_cuda_arrays::destroyed_textures, 1);
        EXPECT_EQ(fake_cuda_arrays::destroyed_surfaces, 1);
        EXPECT_EQ(fake_cuda_arrays::freed_arrays, 1);
        const cu_texture<1> curve(4096, texture_format::float1, false);
        EXPECT_EQ(curve.width, 4096u);
        EXPECT_EQ(curve.height, 1u);
        EXPECT_EQ(curve.surface_object, 0u);
        const cu_texture<3> lut(64, false);
        EXPECT_EQ(lut.array.depth, 64u);
    }
    // Four arrays and textures were made: the two 2-D ones, curve and lut. Only the two 2-D
    // textures made surfaces, and everything was released once.
    EXPECT_EQ(fake_cuda_arrays::arrays, 4);
    EXPECT_EQ(fake_cuda_arrays::freed_arrays, 4);
    EXPECT_EQ(fake_cuda_arrays::textures, 4);
    EXPECT_EQ(fake_cuda_arrays::destroyed_textures, 4);
    EXPECT_EQ(fake_cuda_arrays::surfaces, 2);
    EXPECT_EQ(fake_cuda_arrays::destroyed_surfaces, 2);  // 1-D and 3-D kinds have no surface
}

TEST_F(CudaTextures, EachKindHasItsArrayAndSamplingMode)
{
    using fake = fake_cuda_arrays;
    // mode_is checks the mode passed to the most recent create_texture call.
    auto mode_is = [](bool clamp_z, bool linear, bool normalized) {
        return fake::last_mode.clamp_z == clamp_z && fake::last_mode.linear == linear &&
               fake::last_mode.normalized == normalized;
    };
    const cu_texture<1> curve(4096, texture_format::float1, false);
    EXPECT_EQ(fake::last_height, 0u);  // a 1-D array
    EXPECT_EQ(fake::last_channels, detail::cuda_channels::float1);
    EXPECT_FALSE(fake::last_surface_flag);
    // The 1-D curve samples linearly at normalized coordinates, without a z clamp.
    EXPECT_TRUE(mode_is(false, true, true));
    const cu_texture<1> table(256, texture_format::float4, false);
    EXPECT_EQ(fake::last_channels, detail::cuda_channels::float4);
    const cu_texture<2> work(64, 32, texture_format::float4, false);
    EXPECT_EQ(fake::last_height, 32u);
    EXPECT_TRUE(fake::last_surface_flag);
    EXPECT_TRUE(mode_is(false, true, true));
    const cu_texture<2> grain(64, 32, texture_format::uchar4, true);
    EXPECT_EQ(fake::last_channels, detail::cuda_channels::uchar4);
    // The uchar4 texture was made with true as its last argument, and its mode has all three flags
    // off.
    EXPECT_TRUE(mode_is(false, false, false));  // point sampling at texel coordinates
    const cu_texture<3> lut(64, false);
    // Only the 3-D texture clamps z.
    EXPECT_TRUE(mode_is(true, true, true));
    // A 2-D float1 texture and a 1-D uchar4 texture are both refused before any CUDA call is
    // counted as a success.
    EXPECT_THROW(cu_texture<2>(4, 4, texture_format::float1, false), std::invalid_argument);
    EXPECT_THROW(cu_texture<1>(4, texture_format::uchar4, false), std::invalid_argument);
}

TEST_F(CudaTextures, FailedSurfaceCreationReleasesWhatWasMade)
{
    // The surface, the last of the three objects, fails after the array and texture already exist.
    fake_cuda_arrays::surface_result = 2;
    try {
        const cu_texture<2> t(8, 8, texture_format::uchar4, true);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Failed to create CUDA surface object! " + detail::cuda_error_text(2));
    }
    // Whatever was made before the failure must be destroyed or freed, so each release count
    // equals its create count.
    EXPECT_EQ(fake_cuda_arrays::destroyed_textures, fake_cuda_arrays::textures);
    EXPECT_EQ(fake_cuda_arrays::freed_arrays, fake_cuda_arrays::arrays);
}

TEST_F(CudaTextures, FailedDestroyIsLoggedAndTheStickyErrorCleared)
{
    const std::string out = stdout_of([] {
        const cu_texture<1> t(16, texture_format::float4, false);
        // The failure is injected after construction, so only the destructor sees it.
        fake_cuda_arrays::destroy_texture_result = 400;
    });
    // The handle inside the brackets comes from next and changes between runs, so only the text
    // around it is checked.
    EXPECT_NE(out.find("[ERR] cu_texture: Failed to release CUDA texture ["), std::string::npos) << out;
    EXPECT_NE(out.find("]! " + detail::cuda_error_text(400) + "\n"), std::string::npos) << out;
    // The sticky error is cleared exactly once, and the array is still freed after the failed
    // texture destroy.
    EXPECT_EQ(fake_cuda_arrays::cleared, 1);
    EXPECT_EQ(fake_cuda_arrays::freed_arrays, 1);
}

TEST(CudaBuffers, CreationAndReleaseGoThroughTheRuntime)
{
    // frees is static because the free override is a captureless lambda.
    static int frees = 0;
    frees = 0;
    scoped_call_override<decltype(detail::cuda_calls::malloc)> m(cuda_api().malloc,
                                                                 [](void** p, std::size_t) {
                                                                     *p = reinterpret_cast<void*>(0x1000);
                                                                     return 0;
                                                                 });
    scoped_call_override<decltype(detail::cuda_calls::free)> f(cuda_api().free, [](void*) {
        ++frees;
        return 0;
    });
    {
        const cu_context ctx;
        // 832 bytes of half4 give a pitch of 104 pixels, as in the layout table.
        const cu_buffer owned(ctx, 100, 10, 832, pixel_format::half4);
        EXPECT_EQ(owned.pitch, 104u);
        // A lone width means one row of float4: 1000 × 16 = 16000 bytes, with a pitch of 1000.
        const cu_buffer row(ctx, 1000);
        EXPECT_EQ(row.size, 16000u);
        EXPECT_EQ(row.row_pitch, 16000u);
        EXPECT_EQ(row.pitch, 1000u);
        EXPECT_EQ(row.height, 1u);
        const cu_buffer borrowed = cu_buffer::wrap(reinterpret_cast<void*>(0x2000), 8, 8, 128);
        buffer held = cu_buffer(ctx, 5);
        // Replacing the 5-pixel buffer frees it.
        held = cu_buffer(ctx, 6, 2);
        EXPECT_EQ(frees, 1);
    }
    // Four frees come from owned, row, and both held buffers. The borrowed wrap is never freed.
    EXPECT_EQ(frees, 4);
}

TEST(CudaBuffers, WithoutADriverCreationFailsWithTheRuntimesText)
{
    int count = 0;
    // The test is skipped when a device exists, because the allocation below would then succeed.
    if (cuda_api().get_device_count(&count) == 0 && count > 0)
        GTEST_SKIP() << "this machine has a CUDA device";
    void* p = nullptr;
    // A direct allocation gives the failure code this machine's runtime reports.
    const int code = cuda_api().malloc(&p, 16);
    ASSERT_NE(code, 0);
    // The error left by the direct allocation is cleared, so the buffer's own allocation starts
    // clean.
    cuda_api().get_last_error();
    try {
        const cu_buffer b(cu_context(), 16);
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        // The message must end with the runtime's text for the same code.
        EXPECT_EQ(std::string(e.what()),
                  "Failed to allocate Cuda GPU memory: " + detail::cuda_error_text(code));
    }
}

}  // namespace
}  // namespace BrellixCore::gpu
