/*
 * Records the overlay's OpenGL calls as data rather than drawing them. begin, vertex and end
 * gather primitives with the line width, colour, texture coordinates and bound texture current at
 * the time; texture uploads are kept per bound name; matrix push and pop only count stack depth.
 * Queries are answered from that state, and any query it does not model throws std::logic_error.
 */
#include <overlay/recording_gl.h>

#include <algorithm>
#include <stdexcept>

namespace BrellixCore::overlay {

recording_gl::recording_gl()
{
    // Pixel-store values start at OpenGL's initial state, so get_integers can answer them before
    // anything sets them.
    for (GLenum name : {GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST, GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS,
                        GL_UNPACK_SKIP_PIXELS})
        unpack[name] = 0;
    unpack[GL_UNPACK_ALIGNMENT] = 4;
}

void recording_gl::begin(GLenum mode)
{
    if (open_) throw std::logic_error("glBegin inside glBegin");
    // The line width is taken here, so a change between begin and end does not reach this
    // primitive.
    open_ = recorded_primitive{mode, {}, current_line_width, std::nullopt};
    if (enabled.contains(GL_TEXTURE_2D)) open_->texture = bound_;
}

void recording_gl::end()
{
    if (!open_) throw std::logic_error("glEnd without glBegin");
    primitives.push_back(std::move(*open_));
    open_.reset();
}

void recording_gl::vertex(double x, double y, double z)
{
    if (!open_) throw std::logic_error("glVertex outside glBegin");
    open_->vertices.push_back({x, y, z, tex_[0], tex_[1], current_colour});
}

void recording_gl::line_width(float width)
{
    current_line_width = width;
    line_widths_set.push_back(width);
}

void recording_gl::push_matrix()
{
    (current_matrix_mode == GL_PROJECTION ? projection_depth : modelview_depth) += 1;
}

void recording_gl::pop_matrix()
{
    int& depth = current_matrix_mode == GL_PROJECTION ? projection_depth : modelview_depth;
    // A pop at depth one or below is counted and leaves the depth unchanged.
    if (depth <= 1) {
        ++stack_errors;
        return;
    }
    --depth;
}

void recording_gl::get_integers(GLenum name, GLint* values)
{
    switch (name) {
        case GL_VIEWPORT:
            std::copy(viewport.begin(), viewport.end(), values);
            return;
        case GL_PROJECTION_STACK_DEPTH:
            *values = projection_depth;
            return;
        case GL_MODELVIEW_STACK_DEPTH:
            *values = modelview_depth;
            return;
        case GL_MATRIX_MODE:
            *values = static_cast<GLint>(current_matrix_mode);
            return;
        default:
            break;
    }
    if (auto found = unpack.find(name); found != unpack.end()) {
        *values = found->second;
        return;
    }
    throw std::logic_error("recording_gl: unexpected glGetIntegerv query");
}

void recording_gl::get_floats(GLenum name, GLfloat* values)
{
    if (name != GL_PROJECTION_MATRIX) throw std::logic_error("recording_gl: unexpected glGetFloatv query");
    std::copy(projection.begin(), projection.end(), values);
}

void recording_gl::tex_image_rgba(GLsizei width, GLsizei height, std::span<const std::uint8_t> pixels)
{
    // Creates the entry for the bound name if needed; a second upload to the same name replaces
    // its size and pixels.
    recorded_texture& texture = textures[bound_];
    texture.width = width;
    texture.height = height;
    texture.pixels.assign(pixels.begin(), pixels.end());
}

}  // namespace BrellixCore::overlay
