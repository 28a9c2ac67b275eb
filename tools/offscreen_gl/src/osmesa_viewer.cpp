#include <offscreen_gl/osmesa_viewer.h>

#include <GL/gl.h>
#include <ofxhost/errors.h>
#include <platform/file.h>

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

namespace offscreen_gl {

namespace {

// The bytes of an RGBA viewport, checked before anything is allocated for it.
std::size_t viewport_bytes(int width, int height)
{
    if (width <= 0 || height <= 0 || width > 8192 || height > 8192)
        throw std::runtime_error("osmesa_viewer: bad viewport size");
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4;
}

// A new Mesa context. Mesa keeps state for the process's life from its first context (a record of
// each context's framebuffer hangs from it), reached from no pointer, and is built without frame
// pointers, so the leak checker's stack of that allocation (sanitizer builds) ends in an unnamed
// Mesa frame that no suppression can name: the checker ignores what Mesa allocates within this one
// call instead, which runs none of our code. What hangs from it counts as reached; the rest of the
// viewer's drawing is checked.
OSMesaContext create_context()
{
#ifdef __SANITIZE_ADDRESS__
    const __lsan::ScopedDisabler kept_by_mesa;
#endif
    return OSMesaCreateContextExt(OSMESA_RGBA, 24, 8, 0, nullptr);
}

}  // namespace

osmesa_viewer::osmesa_viewer(int width, int height)
    : width_(width), height_(height), buffer_(viewport_bytes(width, height))
{
    setenv("GALLIUM_DRIVER", "softpipe", 1);
    context_ = create_context();
    if (context_ == nullptr) throw std::runtime_error("OSMesaCreateContextExt failed");
    if (!OSMesaMakeCurrent(context_, buffer_.data(), GL_UNSIGNED_BYTE, width, height)) {
        OSMesaDestroyContext(context_);
        throw std::runtime_error("OSMesaMakeCurrent failed");
    }
}

osmesa_viewer::~osmesa_viewer()
{
    OSMesaDestroyContext(context_);
}

void osmesa_viewer::begin_frame(std::array<float, 3> background, const ofxhost::Image* frame)
{
    glViewport(0, 0, width_, height_);
    glClearColor(background[0], background[1], background[2], 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(canonical_left, canonical_left + width_ * canonical_per_pixel, canonical_bottom,
            canonical_bottom + height_ * canonical_per_pixel, -1, 1);
    if (frame != nullptr && frame->width > 0 && frame->height > 0) {
        glRasterPos2d(canonical_left, canonical_bottom);  // the viewport's bottom-left corner
        glPixelZoom(static_cast<float>(width_) / frame->width, static_cast<float>(height_) / frame->height);
        glDrawPixels(frame->width, frame->height, GL_RGBA, GL_FLOAT, frame->rgba.data());
        glPixelZoom(1, 1);
    }
}

OfxPointD osmesa_viewer::canonical(double x_pixel, double y_pixel) const
{
    return {canonical_left + x_pixel * canonical_per_pixel, canonical_bottom + y_pixel * canonical_per_pixel};
}

std::array<std::uint8_t, 4> osmesa_viewer::pixel(int x, int y) const
{
    glFinish();
    if (x < 0 || y < 0 || x >= width_ || y >= height_)
        throw std::out_of_range("osmesa_viewer: pixel outside");
    const std::size_t at = (static_cast<std::size_t>(y) * width_ + x) * 4;
    return {buffer_[at], buffer_[at + 1], buffer_[at + 2], buffer_[at + 3]};
}

ofxhost::Image osmesa_viewer::image() const
{
    glFinish();
    ofxhost::Image out(width_, height_);
    // Opaque, as a viewer shows it: blending leaves partial alpha in the buffer.
    for (std::size_t i = 0; i < buffer_.size(); ++i) out.rgba[i] = i % 4 == 3 ? 1.0f : buffer_[i] / 255.0f;
    return out;
}

void osmesa_viewer::write_png(const std::filesystem::path& path) const
{
    if (path.has_parent_path()) {
        try {
            BrellixCore::platform::make_folders(path.parent_path());
        } catch (const std::system_error& e) {
            throw ofxhost::HostError("cannot make the folder " + path.parent_path().string() + ": " +
                                     BrellixCore::platform::failure_reason(e));
        }
    }
    ofxhost::write_image(path, image());
}

overlay_clock::overlay_clock(std::int64_t start_ms) : now_(start_ms)
{
    publish();
}

overlay_clock::~overlay_clock()
{
    unsetenv("BRELLIX_OVERLAY_CLOCK_MS");
}

void overlay_clock::advance(std::int64_t ms)
{
    now_ += ms;
    publish();
}

void overlay_clock::publish() const
{
    setenv("BRELLIX_OVERLAY_CLOCK_MS", std::to_string(now_).c_str(), 1);
}

}  // namespace offscreen_gl
