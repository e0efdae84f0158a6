/*
 * Draws a blended layer into two offscreen targets and composes them over the picture in the bound
 * framebuffer. draw saves the host's state, limits the work to the pixels of the box if there is
 * one, and gives its own framebuffer the host's depth, attached directly where possible and copied
 * otherwise. It then runs the layer's callback once per target with different blend factors,
 * returns to the host's framebuffer and draws one triangle that reads both targets. Two scope
 * objects undo the changes on every way out, and their order of declaration matters. The targets
 * and composite programs are kept in the pass between draws, whereas the framebuffer and vertex
 * array are made anew each time.
 */
#include "engine/transparency_pass.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <glad/gl.h>

#include "engine/context.h"
#include "engine/gl_loader.h"
#include "engine/gl_state.h"
#include "engine/shader.h"
#include "engine/shader_prog.h"

namespace TS {

namespace {

// The corner comes from the vertex number alone, so no vertex buffer is needed: vertices 0, 1 and
// 2 land at (-1, -1), (3, -1) and (-1, 3), a triangle whose inside contains the whole square from
// -1 to 1.
const char* const composite_vertex_source = R"(#version 400 core
// One triangle that covers the viewport.
void main() {
    vec2 corner = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);
}
)";

// Reading gl_SampleID makes the multisampled variant run once per sample.
const char* const composite_fragment_body = R"(
#ifdef MULTISAMPLED
uniform sampler2DMS accumulation;
uniform sampler2DMS revealage;
#define TEXEL(target) texelFetch(target, ivec2(gl_FragCoord.xy), gl_SampleID)
#else
uniform sampler2D accumulation;
uniform sampler2D revealage;
#define TEXEL(target) texelFetch(target, ivec2(gl_FragCoord.xy), 0)
#endif
layout(location = 0) out vec4 color;
void main() {
    float revealed = TEXEL(revealage).r;
    if (revealed >= 1.0) discard;
    vec4 sum = TEXEL(accumulation);
    color = vec4(sum.rgb / max(sum.a, 1e-5), 1.0 - revealed);
}
)";

const GLenum accumulation_buffer = GL_COLOR_ATTACHMENT0;
const GLenum revealage_buffer = GL_COLOR_ATTACHMENT1;

// What the pass changes of the context, read when it starts and put back when
// it ends, also when a draw inside it throws.
class host_state_t {
public:
    // Only units 0 and 1 are read, and only their binding for `texture_target`, because the
    // composite binds nothing else. Blending, colour mask and scissor are indexed state and are
    // read for index 0, the one index the pass changes.
    explicit host_state_t(GLenum texture_target) : texture_target(texture_target) {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_framebuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_framebuffer);
        glGetIntegerv(GL_ACTIVE_TEXTURE, &active_texture);
        const GLenum binding =
            texture_target == GL_TEXTURE_2D ? GL_TEXTURE_BINDING_2D : GL_TEXTURE_BINDING_2D_MULTISAMPLE;
        for (int unit = 0; unit < 2; ++unit) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glGetIntegerv(binding, &textures[unit]);
        }
        // Leaves a unit active whose binding has just been saved.
        glActiveTexture(GL_TEXTURE0);
        blend = glIsEnabledi(GL_BLEND, 0);
        for (int i = 0; i < blend_count; ++i) glGetIntegeri_v(blend_names[i], 0, &blend_values[i]);
        glGetBooleani_v(GL_COLOR_WRITEMASK, 0, color_mask);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
        depth_test = glIsEnabled(GL_DEPTH_TEST);
        cull_face = glIsEnabled(GL_CULL_FACE);
        scissor_test = glIsEnabledi(GL_SCISSOR_TEST, 0);
        glGetIntegeri_v(GL_SCISSOR_BOX, 0, scissor_box);
    }
    // Rebinding the textures moves the active unit, so the host's own unit is selected only after
    // that loop.
    ~host_state_t() {
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_framebuffer));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_framebuffer));
        for (int unit = 0; unit < 2; ++unit) {
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(unit));
            glBindTexture(texture_target, static_cast<GLuint>(textures[unit]));
        }
        glActiveTexture(static_cast<GLenum>(active_texture));
        host_blending();
        if (blend)
            glEnablei(GL_BLEND, 0);
        else
            glDisablei(GL_BLEND, 0);
        host_color_mask();
        glDepthMask(depth_mask);
        switch_to(GL_DEPTH_TEST, depth_test);
        switch_to(GL_CULL_FACE, cull_face);
        if (scissor_test)
            glEnablei(GL_SCISSOR_TEST, 0);
        else
            glDisablei(GL_SCISSOR_TEST, 0);
        glScissorIndexed(0, scissor_box[0], scissor_box[1], scissor_box[2], scissor_box[3]);
    }
    host_state_t(const host_state_t&) = delete;
    host_state_t& operator=(const host_state_t&) = delete;

    GLuint framebuffer() const { return static_cast<GLuint>(draw_framebuffer); }
    // The host's scissor box when its test is on, null otherwise.
    const GLint* scissor() const { return scissor_test ? scissor_box : nullptr; }
    // Also called in the middle of the pass, so that the composite writes only the channels the
    // host allows.
    void host_color_mask() const { glColorMaski(0, color_mask[0], color_mask[1], color_mask[2], color_mask[3]); }
    // The indices follow blend_names: 0 to 3 are the factors and 4 and 5 the equations, so the two
    // must be changed together.
    void host_blending() const {
        glBlendFuncSeparatei(0, static_cast<GLenum>(blend_values[0]), static_cast<GLenum>(blend_values[1]),
                             static_cast<GLenum>(blend_values[2]), static_cast<GLenum>(blend_values[3]));
        glBlendEquationSeparatei(0, static_cast<GLenum>(blend_values[4]), static_cast<GLenum>(blend_values[5]));
    }

