#pragma once

#include <cstdint>
#include <memory>
#include <vector>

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

    // GL primitive mode of a style; 0xFFFFFFFF for a value that has none.
    static unsigned int primitive_mode(drawing_style_t drawing_style);

protected:
    std::shared_ptr<buffer_t> buffer;
    std::shared_ptr<shader_prog_t> shader_prog;
    uniforms_callback_t uniforms_callback;
    drawing_style_t drawing_style = DS_points;

private:
    // A callback may replace its own object's callback while it runs; the one
    // running is kept alive here until it returns.
    int running_callbacks = 0;
    std::vector<uniforms_callback_t> replaced_while_running;
};

}  // namespace TS
