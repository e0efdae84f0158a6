#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "engine/fwd.h"
#include "engine/gl_state.h"

namespace TS {

class uniform_value_t;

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

    // A draw of its own: binds, runs the uniforms step, draws, and leaves nothing bound.
    void draw();
    // The draw call. An object of a class of its own may draw otherwise; the
    // draw routine then calls this after the uniforms step, with everything bound.
    virtual void draw_primitives();

    // Refuses (std::invalid_argument, nothing stored) a value that is none of the three styles.
    void set_drawing_style(drawing_style_t drawing_style);
    drawing_style_t get_drawing_style() const { return drawing_style; }
    // What runs between binding and the draw call. The draw routine reads this
    // property instead of looking inside the callback.
    enum class uniforms_step_t : std::uint8_t {
        none,          // nothing
        scene_camera,  // a scene's default: its camera's matrix, times the model matrix, into "mvp"
        callback,      // the callback, which may do anything; everything is bound again after it
    };
    uniforms_step_t uniforms_step() const { return step; }

    // An empty callback makes the step none, any other makes it callback.
    void set_uniforms_callback(const uniforms_callback_t& uniform_callback);
    // The callback, or for the scene_camera step a callback that does that
    // step's work for whichever object is being drawn when it is called.
    uniforms_callback_t get_uniforms_callback() const;
    // The stored callback itself (empty unless the step is callback), for code
    // that must look inside it without a copy.
    const uniforms_callback_t& uniforms_callback_ref() const { return uniforms_callback; }
    // The scene_camera step with `scene`'s camera (scene_t::add_object gives it
    // to an object whose step is none). The object does not keep the scene alive.
    void use_scene_camera(const std::weak_ptr<scene_t>& scene);
    // Gives up the scene_camera step if `scene` gave it (the step becomes none),
    // so that the next scene the object is added to gives it its own.
    void leave_scene_camera(const scene_t* scene);
    const std::weak_ptr<scene_t>& camera_scene() const { return camera_scene_; }
    const std::shared_ptr<buffer_t>& get_buffer() const { return buffer; }
    const std::shared_ptr<shader_prog_t>& get_shader_prog() const { return shader_prog; }

    // The object's own transform, applied before the camera's by the scene's
    // default callback; the identity until set. Setting a matrix equal to the
    // identity marks it as such, so the callback uploads the camera's matrix
    // untouched (a product with the identity would turn infinities into NaN).
    void set_model_matrix(const glm::mat4& matrix);
    const glm::mat4& get_model_matrix() const { return model_matrix; }
    bool model_is_identity() const { return identity_model; }

    // Which of its triangles' faces are not drawn (counter-clockwise is the
    // front); culling_t::none, the default, leaves the host's culling as it is.
    void set_culling(culling_t culling);
    culling_t culling() const { return culling_; }

    // How its colours meet what is drawn already (gl_state.h); opaque by default.
    void set_blending(blending_t blending);
    blending_t blending() const { return blending_; }
    // Scenes draw lower render orders first (scene_t::draw_with); 0 by default.
    void set_render_order(int render_order);
    int render_order() const { return render_order_; }
    // Moves on whenever any object's blending or render order changes, so a
    // scene knows when to look again whether it needs sorting.
    static std::uint64_t order_epoch() noexcept;

    // A hidden object stays where it is in every list and is skipped by every
    // draw: nothing of it runs, its callback included. Visible until set.
    void set_visible(bool visible);
    bool visible() const { return visible_; }

    // The object's own value of a uniform of its program, uploaded before each
    // of its draws (after the scene's "mvp", before its callback). Replaces the
    // value it had for that uniform. The value is made by the uniform's own
    // convert(), as its setter would take it (uniform_value.h), so it needs no
    // checks at draw time.
    void set_uniform_value(uniform_value_t value);
    std::size_t uniform_values_count() const;

    // A texture the draw binds to a texture unit, and the location of the
    // sampler uniform given that unit.
    struct texture_slot_t {
        int sampler_location = -1;
        std::shared_ptr<texture_t> texture;
    };
    // Binds `texture` for every draw to the program's sampler2D uniform
    // `sampler_name`, replacing a texture given to that sampler before. Units
    // go 0, 1, ... in the order the samplers were first given a texture.
    // Refuses (std::invalid_argument, nothing changed) a name the program has
    // no active uniform by, a uniform that is not a sampler2D, and more
    // textures than max_textures; a texture of another share group with the
    // "created in another OpenGL context" error.
    void set_texture(const std::string& sampler_name, const std::shared_ptr<texture_t>& texture);
    const std::vector<texture_slot_t>& textures() const { return textures_; }
    // The texture units every context of the engine's GL version has for one program.
    static constexpr std::size_t max_textures = 16;

    // Moves on with every change to what a draw reads of the object (drawing
    // style, uniforms step, model matrix, visibility, culling, blending, render
    // order, own uniform values, textures), so copies of it know when they are stale.
    std::uint64_t revision() const { return revision_; }

    // The object whose uniforms callback is running on this thread (the
    // innermost one, when a callback draws), or null outside any callback. Only
    // a scene's default callback called as a callback of another object's
    // (handed on through get_uniforms_callback) asks: the draw routine itself
    // knows the object it draws.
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
    uniforms_step_t step = uniforms_step_t::none;
    std::weak_ptr<scene_t> camera_scene_;
    std::uint64_t revision_ = 1;
    bool visible_ = true;
    culling_t culling_ = culling_t::none;
    blending_t blending_ = blending_t::opaque;
    int render_order_ = 0;
    std::vector<uniform_value_t> uniform_values;
    std::vector<texture_slot_t> textures_;

    // The draw routine binds and runs the callback step through these.
    friend class draw_record_t;

    // Vertex array with its layout, vertex buffer, program: with polygon mode
    // GL_FILL, all a callback expects to find bound.
    void bind(gl_state_t& gl);
    void call_uniforms_callback();
    // Its own uniform values, into its program, which is in use.
    void upload_uniform_values() const;
};

}  // namespace TS