private:
    static void switch_to(GLenum name, GLboolean on) {
        if (on)
            glEnable(name);
        else
            glDisable(name);
    }

    static constexpr int blend_count = 6;
    static constexpr GLenum blend_names[blend_count] = {GL_BLEND_SRC_RGB,   GL_BLEND_DST_RGB,
                                                        GL_BLEND_SRC_ALPHA, GL_BLEND_DST_ALPHA,
                                                        GL_BLEND_EQUATION_RGB, GL_BLEND_EQUATION_ALPHA};

    GLenum texture_target;
    // These starting values are GL's own defaults for blending, masks and active unit, so a query
    // that fails and writes nothing still leaves valid values to put back.
    GLint draw_framebuffer = 0, read_framebuffer = 0, active_texture = GL_TEXTURE0;
    GLint textures[2] = {0, 0};
    GLint scissor_box[4] = {0, 0, 0, 0};
    GLint blend_values[blend_count] = {GL_ONE, GL_ZERO, GL_ONE, GL_ZERO, GL_FUNC_ADD, GL_FUNC_ADD};
    GLboolean blend = GL_FALSE, depth_mask = GL_TRUE, depth_test = GL_FALSE, cull_face = GL_FALSE,
              scissor_test = GL_FALSE;
    GLboolean color_mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
};

// The pass's own framebuffer and the empty vertex array of the composite
// triangle: neither is shared between contexts, so they live for one draw.
class pass_objects_t {
public:
    explicit pass_objects_t(gl_state_t& gl) : gl(gl) {
        glGenFramebuffers(1, &framebuffer);
        glGenVertexArrays(1, &vertex_array);
    }
    ~pass_objects_t() {
        // The host's framebuffer is bound again by then (host_state_t ends first).
        gl.bind_vertex_array(0);
        glDeleteVertexArrays(1, &vertex_array);
        glDeleteFramebuffers(1, &framebuffer);
    }
    pass_objects_t(const pass_objects_t&) = delete;
    pass_objects_t& operator=(const pass_objects_t&) = delete;

    gl_state_t& gl;
    GLuint framebuffer = 0;
    GLuint vertex_array = 0;
};

