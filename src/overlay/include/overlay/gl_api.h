#pragma once
// The OpenGL 1.x calls the overlay draws with, behind one small interface: `legacy_gl()` goes to
// the GL of the host's current context, a recording backend (tests) keeps the geometry instead.
// Every panel draws through the `gl_api` it was given; nothing calls GL directly.

#include <GL/gl.h>

#include <cstdint>
#include <span>

namespace BrellixCore::overlay {

class gl_api {
public:
    virtual ~gl_api() = default;

    virtual void begin(GLenum mode) = 0;
    virtual void end() = 0;
    virtual void vertex(double x, double y) = 0;
    virtual void vertex(double x, double y, double z) = 0;
    virtual void tex_coord(double u, double v) = 0;
    virtual void color(float r, float g, float b, float a) = 0;
    virtual void line_width(float width) = 0;
    virtual void enable(GLenum capability) = 0;
    virtual void disable(GLenum capability) = 0;
    virtual void blend_func(GLenum source, GLenum destination) = 0;
    virtual void hint(GLenum target, GLenum mode) = 0;

    virtual void matrix_mode(GLenum mode) = 0;
    virtual void push_matrix() = 0;
    virtual void pop_matrix() = 0;
    virtual void load_identity() = 0;
    virtual void ortho(double left, double right, double bottom, double top, double near_plane,
                       double far_plane) = 0;

    virtual void get_integers(GLenum name, GLint* values) = 0;
    virtual void get_floats(GLenum name, GLfloat* values) = 0;
    virtual void pixel_store(GLenum name, GLint value) = 0;

    virtual GLuint gen_texture() = 0;
    virtual void bind_texture(GLuint texture) = 0;  // GL_TEXTURE_2D
    virtual void tex_env_mode(GLint mode) = 0;      // GL_TEXTURE_ENV_MODE of GL_TEXTURE_ENV
    virtual void tex_parameter(GLenum name, GLint value) = 0;
    // Level 0 of the bound 2-D texture: RGBA8 from width x height RGBA unsigned bytes.
    virtual void tex_image_rgba(GLsizei width, GLsizei height, std::span<const std::uint8_t> pixels) = 0;
};

// The GL of the calling thread's current context: the functions are looked up once in the
// process's global symbols (where the host's GL library lives), else in "libGL.so.1". A missing
// function throws std::runtime_error "OpenGL function not found: " + its name at the first call.
gl_api& legacy_gl();

}  // namespace BrellixCore::overlay
