#pragma once

#include <cstdint>
#include <memory>
#include <vector>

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

    void draw();
    virtual void draw_primitives();

    void set_drawing_style(drawing_style_t drawing_style);
    drawing_style_t get_drawing_style() const { return drawing_style; }
    void set_uniforms_callback(const uniforms_callback_t& uniform_callback);
    uniforms_callback_t get_uniforms_callback() const;
    // The stored callback itself, for code that must look inside it without a copy.
    const uniforms_callback_t& uniforms_callback_ref() const { return uniforms_callback; }

    // The object's own transform, applied before the camera's by the scene's
    // default callback; the identity until set. Setting a matrix equal to the
    // identity marks it as such, so the callback uploads the camera's matrix
    // untouched (a product with the identity would turn infinities into NaN).
    void set_model_matrix(const glm::mat4& matrix);
    const glm::mat4& get_model_matrix() const { return model_matrix; }
    bool model_is_identity() const { return identity_model; }

    // The object whose draw() is running its uniforms callback on this thread
    // (the innermost one, when a callback draws), or null outside any draw.
    static const object_t* drawing();

    // GL primitive mode of a style; 0xFFFFFFFF for a value that has none.
    static unsigned int primitive_mode(drawing_style_t drawing_style);

    // Cache hints for a caller that draws many objects in a row from scattered
    // heap memory (scene_t::draw): each asks for memory that draw() will read,
    // one pointer further than the one before, so a caller issues them for
    // objects two and one places ahead of the one it draws.
    void prefetch_referenced() const;
    void prefetch_buffer_data() const;
    // Where the stored callback keeps its data, for prefetch_referenced(). The
    // scene that installs its default callback sets it; any change of the
    // callback clears it. It is only ever prefetched, never read through.
    void set_callback_data_hint(const void* data) { callback_data_hint = data; }

protected:
    std::shared_ptr<buffer_t> buffer;
    std::shared_ptr<shader_prog_t> shader_prog;
    uniforms_callback_t uniforms_callback;
    drawing_style_t drawing_style = DS_points;

private:
    glm::mat4 model_matrix{1.0f};
    bool identity_model = true;
    const void* callback_data_hint = nullptr;
    // A callback may replace its own object's callback while it runs; the one
    // running is kept alive here until it returns.
    int running_callbacks = 0;
    std::vector<uniforms_callback_t> replaced_while_running;
};

}  // namespace TS
