// The production call table: the host's legacy OpenGL, looked up at run time so that the plug-in
// draws with whatever GL library the host has loaded (a desktop GL, or Mesa's off-screen one).
#include <dlfcn.h>

#include <overlay/gl_api.h>

#include <stdexcept>
#include <string>

namespace BrellixCore::overlay {

namespace {

// Searches the objects already loaded into the process first, so the GL the host has loaded wins.
void* find_symbol(const char* name)
{
    if (void* symbol = dlsym(RTLD_DEFAULT, name)) return symbol;
    // libGL.so.1 is opened once, on the first fallback, and kept open. If that open fails, the
    // null handle stays and later fallbacks return null without retrying. RTLD_LOCAL keeps the
    // library's symbols out of the global lookup.
    static void* library = dlopen("libGL.so.1", RTLD_LAZY | RTLD_LOCAL);
    return library != nullptr ? dlsym(library, name) : nullptr;
}

// One GL entry point, looked up on first use.
template <typename Function>
class entry {
public:
    // name_ must point to storage that outlives the entry; the members below pass string literals.
    explicit entry(const char* name) : name_(name) {}
    Function get()
    {
        // The lookup repeats on each call until it succeeds, and the found pointer is then cached.
        if (function_ == nullptr) function_ = reinterpret_cast<Function>(find_symbol(name_));
        // A missing entry point throws runtime_error when it is first called, not when the table
        // is built.
        if (function_ == nullptr)
            throw std::runtime_error(std::string("OpenGL function not found: ") + name_);
        return function_;
    }

private:
    const char* name_;
    Function function_ = nullptr;
};

// Each override forwards its arguments to the matching GL function, fetched through its entry on
// every call.
class legacy_gl_calls final : public gl_api {
public:
    void begin(GLenum mode) override { begin_.get()(mode); }
    void end() override { end_.get()(); }
    void vertex(double x, double y) override { vertex2d_.get()(x, y); }
    void vertex(double x, double y, double z) override { vertex3d_.get()(x, y, z); }
    void tex_coord(double u, double v) override { tex_coord2d_.get()(u, v); }
    void color(float r, float g, float b, float a) override { color4f_.get()(r, g, b, a); }
    void line_width(float width) override { line_width_.get()(width); }
    void enable(GLenum capability) override { enable_.get()(capability); }
    void disable(GLenum capability) override { disable_.get()(capability); }
    void blend_func(GLenum source, GLenum destination) override { blend_func_.get()(source, destination); }
    void hint(GLenum target, GLenum mode) override { hint_.get()(target, mode); }
    void matrix_mode(GLenum mode) override { matrix_mode_.get()(mode); }
    void push_matrix() override { push_matrix_.get()(); }
    void pop_matrix() override { pop_matrix_.get()(); }
    void load_identity() override { load_identity_.get()(); }
    void ortho(double left, double right, double bottom, double top, double near_plane,
               double far_plane) override
    {
        ortho_.get()(left, right, bottom, top, near_plane, far_plane);
    }
    void get_integers(GLenum name, GLint* values) override { get_integerv_.get()(name, values); }
    void get_floats(GLenum name, GLfloat* values) override { get_floatv_.get()(name, values); }
    void pixel_store(GLenum name, GLint value) override { pixel_storei_.get()(name, value); }
    GLuint gen_texture() override
    {
        GLuint texture = 0;
        // Asks GL for exactly one texture name. The value 0 is returned unchanged if GL writes
        // nothing.
        gen_textures_.get()(1, &texture);
        return texture;
    }
    // Every texture call here targets GL_TEXTURE_2D; no other texture target is reachable through
    // this table.
    void bind_texture(GLuint texture) override { bind_texture_.get()(GL_TEXTURE_2D, texture); }
    void tex_env_mode(GLint mode) override { tex_envi_.get()(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, mode); }
    void tex_parameter(GLenum name, GLint value) override
    {
        tex_parameteri_.get()(GL_TEXTURE_2D, name, value);
    }
    void tex_image_rgba(GLsizei width, GLsizei height, std::span<const std::uint8_t> pixels) override
    {
        // Uploads mip level 0 without a border, as 8-bit RGBA. pixels must hold width × height × 4
        // bytes laid out as the current unpack state expects.
        tex_image_2d_.get()(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                            pixels.data());
    }

private:
    // Each member holds the exact GL symbol name that find_symbol looks up.
    entry<void (*)(GLenum)> begin_{"glBegin"};
    entry<void (*)()> end_{"glEnd"};
    entry<void (*)(GLdouble, GLdouble)> vertex2d_{"glVertex2d"};
    entry<void (*)(GLdouble, GLdouble, GLdouble)> vertex3d_{"glVertex3d"};
    entry<void (*)(GLdouble, GLdouble)> tex_coord2d_{"glTexCoord2d"};
    entry<void (*)(GLfloat, GLfloat, GLfloat, GLfloat)> color4f_{"glColor4f"};
    entry<void (*)(GLfloat)> line_width_{"glLineWidth"};
    entry<void (*)(GLenum)> enable_{"glEnable"};
    entry<void (*)(GLenum)> disable_{"glDisable"};
    entry<void (*)(GLenum, GLenum)> blend_func_{"glBlendFunc"};
    entry<void (*)(GLenum, GLenum)> hint_{"glHint"};
    entry<void (*)(GLenum)> matrix_mode_{"glMatrixMode"};
    entry<void (*)()> push_matrix_{"glPushMatrix"};
    entry<void (*)()> pop_matrix_{"glPopMatrix"};
    entry<void (*)()> load_identity_{"glLoadIdentity"};
    entry<void (*)(GLdouble, GLdouble, GLdouble, GLdouble, GLdouble, GLdouble)> ortho_{"glOrtho"};
    entry<void (*)(GLenum, GLint*)> get_integerv_{"glGetIntegerv"};
    entry<void (*)(GLenum, GLfloat*)> get_floatv_{"glGetFloatv"};
    entry<void (*)(GLenum, GLint)> pixel_storei_{"glPixelStorei"};
    entry<void (*)(GLsizei, GLuint*)> gen_textures_{"glGenTextures"};
    entry<void (*)(GLenum, GLuint)> bind_texture_{"glBindTexture"};
    entry<void (*)(GLenum, GLenum, GLint)> tex_envi_{"glTexEnvi"};
    entry<void (*)(GLenum, GLenum, GLint)> tex_parameteri_{"glTexParameteri"};
    entry<void (*)(GLenum, GLint, GLint, GLsizei, GLsizei, GLint, GLenum, GLenum, const void*)> tex_image_2d_{
        "glTexImage2D"};
};

}  // namespace

gl_api& legacy_gl()
{
    // A single table for the process, built on first use. No GL function is looked up until a call
    // needs it.
    static legacy_gl_calls calls;
    return calls;
}

}  // namespace BrellixCore::overlay
