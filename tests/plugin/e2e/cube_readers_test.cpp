// An exported ".cube" read by other programs: OpenColorIO (as a file transform on the CPU) and
// ffmpeg's lut3d filter give, at the lattice points, the effect's own render of those colours.

#include "brellix_host.h"

#include <platform/process.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#if BRELLIX_HAVE_OPENCOLORIO
#include <OpenColorIO/OpenColorIO.h>
namespace OCIO = OCIO_NAMESPACE;
#endif

namespace brellix_e2e {
namespace {

// Lattice points per axis, the size chosen as "17 cubed" below, so colours is 17³ = 4913 and each
// lattice colour is an exact entry of the exported file.
constexpr int edge = 17;
constexpr int colours = edge * edge * edge;
// Seven decimals in the file, and the readers' float arithmetic.
constexpr float text_precision = 2e-6f;

// The suite exports the cube and renders the lattice once, in SetUpTestSuite; both tests compare
// an outside reader's result with that one render.
class CubeReaders : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The look is set before the export, which writes the instance's settings as they stand; a
        // non-zero Shadows Amount moves colours beyond the film stock alone.
        auto instance = session().plugin->create_instance();
        instance->user_edit("Film Stock", std::vector<int>{1});
        instance->user_edit("grain_enable", std::vector<int>{0});
        instance->user_edit("Shadows Amount", std::vector<double>{40});
        {
            // Choosing a size starts the export; the variable names the save path, and the inner
            // scope restores the environment once the file is written.
            test_support::scoped_environment dialog("BRELLIX_LUT_SAVE_PATH", cube_path().string());
            instance->user_edit("3D LUT Size", std::vector<int>{2});  // "17 cubed"
        }
        ASSERT_TRUE(fs::exists(cube_path()));

        // The lattice colours as one image (red fastest), rendered by the effect.
        lattice_ = ofxhost::Image(edge * edge, edge);
        // Colour i has red i mod 17, green (i/17) mod 17 and blue i/289, each in steps of 1/16, at
        // x = i mod 289, y = i/289; for i = 300 that is pixel (11, 1) with red 11/16, green 0 and
        // blue 1/16.
        for (int i = 0; i < colours; ++i) {
            float* p = lattice_.pixel(i % (edge * edge), i / (edge * edge));
            p[0] = static_cast<float>(i % edge) / (edge - 1);
            p[1] = static_cast<float>((i / edge) % edge) / (edge - 1);
            p[2] = static_cast<float>(i / (edge * edge)) / (edge - 1);
            p[3] = 1.0f;
        }
        // Same layout as the lattice image, so index i names the same colour in both images.
        rendered_ = ofxhost::Image(lattice_.width, lattice_.height);
        ASSERT_EQ(instance->render_image(lattice_, rendered_, ofxhost::RenderPlace::HostMemory), kOfxStatOK);
    }

    static fs::path cube_path() { return session().root.path() / "readers.cube"; }

    // The effect's render of colour i, clamped as the file stores it.
    static float expected(int i, int channel)
    {
        return std::fmin(1.0f,
                         std::fmax(0.0f, rendered_.pixel(i % (edge * edge), i / (edge * edge))[channel]));
    }

    // Static members are shared by SetUpTestSuite and every test of the suite, so the export and
    // the render run once.
    static inline ofxhost::Image lattice_;
    static inline ofxhost::Image rendered_;
};

