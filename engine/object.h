#pragma once

#include <cstdint>
#include <memory>

#include <glm/mat4x4.hpp>

#include "engine/fwd.h"

namespace TS {

// The unit the engine draws: a buffer, a program, a drawing style and an
// optional uniforms callback run just before the draw call.
class object_t {
public:
    enum drawing_style_t : std::uint32_t { DS_points = 0, DS_triangles = 1, DS_lines = 2 };

    // Builds a default program of its own (nothing is shared or cached).
    explicit object_t(const std::shared_ptr<buffer_t>& buffer);
    object_t(const std::shared_ptr<buffer_t>& buffer, const std::shared_ptr<shader_prog_t>& shader_prog);
    virtual ~object_t();
    object_t(const object_t&) = delete;
    object_t& operator=(const object_t&) = delete;

    // A draw of its own: binds, calls back, draws, and leaves nothing bound.
    void draw();
    // The same inside a larger draw that tracks the state in `gl` (scene_t::draw).
    void draw_with(gl_state_t& gl);
    virtual void draw_primitives();

    // Refuses (std::invalid_argument, nothing stored) a value that is none of the three styles.
    void set_drawing_style(drawing_style_t drawing_style);
    drawing_style_t get_drawing_style() const { return drawing_style; }
    void set_uniforms_callback(const uniforms_callback_t& uniform_callback);
    uniforms_callback_t get_uniforms_callback() const;
    // The stored callback itself, for code that must look inside it without a copy.
    const uniforms_callback_t& uniforms_callback_ref() const { return uniforms_callback; }
    const std::shared_ptr<buffer_t>& get_buffer() const { return buffer; }
    const std::shared_ptr<shader_prog_t>& get_shader_prog() const { return shader_prog; }

    // The object's own transform, applied before the camera's by the scene's
    // default callback; the identity until set. Setting a matrix equal to the
    // identity marks it as such, so the callback uploads the camera's matrix
    // untouched (a product with the identity would turn infinities into NaN).
    void set_model_matrix(const glm::mat4& matrix);
    const glm::mat4& get_model_matrix() const { return model_matrix; }
    bool model_is_identity() const { return identity_model; }

    // The object whose uniforms callback is running on this thread (the
    // innermost one, when a callback draws), or null outside any callback.
    static const object_t* drawing();

    // Whether a value names one of the styles, and so a GL primitive.
    static bool is_drawable(drawing_style_t drawing_style);
    // GL primitive mode of a style; no_primitive_mode for a value that has none.
    static unsigned int primitive_mode(drawing_style_t drawing_style);
    static constexpr unsigned int no_primitive_mode = 0xFFFFFFFFu;
    // The one draw call: `count` indices from the bound element buffer, or `count` vertices.
    static void draw_call(unsigned int mode, bool indexed, unsigned int count);

protected:
    std::shared_ptr<buffer_t> buffer;
    std::shared_ptr<shader_prog_t> shader_prog;
    uniforms_callback_t uniforms_callback;
    drawing_style_t drawing_style = DS_points;

private:
    glm::mat4 model_matrix{1.0f};
    bool identity_model = true;

    // A scene copies what its draw reads of an object into a list of its own.
    friend class scene_t;

    // Vertex array with its layout, vertex buffer, program: with polygon mode
    // GL_FILL, all a callback expects to find bound.
    void bind(gl_state_t& gl);
    void call_uniforms_callback();
};

}  // namespace TS
