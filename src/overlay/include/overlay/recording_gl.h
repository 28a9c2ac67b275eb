#pragma once
// A gl_api that draws nothing and keeps what was drawn: every primitive with its vertices, colours,
// texture coordinates, line width and texture, plus the state a draw must leave as it found it
// (matrix stacks, pixel-unpack states, enabled capabilities). Tests compare the geometry exactly.

#include <overlay/gl_api.h>

#include <array>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace BrellixCore::overlay {

struct recorded_vertex {
    double x = 0, y = 0, z = 0;
    double u = 0, v = 0;
    std::array<float, 4> colour{};
};

struct recorded_primitive {
    GLenum mode = 0;
    std::vector<recorded_vertex> vertices;
    float line_width = 1;
    std::optional<GLuint> texture;  // the bound texture when 2-D texturing was on
};

struct recorded_texture {
    GLsizei width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    std::map<GLenum, GLint> parameters;
};

class recording_gl final : public gl_api {
public:
    // What glGetIntegerv(GL_VIEWPORT) and glGetFloatv(GL_PROJECTION_MATRIX) answer.
    std::array<GLint, 4> viewport{0, 0, 1920, 1080};
    std::array<GLfloat, 16> projection{2.0f / 1920, 0, 0, 0, 0, 2.0f / 1080, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};

    std::vector<recorded_primitive> primitives;
    std::map<GLuint, recorded_texture> textures;
    std::set<GLenum> enabled;
    std::map<GLenum, GLint> unpack;  // pixel-store states; all 0 except alignment 4 at start
    int projection_depth = 1, modelview_depth = 1;
    int stack_errors = 0;  // pops of a stack holding one matrix
    GLenum current_matrix_mode = GL_MODELVIEW;
    std::array<float, 4> current_colour{1, 1, 1, 1};
    float current_line_width = 1;
    std::vector<float> line_widths_set;  // every glLineWidth argument, in order
    std::array<double, 4> ortho_box{};   // left, right, bottom, top of the last glOrtho
    std::array<GLenum, 2> blend{};       // the last glBlendFunc

    recording_gl();

    // The primitives drawn since the last clear.
    void clear() { primitives.clear(); }

    void begin(GLenum mode) override;
    void end() override;
    void vertex(double x, double y) override { vertex(x, y, 0); }
    void vertex(double x, double y, double z) override;
    void tex_coord(double u, double v) override { tex_ = {u, v}; }
    void color(float r, float g, float b, float a) override { current_colour = {r, g, b, a}; }
    void line_width(float width) override;
    void enable(GLenum capability) override { enabled.insert(capability); }
    void disable(GLenum capability) override { enabled.erase(capability); }
    void blend_func(GLenum source, GLenum destination) override { blend = {source, destination}; }
    void hint(GLenum, GLenum) override {}
    void matrix_mode(GLenum mode) override { current_matrix_mode = mode; }
    void push_matrix() override;
    void pop_matrix() override;
    void load_identity() override {}
    void ortho(double left, double right, double bottom, double top, double, double) override
    {
        ortho_box = {left, right, bottom, top};
    }
    void get_integers(GLenum name, GLint* values) override;
    void get_floats(GLenum name, GLfloat* values) override;
    void pixel_store(GLenum name, GLint value) override { unpack[name] = value; }
    GLuint gen_texture() override { return next_texture_++; }
    void bind_texture(GLuint texture) override { bound_ = texture; }
    void tex_env_mode(GLint) override {}
    void tex_parameter(GLenum name, GLint value) override { textures[bound_].parameters[name] = value; }
    void tex_image_rgba(GLsizei width, GLsizei height, std::span<const std::uint8_t> pixels) override;

private:
    std::optional<recorded_primitive> open_;
    std::array<double, 2> tex_{};
    GLuint bound_ = 0;
    GLuint next_texture_ = 1;
};

}  // namespace BrellixCore::overlay