TEST_F(CubeReaders, OpenColorIOAppliesTheEffectsLook)
{
#if BRELLIX_HAVE_OPENCOLORIO
    // A raw config needs no config file; linear interpolation at a lattice point returns the
    // stored entry, so only text rounding separates it from the render.
    OCIO::FileTransformRcPtr file = OCIO::FileTransform::Create();
    file->setSrc(cube_path().c_str());
    file->setInterpolation(OCIO::INTERP_LINEAR);
    OCIO::ConstCPUProcessorRcPtr cpu =
        OCIO::Config::CreateRaw()->getProcessor(file)->getDefaultCPUProcessor();
    int off = 0;
    // For an identity cube, changed stays false; some channel must move by more than 0.01 for the
    // test to pass.
    bool changed = false;
    for (int i = 0; i < colours; ++i) {
        const float* source = lattice_.pixel(i % (edge * edge), i / (edge * edge));
        float rgb[3] = {source[0], source[1], source[2]};
        cpu->applyRGB(rgb);
        for (int c = 0; c < 3; ++c) {
            // Each channel outside text_precision adds 1 to off.
            off += std::fabs(rgb[c] - expected(i, c)) > text_precision;
            changed = changed || std::fabs(rgb[c] - source[c]) > 0.01f;
        }
    }
    EXPECT_EQ(off, 0);
    EXPECT_TRUE(changed);
#else
    GTEST_SKIP() << "built without OpenColorIO";
#endif
}

TEST_F(CubeReaders, FfmpegLut3dAppliesTheEffectsLook)
{
    const fs::path ffmpeg = "/usr/bin/ffmpeg";
    if (!fs::exists(ffmpeg)) GTEST_SKIP() << "ffmpeg is not installed";
    // Planar float frames (green, blue, red planes), one lattice colour per pixel.
    const fs::path in = session().root.path() / "lattice.raw";
    const fs::path out = session().root.path() / "graded.raw";
    // Three planes of 4913 floats each, in gbrpf32le's order: green, blue, red.
    std::vector<float> planes(static_cast<std::size_t>(colours) * 3);
    for (int i = 0; i < colours; ++i) {
        const float* p = lattice_.pixel(i % (edge * edge), i / (edge * edge));
        planes[static_cast<std::size_t>(i)] = p[1];
        planes[static_cast<std::size_t>(colours + i)] = p[2];
        planes[static_cast<std::size_t>(2 * colours + i)] = p[0];
    }
    {
        // The stream closes at the end of this scope, so the whole frame is on disk before ffmpeg
        // opens it.
        std::ofstream file(in, std::ios::binary);
        file.write(reinterpret_cast<const char*>(planes.data()),
                   static_cast<std::streamsize>(planes.size() * 4));
    }
    // The frame is 289 by 17 pixels, the lattice image's size.
    const std::string size = std::to_string(edge * edge) + "x" + std::to_string(edge);
    // Nearest interpolation at a lattice point picks the stored entry; ffmpeg must exit with
    // status 0.
    ASSERT_EQ(BrellixCore::platform::run_process(
                  ffmpeg, {"-hide_banner", "-loglevel", "error", "-y", "-f", "rawvideo", "-pix_fmt",
                           "gbrpf32le", "-s", size, "-i", in.string(), "-vf",
                           "lut3d=file=" + cube_path().string() + ":interp=nearest", "-f", "rawvideo",
                           "-pix_fmt", "gbrpf32le", out.string()}),
              0);
    std::vector<float> graded(planes.size());
    std::ifstream file(out, std::ios::binary);
    file.read(reinterpret_cast<char*>(graded.data()), static_cast<std::streamsize>(graded.size() * 4));
    // A short output frame fails here; the full frame is 14739 floats, 58956 bytes.
    ASSERT_EQ(file.gcount(), static_cast<std::streamsize>(graded.size() * 4));
    int off = 0;
    for (int i = 0; i < colours; ++i) {
        // Red is read from the third plane, green from the first and blue from the second, undoing
        // the green, blue, red plane order.
        const float rgb[3] = {graded[static_cast<std::size_t>(2 * colours + i)],
                              graded[static_cast<std::size_t>(i)],
                              graded[static_cast<std::size_t>(colours + i)]};
        for (int c = 0; c < 3; ++c) off += std::fabs(rgb[c] - expected(i, c)) > text_precision;
    }
    EXPECT_EQ(off, 0);
}

}  // namespace
}  // namespace brellix_e2e