// The sized format of the bound draw framebuffer's depth buffer, 0 when it has none.
GLenum depth_format(bool default_framebuffer) {
    // GL names the buffers of a window's framebuffer differently from the attachments of a
    // framebuffer object, and the wrong name makes the query an error.
    const GLenum depth = default_framebuffer ? GL_DEPTH : GL_DEPTH_ATTACHMENT;
    const GLenum stencil = default_framebuffer ? GL_STENCIL : GL_STENCIL_ATTACHMENT;
    GLint type = GL_NONE, bits = 0, item = GL_NONE, stencil_type = GL_NONE, stencil_bits = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, depth, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    // Without an attachment the size and component type may not be queried.
    if (type == GL_NONE) return 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, depth, GL_FRAMEBUFFER_ATTACHMENT_DEPTH_SIZE, &bits);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, depth, GL_FRAMEBUFFER_ATTACHMENT_COMPONENT_TYPE, &item);
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, stencil, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE,
                                          &stencil_type);
    if (stencil_type != GL_NONE)
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, stencil, GL_FRAMEBUFFER_ATTACHMENT_STENCIL_SIZE,
                                              &stencil_bits);
    if (bits == 0) return 0;
    const bool with_stencil = stencil_bits > 0;
    // The format has to match the host's, stencil part included, because GL refuses a depth blit
    // between different formats. For example, 24 fixed-point bits with 8 of stencil give
    // GL_DEPTH24_STENCIL8, and 24 bits without stencil give GL_DEPTH_COMPONENT24.
    if (item == GL_FLOAT) return with_stencil ? GL_DEPTH32F_STENCIL8 : GL_DEPTH_COMPONENT32F;
    if (bits <= 16) return GL_DEPTH_COMPONENT16;
    if (bits <= 24) return with_stencil ? GL_DEPTH24_STENCIL8 : GL_DEPTH_COMPONENT24;
    return GL_DEPTH_COMPONENT32;
}

// Attaches the bound draw framebuffer object's depth buffer to `framebuffer`,
// which it leaves bound for drawing. Returns false, changing nothing, for a
// depth buffer that is a layer of an array or cube texture.
bool attach_host_depth(GLuint framebuffer) {
    GLint type = GL_NONE, name = 0, level = 0;
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_TYPE, &type);
    if (type != GL_RENDERBUFFER && type != GL_TEXTURE) return false;
    // All queries go to the bound draw framebuffer, so the name and level must be read before
    // `framebuffer` is bound in its place below.
    glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                          GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
    if (type == GL_TEXTURE) {
        GLint layered = GL_FALSE;
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LEVEL, &level);
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_LAYERED, &layered);
        GLint layer = 0;
        glGetFramebufferAttachmentParameteriv(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT,
                                              GL_FRAMEBUFFER_ATTACHMENT_TEXTURE_LAYER, &layer);
        // A layer of an array or a face of a cube: copied instead.
        if (layered || layer != 0) return false;
    }
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, framebuffer);
    if (type == GL_RENDERBUFFER)
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER,
                                  static_cast<GLuint>(name));
    else
        glFramebufferTexture(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, static_cast<GLuint>(name), level);
    return true;
}

// The loader keeps GL functions as pointers, which stay null where the context does not provide
// them. Checking them up front lets draw refuse before it has changed anything, instead of calling
// a null pointer halfway through.
bool entry_points_present() {
    const void* const needed[] = {
        reinterpret_cast<const void*>(glTexStorage2DMultisample), reinterpret_cast<const void*>(glTexStorage2D),
        reinterpret_cast<const void*>(glBlendFuncSeparatei),      reinterpret_cast<const void*>(glBlendEquationSeparatei),
        reinterpret_cast<const void*>(glColorMaski),              reinterpret_cast<const void*>(glEnablei),
        reinterpret_cast<const void*>(glGetIntegeri_v),           reinterpret_cast<const void*>(glGetBooleani_v),
        reinterpret_cast<const void*>(glBlitFramebuffer),         reinterpret_cast<const void*>(glFramebufferTexture),
        reinterpret_cast<const void*>(glClearBufferfv),           reinterpret_cast<const void*>(glDrawBuffers),
        reinterpret_cast<const void*>(glScissorIndexed),
    };
    for (const void* entry_point : needed)
        if (entry_point == nullptr) return false;
    return true;
}

