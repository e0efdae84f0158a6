#pragma once
// Weighted blended order-independent transparency, drawn into whatever
// framebuffer is bound when the scene draws (a window's own, a host's
// framebuffer object, multisampled or not).
//
// The blended objects are drawn twice, with their own programs unchanged, into
// two targets of the pass (engine/oit_targets.h) that share the picture's depth:
// 1. accumulation (RGBA16F, cleared to 0): blend factors (source alpha, one) for
//    colour and (one, one) for alpha add up Σ αᵢ·Cᵢ and Σ αᵢ;
// 2. revealage (R16F, cleared to 1): factors (zero, one minus source alpha)
//    multiply up Π (1 − αᵢ).
// Each object's program writes one output at location 0, so each pass routes
// that output to one target (glDrawBuffers) and the fixed-function blend does
// the sums: no program needs a second output. The weight of a fragment is its
// alpha alone (w(z, α) = 1 in the usual notation): the picture depends neither
// on the order the objects are drawn in nor on their distances.
// 3. one composite pass, a triangle over the viewport, into the bound
//    framebuffer: colour Σ αᵢ·Cᵢ / Σ αᵢ with alpha 1 − Π (1 − αᵢ), blended
//    "over" what is there (factors source alpha, one minus source alpha for
//    colour; one, one minus source alpha for alpha).
//
// Depth: the blended objects test against the picture's depth and do not write
// it. A framebuffer object's depth attachment is attached to the pass's own
// framebuffer (the targets take its sample count); a window's default
// framebuffer's depth is copied (glBlitFramebuffer) into a depth texture of the
// same format. Multisampling: the targets have the bound framebuffer's sample
// count, and the composite runs once per sample, so the host's resolve sees
// the same samples it would for opaque objects.
//
// The targets cover (0, 0) to the viewport's far corner, so the viewport is
// used as it is. Where the scene knows a screen box that holds every fragment
// of the layer (engine/draw_record.h, widen_box), all of the pass's work is
// scissored to it: outside it the targets are neither cleared nor read, and
// the composite would discard every pixel there anyway, so the picture is the
// same. The pass puts back every state it changes: the framebuffer
// bindings, blending and its factors and equations on draw buffer 0, the depth
// mask and test, face culling, the scissor test and box, the colour mask of
// draw buffer 0, the active texture unit and the textures of units 0 and 1.
// Needs GL 4.3.

#include <functional>
#include <memory>

#include <glm/vec4.hpp>

#include "engine/fwd.h"
#include "engine/oit_targets.h"

namespace TS {

class transparency_pass_t {
public:
    transparency_pass_t();
    ~transparency_pass_t();
    transparency_pass_t(const transparency_pass_t&) = delete;
    transparency_pass_t& operator=(const transparency_pass_t&) = delete;

    // Draws the blended layer that `draw_layer` draws, weighted, over the
    // picture in the bound framebuffer. `draw_layer` is called twice (once per
    // target) with blending, the draw buffer and the depth mask set; it must
    // leave them so. The host's state is put back also when it throws.
    // With `box` (x and y low, then high, in normalized device coordinates of
    // the viewport), the layer's fragments are known to lie inside it: the
    // clears, the depth copy, the layer and the composite are scissored to its
    // pixels and a few around (within the host's own scissor box when its test
    // is on), and a box off the viewport draws nothing. Null: the whole viewport.
    void draw(gl_state_t& gl, const glm::vec4* box, const std::function<void()>& draw_layer);

private:
    // The composite program of the current share group, made there on first use.
    const shader_prog_t& composite_program(bool multisampled);

    oit_targets_t targets;
    std::shared_ptr<shader_prog_t> composite[2];  // [multisampled]
};

}  // namespace TS