// Pixels x0, y0, x1, y1 (x1 and y1 past the end) of the viewport around a box
// in normalized device coordinates, its edges rounded outwards and `margin`
// pixels more, within `scissor` when the host's test is on. Empty when the box
// is off the viewport.
struct region_t {
    GLint x0, y0, x1, y1;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// A coordinate of -1 maps to the viewport's low edge and 1 to its high edge. For a viewport of 800
// by 600 at the origin and a box from -0.5 to 0.5 both ways, margin 1 gives x 199 to 601 and y 149
// to 451, and margin 3 gives 197 to 603 and 147 to 453.
region_t box_region(const GLint viewport[4], const glm::vec4& box, const GLint* scissor, double margin) {
    // Clamps while the value is still a double, since converting one beyond the range of GLint is
    // undefined. The clamp also makes a box off the viewport empty: x from 1.5 to 2 on 800 pixels
    // gives 800 for both edges.
    const auto pixel = [](double value, GLint low, GLint high) {
        return static_cast<GLint>(std::min<double>(high, std::max<double>(low, value)));
    };
    const GLint vx1 = viewport[0] + viewport[2], vy1 = viewport[1] + viewport[3];
    region_t region{
        pixel(std::floor(viewport[0] + (box.x * 0.5 + 0.5) * viewport[2]) - margin, viewport[0], vx1),
        pixel(std::floor(viewport[1] + (box.y * 0.5 + 0.5) * viewport[3]) - margin, viewport[1], vy1),
        pixel(std::ceil(viewport[0] + (box.z * 0.5 + 0.5) * viewport[2]) + margin, viewport[0], vx1),
        pixel(std::ceil(viewport[1] + (box.w * 0.5 + 0.5) * viewport[3]) + margin, viewport[1], vy1)};
    // The scissor box holds a corner and a size, while the region holds two corners. If they do
    // not overlap, x1 can end up below x0, which empty() also accepts as empty.
    if (scissor != nullptr) {
        region.x0 = std::max(region.x0, scissor[0]);
        region.y0 = std::max(region.y0, scissor[1]);
        region.x1 = std::min(region.x1, scissor[0] + scissor[2]);
        region.y1 = std::min(region.y1, scissor[1] + scissor[3]);
    }
    return region;
}

// The region must not be inverted, as GL refuses a negative width or height. draw returns on an
// empty region first, and the wider region contains that one.
void scissor_to(const region_t& region) {
    glEnablei(GL_SCISSOR_TEST, 0);
    glScissorIndexed(0, region.x0, region.y0, region.x1 - region.x0, region.y1 - region.y0);
}

// Prefers the context recorded for the current draw and asks for the current group only when there
// is none.
gl_group_ref drawing_group() {
    if (detail::draw_context != nullptr) return group_of(*detail::draw_context);
    return current_gl_group();
}

}  // namespace

transparency_pass_t::transparency_pass_t() = default;
transparency_pass_t::~transparency_pass_t() = default;

// Each of the two slots holds one program, for the share group that used it last. A draw from
// another group replaces it, so the reference is good only until a later call with the same
// `multisampled` value.
const shader_prog_t& transparency_pass_t::composite_program(bool multisampled) {
    const gl_group_ref group = drawing_group();
    std::shared_ptr<shader_prog_t>& program = composite[multisampled ? 1 : 0];
    if (!program || !same_gl_group(program->gl_group().get(), group.get())) {
        // GLSL requires the version directive before anything else, so the define that selects the
        // multisampled samplers goes between it and the body.
        const std::string fragment_source = std::string("#version 400 core\n") +
                                            (multisampled ? "#define MULTISAMPLED\n" : "") + composite_fragment_body;
        auto vertex = std::make_shared<shader_t>(composite_vertex_source, shader_t::VERTEX);
        auto fragment = std::make_shared<shader_t>(fragment_source, shader_t::FRAGMENT);
        program = std::make_shared<shader_prog_t>(vertex, fragment, nullptr);
    }
    return *program;
}

void transparency_pass_t::draw(gl_state_t& gl, const glm::vec4* box, const std::function<void()>& draw_layer) {
    require_gl();
    if (!entry_points_present())
        throw std::runtime_error("weighted transparency needs OpenGL 4.3 or later in the current context");
    GLint samples = 0, viewport[4] = {0, 0, 0, 0}, bound = 0;
    // Describes the bound draw framebuffer; 0 means it is not multisampled, which selects the
    // plain 2D targets and the matching program.
    glGetIntegerv(GL_SAMPLES, &samples);
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &bound);
    // Sizes the targets from (0, 0) to the viewport's far corner: a viewport of 800 by 600 at
    // (100, 50) needs 900 by 650. Window coordinates are then the same in the targets and in the
    // host's framebuffer, which the texelFetch calls in the composite and the depth blit depend
    // on.
    const int width = viewport[0] + viewport[2], height = viewport[1] + viewport[3];
    if (viewport[2] <= 0 || viewport[3] <= 0 || width <= 0 || height <= 0) return;
    const shader_prog_t& program = composite_program(samples > 0);
    const GLenum texture_target = samples > 0 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D;

    // Destruction runs in reverse order, so `host` must be declared second: it rebinds the host's
    // framebuffer before `objects` deletes its own. Deleting a framebuffer while it is bound would
    // make GL fall back to framebuffer 0.
    pass_objects_t objects(gl);
    const host_state_t host(texture_target);
    // With a box: the pixels it touches and one more around (the GPU rounds the
    // corners its own way) are composed; two more around those are cleared and
    // get the depth, as a multisampled rasterizer may shade samples of pixels
    // just outside its scissor box (Mesa's llvmpipe does), which must then find
    // nothing to compose there.
    region_t region{viewport[0], viewport[1], width, height}, cleared = region;
    // The scissor limits the depth blit and the clears as well as the draws. Without a box the
    // host's own scissor test stays as it was and applies to them instead. The early return needs
    // no cleanup, as both scope objects already exist.
    if (box != nullptr) {
        region = box_region(viewport, *box, host.scissor(), 1.0);
        if (region.empty()) return;
        cleared = box_region(viewport, *box, host.scissor(), 3.0);
        scissor_to(cleared);
    }
    // A framebuffer object's own depth buffer is attached where it can be;
    // otherwise (a window's framebuffer, an attachment GL refuses beside the
    // targets) the depth is copied.
    const GLenum host_depth = depth_format(bound == 0);
    // Once attached, the layer tests against the host's own depth buffer, so the targets are asked
    // for no depth of their own.
    bool attached = bound != 0 && host_depth != 0 && attach_host_depth(objects.framebuffer);
    targets.fit(drawing_group(), width, height, samples, attached ? 0 : host_depth);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, objects.framebuffer);
    glFramebufferTexture(GL_DRAW_FRAMEBUFFER, accumulation_buffer, targets.accumulation(), 0);
    glFramebufferTexture(GL_DRAW_FRAMEBUFFER, revealage_buffer, targets.revealage(), 0);
    // GL may accept the attachment but find it incompatible with the colour targets. The host's
    // depth is then detached and the targets fitted again, this time with a depth format, and both
    // colour targets are attached again from the result.
    if (attached && glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        glFramebufferRenderbuffer(GL_DRAW_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, 0);
        attached = false;
        targets.fit(drawing_group(), width, height, samples, host_depth);
        glFramebufferTexture(GL_DRAW_FRAMEBUFFER, accumulation_buffer, targets.accumulation(), 0);
        glFramebufferTexture(GL_DRAW_FRAMEBUFFER, revealage_buffer, targets.revealage(), 0);
    }
    // Neither attached nor copied means that the host has no depth buffer; the pass's framebuffer
    // then has none either, and GL lets every fragment pass the depth test.
    const bool copied = !attached && host_depth != 0;
    if (copied) {
        // A format with packed stencil is attached at the combined attachment point, a pure depth
        // format at the depth one.
        const bool with_stencil = host_depth == GL_DEPTH24_STENCIL8 || host_depth == GL_DEPTH32F_STENCIL8;
        glFramebufferTexture(GL_DRAW_FRAMEBUFFER, with_stencil ? GL_DEPTH_STENCIL_ATTACHMENT : GL_DEPTH_ATTACHMENT,
                             targets.depth(), 0);
    }
    const GLenum status = glCheckFramebufferStatus(GL_DRAW_FRAMEBUFFER);
    if (status != GL_FRAMEBUFFER_COMPLETE)
        throw std::runtime_error("weighted transparency: its framebuffer for " + std::to_string(width) + "x" +
                                 std::to_string(height) + " pixels and " + std::to_string(samples) +
                                 " samples is incomplete (status " + std::to_string(status) + ")");
    // Comes after the completeness check, because a blit into an incomplete framebuffer is an
    // error. Source and destination rectangles are identical, as GL demands when multisampled
    // buffers are involved, and depth may only be blitted with GL_NEAREST.
    if (copied) {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(bound));
        glBlitFramebuffer(cleared.x0, cleared.y0, cleared.x1, cleared.y1, cleared.x0, cleared.y0, cleared.x1,
                          cleared.y1, GL_DEPTH_BUFFER_BIT, GL_NEAREST);
    }

    const GLfloat nothing[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    const GLfloat all_revealed[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    // The colour mask applies to clears too, so a channel the host has closed would keep values
    // from an earlier draw.
    glColorMaski(0, GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    // With the host's depth attached, a write here would change the host's own buffer. It would
    // also let the first run of the layer hide fragments from the second, and the two targets
    // would no longer describe the same fragments.
    glDepthMask(GL_FALSE);
    glEnablei(GL_BLEND, 0);
    glBlendEquationSeparatei(0, GL_FUNC_ADD, GL_FUNC_ADD);

    // The draw buffer list belongs to the framebuffer object, so the host's list is untouched and
    // needs no saving. With a single entry, the chosen target is draw buffer 0 both times, which
    // is why clears and blending use index 0 for either target.
    glDrawBuffers(1, &accumulation_buffer);
    glClearBufferfv(GL_COLOR, 0, nothing);
    // Red with alpha 0.5 and blue with alpha 0.25 add up to colour (0.5, 0, 0.25) and alpha 0.75,
    // in either order.
    glBlendFuncSeparatei(0, GL_SRC_ALPHA, GL_ONE, GL_ONE, GL_ONE);
    draw_layer();

    glDrawBuffers(1, &revealage_buffer);
    glClearBufferfv(GL_COLOR, 0, all_revealed);
    // The same two fragments take the target from 1 to 0.5 and then to 0.375. The composite thus
    // gets alpha 1 - 0.375 = 0.625 and colour (0.5, 0, 0.25) / 0.75, about (0.67, 0, 0.33).
    glBlendFuncSeparatei(0, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE_MINUS_SRC_ALPHA);
    draw_layer();

    // From here on drawing goes to the picture. It also takes the two targets off the draw
    // framebuffer, so the composite can sample them without reading textures it is rendering to.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, host.framebuffer());
    if (box != nullptr) scissor_to(region);
    host.host_color_mask();
    // The layer's fragments have already been tested against the depth, and the triangle's own
    // depth means nothing, so a test could only lose pixels.
    glDisable(GL_DEPTH_TEST);
    // The host's choice of front face or culled side could otherwise remove the triangle.
    glDisable(GL_CULL_FACE);
    glBlendFuncSeparatei(0, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    // In line or point mode the triangle would cover only its edges or corners.
    gl.fill_polygons();
    gl.use_program(program.id());
    // glUniform1i sets the program in use, so this has to follow use_program. The values 0 and 1
    // must agree with the units activated below, which are also the two that host_state_t puts
    // back.
    glUniform1i(glGetUniformLocation(program.id(), "accumulation"), 0);
    glUniform1i(glGetUniformLocation(program.id(), "revealage"), 1);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(texture_target, targets.accumulation());
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(texture_target, targets.revealage());
    // The triangle has no attributes, but a core profile still refuses to draw without a vertex
    // array bound.
    gl.bind_vertex_array(objects.vertex_array);
    glDrawArrays(GL_TRIANGLES, 0, 3);
}

}  // namespace TS
