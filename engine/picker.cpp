/*
 * Finds which object shows at one pixel of the engine's last frame, and the world point hit there.
 * The view is enlarged until that pixel fills a 1×1 framebuffer, the objects that may reach it are
 * drawn with a program that writes a number instead of a colour, and the number and depth are read
 * back. The number leads through `drawn` to the object, its scene and its camera, whose inverse
 * matrix turns the depth into a point. The host's state is saved before anything is bound and put
 * back after the framebuffer is gone.
 */
#include "engine/picker.h"

#include <algorithm>
#include <typeinfo>

#include <glad/gl.h>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec4.hpp>

#include "engine/buffer.h"
#include "engine/camera.h"
#include "engine/context.h"
#include "engine/draw_entry.h"
#include "engine/frame.h"
#include "engine/gl_loader.h"
#include "engine/gl_state.h"
#include "engine/object.h"
#include "engine/scene.h"
#include "engine/scene_camera.h"
#include "engine/shader.h"
#include "engine/shader_prog.h"
#include "engine/tessor.h"
#include "engine/vertex_layout.h"

namespace TS {

namespace {

const char* const pick_vertex_source =
    "#version 330 core\n"
    "layout(location = " TESSOR_LOCATION_TEXT(TESSOR_LOCATION_POSITION) ") in vec3 position;\n"
    "uniform mat4 mvp;\n"
    "void main() { gl_Position = mvp * vec4(position, 1.0); }\n";

const char* const pick_fragment_source = R"(#version 330 core
uniform uint object_number;
layout(location = 0) out uint number;
void main() { number = object_number; }
)";

// What the pick changes of the context, as the host had it, put back when it ends.
class host_state_t {
public:
    host_state_t() {
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw_framebuffer);
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read_framebuffer);
        glGetIntegerv(GL_RENDERBUFFER_BINDING, &renderbuffer);
        glGetIntegerv(GL_VIEWPORT, viewport);
        glGetIntegerv(GL_DEPTH_FUNC, &depth_func);
        glGetIntegerv(GL_CURRENT_PROGRAM, &program);
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &vertex_array);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &array_buffer);
        glGetIntegerv(GL_PIXEL_PACK_BUFFER_BINDING, &pack_buffer);
        glGetIntegerv(GL_POLYGON_MODE, polygon_mode);
        for (int i = 0; i < pack_count; ++i) glGetIntegerv(pack_names[i], &pack[i]);
        glGetBooleanv(GL_DEPTH_WRITEMASK, &depth_mask);
        glGetBooleanv(GL_COLOR_WRITEMASK, color_mask);
        for (int i = 0; i < switch_count; ++i) switches[i] = glIsEnabled(switch_names[i]);
    }
    ~host_state_t() {
        // The two framebuffers are put back separately because the host may have had different
        // ones, while pixel_target_t binds its own to both points.
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw_framebuffer));
        glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read_framebuffer));
        glBindRenderbuffer(GL_RENDERBUFFER, static_cast<GLuint>(renderbuffer));
        glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
        glDepthFunc(static_cast<GLenum>(depth_func));
        glUseProgram(static_cast<GLuint>(program));
        glBindVertexArray(static_cast<GLuint>(vertex_array));
        glBindBuffer(GL_ARRAY_BUFFER, static_cast<GLuint>(array_buffer));
        glBindBuffer(GL_PIXEL_PACK_BUFFER, static_cast<GLuint>(pack_buffer));
        // The query fills two values, front and back; the core profile has one mode for both
        // faces, so the first is enough.
        glPolygonMode(GL_FRONT_AND_BACK, static_cast<GLenum>(polygon_mode[0]));
        for (int i = 0; i < pack_count; ++i) glPixelStorei(pack_names[i], pack[i]);
        glDepthMask(depth_mask);
        glColorMask(color_mask[0], color_mask[1], color_mask[2], color_mask[3]);
        for (int i = 0; i < switch_count; ++i) {
            if (switches[i])
                glEnable(switch_names[i]);
            else
                glDisable(switch_names[i]);
        }
    }
    host_state_t(const host_state_t&) = delete;
    host_state_t& operator=(const host_state_t&) = delete;

    // Everything the pick's own draw needs that a host may have set otherwise.
    static void prepare() {
        // With a pixel pack buffer bound, glReadPixels would take the address of its result as an
        // offset into that buffer and leave the variable unwritten.
        glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        // These shift where glReadPixels writes: a host's GL_PACK_SKIP_PIXELS of 3 would put a
        // 4-byte value 12 bytes past the variable.
        for (int i = 0; i < pack_count; ++i) glPixelStorei(pack_names[i], pack_names[i] == GL_PACK_ALIGNMENT ? 4 : 0);
        // The masks, the scissor test and rasterizer discard affect clears as well as draws, so
        // prepare() must run before pixel_target_t clears its buffers.
        glDepthMask(GL_TRUE);
        glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_RASTERIZER_DISCARD);
        // The pick program sets no point size: points are as wide as the host's glPointSize.
        glDisable(GL_PROGRAM_POINT_SIZE);
        // Needed even for a frame without a depth test, because GL writes no depth while the test
        // is disabled; pick() lets everything pass with GL_ALWAYS instead.
        glEnable(GL_DEPTH_TEST);
    }

private:
    // Names and saved values are matched by index. A new entry needs its count raised, and a line
    // in prepare() if the pick depends on its value.
    static constexpr int pack_count = 4;
    static constexpr GLenum pack_names[pack_count] = {GL_PACK_ALIGNMENT, GL_PACK_ROW_LENGTH, GL_PACK_SKIP_ROWS,
                                                      GL_PACK_SKIP_PIXELS};
    static constexpr int switch_count = 4;
    static constexpr GLenum switch_names[switch_count] = {GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_RASTERIZER_DISCARD,
                                                          GL_PROGRAM_POINT_SIZE};

    GLint draw_framebuffer = 0, read_framebuffer = 0, renderbuffer = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    GLint depth_func = GL_LESS, program = 0, vertex_array = 0, array_buffer = 0, pack_buffer = 0;
    GLint polygon_mode[2] = {GL_FILL, GL_FILL};
    GLint pack[pack_count] = {4, 0, 0, 0};
    GLboolean depth_mask = GL_TRUE;
    GLboolean color_mask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    GLboolean switches[switch_count] = {GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE};
};

// A framebuffer of one pixel: an object number and a depth. Framebuffers are
// never shared between contexts, so it lives for one pick.
class pixel_target_t {
public:
    pixel_target_t() {
        glGenFramebuffers(1, &framebuffer);
        glGenRenderbuffers(2, renderbuffers);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[0]);
        // An unsigned integer format holds the object number exactly, with no rounding or
        // conversion to a colour.
        glRenderbufferStorage(GL_RENDERBUFFER, GL_R32UI, 1, 1);
        glBindRenderbuffer(GL_RENDERBUFFER, renderbuffers[1]);
        glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT32F, 1, 1);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, renderbuffers[0]);
        glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, renderbuffers[1]);
        glViewport(0, 0, 1, 1);
        const GLuint no_object = 0;
        const GLfloat far = 1.0f;
        // An integer colour buffer has to be cleared with the unsigned integer call. The 0 left
        // here means no object, so object numbers start at 1.
        glClearBufferuiv(GL_COLOR, 0, &no_object);
        glClearBufferfv(GL_DEPTH, 0, &far);
    }
    ~pixel_target_t() {
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        glDeleteFramebuffers(1, &framebuffer);
        glDeleteRenderbuffers(2, renderbuffers);
    }
    pixel_target_t(const pixel_target_t&) = delete;
    pixel_target_t& operator=(const pixel_target_t&) = delete;

    void read(GLuint& number, GLfloat& depth) const {
        // GL_RED_INTEGER is required for an integer buffer; plain GL_RED would be a GL error.
        glReadPixels(0, 0, 1, 1, GL_RED_INTEGER, GL_UNSIGNED_INT, &number);
        glReadPixels(0, 0, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    }

private:
    GLuint framebuffer = 0;
    GLuint renderbuffers[2] = {0, 0};
};

// Whether the box may reach the pixel: not when all its corners lie outside one
// plane of the view, widened by `margin` (in halves of the pixel) on the sides
// for points and lines wider than it.
bool may_reach_pixel(const glm::mat4& mvp, const glm::vec3& low, const glm::vec3& high, float margin) {
    int outside[6] = {0, 0, 0, 0, 0, 0};
    for (int corner = 0; corner < 8; ++corner) {
        const glm::vec4 p = mvp * glm::vec4(corner & 1 ? high.x : low.x, corner & 2 ? high.y : low.y,
                                            corner & 4 ? high.z : low.z, 1.0f);
        // Comparing with w instead of dividing by it keeps the test right for corners behind the
        // camera, where w is negative and a division would flip the side. With margin 3 and w 1, a
        // corner at x 3.5 is outside the right plane.
        outside[0] += p.x > margin * p.w;
        outside[1] += p.x < -margin * p.w;
        outside[2] += p.y > margin * p.w;
        outside[3] += p.y < -margin * p.w;
        outside[4] += p.z > p.w;
        outside[5] += p.z < -p.w;
    }
    // All eight corners must be outside the same plane: a box around the pixel can have four
    // corners to its left and four to its right. A box that passes may still miss the pixel, which
    // costs only a draw.
    for (const int count : outside)
        if (count == 8) return false;
    return true;
}

}  // namespace

picker_t::picker_t() = default;
picker_t::~picker_t() = default;

// Programs are shared within a share group, so one is kept for its contexts and built again when
// the current context belongs to another group.
const shader_prog_t& picker_t::program() {
    const gl_group_ref group = current_gl_group();
    if (!pick_program || !same_gl_group(pick_program->gl_group().get(), group.get())) {
        auto vertex = std::make_shared<shader_t>(pick_vertex_source, shader_t::VERTEX);
        auto fragment = std::make_shared<shader_t>(pick_fragment_source, shader_t::FRAGMENT);
        pick_program = std::make_shared<shader_prog_t>(vertex, fragment, nullptr);
    }
    return *pick_program;
}

bool picker_t::pick(const tessor_t& engine, unsigned int width, unsigned int height, unsigned int x, unsigned int y,
                    hit_t& hit) {
    require_current_context();
    require_gl();
    const auto& frames = engine.get_frames();
    // `hit` is left untouched whenever the result is false.
    if (frames.empty()) return false;
    // A handle of its own keeps the frame alive until the end, even if an object's drawing code
    // takes it out of the engine.
    const std::shared_ptr<frame_t> frame = frames.back();
    const checked_draw_t checked(enter_draw(engine));
    const shader_prog_t& pick_with = program();
    const GLint mvp_location = glGetUniformLocation(pick_with.id(), "mvp");
    const GLint number_location = glGetUniformLocation(pick_with.id(), "object_number");

    // The pixel's centre in normalised device coordinates, and the matrix that
    // makes that pixel the whole of a one-pixel viewport.
    const float centre_x = (static_cast<float>(x) + 0.5f) / static_cast<float>(width) * 2.0f - 1.0f;
    // Rows count from the top while GL's y points up, hence the subtraction: row 150 of 600 gives
    // 1 - 150.5 / 600 * 2, about 0.498.
    const float centre_y = 1.0f - (static_cast<float>(y) + 0.5f) / static_cast<float>(height) * 2.0f;
    // Applied right to left: the pixel's centre moves to the origin, then the view is enlarged. At
    // a width of 800 a pixel spans 2 / 800 = 0.0025, which times 800 fills the range from -1 to 1.
    // Depth is left as it is in the picture.
    const glm::mat4 to_pixel =
        glm::scale(glm::mat4(1.0f), glm::vec3(static_cast<float>(width), static_cast<float>(height), 1.0f)) *
        glm::translate(glm::mat4(1.0f), glm::vec3(-centre_x, -centre_y, 0.0f));

    GLuint number = 0;
    GLfloat depth = 1.0f;
    // The entries are raw pointers from the previous pick and must not be read again.
    drawn.clear();
    {
        // Declared first so that it reads the state before begin_draw() and is destroyed last,
        // after the target has unbound its framebuffer.
        const host_state_t host;
        gl_state_t& gl = begin_draw();
        host_state_t::prepare();
        const pixel_target_t target;
        // The frame's depth test, or the last object drawn at the pixel wins, as in its picture.
        glDepthFunc(frame->depth_test() ? GL_LEQUAL : GL_ALWAYS);
        gl.fill_polygons();
        gl.use_program(pick_with.id());
        GLfloat point_size = 1.0f, line_width = 1.0f;
        glGetFloatv(GL_POINT_SIZE, &point_size);
        glGetFloatv(GL_LINE_WIDTH, &line_width);
        // The pixel's own edge is at 1, and a point of size s reaches s halves of a pixel from its
        // centre. Size and width 1 give 3, so boxes within 1.5 pixels of the centre are kept.
        const float margin = 2.0f + std::max(point_size, line_width);
        for (const auto& scene : frame->get_scenes()) {
            for (const auto& object : scene->get_objects()) {
                if (!object->visible()) continue;
                std::shared_ptr<scene_t> keep;
                camera_t* step_camera = drawing_camera(*object, scene.get(), false, keep);
                // An object whose step's scene is gone is picked as its own scene shows it.
                camera_t& camera = step_camera != nullptr ? *step_camera : scene->current_camera();
                const glm::mat4 mvp = to_pixel * model_view_projection(camera, object->model_is_identity(),
                                                                       object->get_model_matrix());
                // An object of a class of its own may draw anything: it is always drawn.
                if (typeid(*object) == typeid(object_t)) {
                    const buffer_t::bounds_t& box = object->get_buffer()->bounds();
                    if (box.empty || !may_reach_pixel(mvp, box.low, box.high, margin)) continue;
                }
                // Pushed before the number is set, so the number is the entry's index plus one:
                // the third object drawn writes 3 and is found at drawn[2]. Skipped objects take
                // no number.
                drawn.push_back({scene.get(), object.get(), &camera});
                glUniformMatrix4fv(mvp_location, 1, GL_FALSE, glm::value_ptr(mvp));
                glUniform1ui(number_location, static_cast<GLuint>(drawn.size()));
                object->get_buffer()->bind_vertex_array(gl);
                // Faces culled in the picture are not picked either.
                gl.cull(object->culling());
                // Called directly, without the uniforms step: the object's callback does not run
                // and its textures are not bound.
                object->draw_primitives();
            }
        }
        // glReadPixels returns only when the draws before it are finished, and it must run while
        // the target still exists.
        target.read(number, depth);
        // Done inside the block, so that the destructor of host_state_t has the last word on the
        // bindings.
        gl.restore_host();
        gl.forget();
    }
    // 0 is the cleared value, so nothing was drawn there. The upper bound catches a number that
    // matches no entry, which an object with drawing code of its own could write.
    if (number == 0 || number > drawn.size()) return false;
    const drawn_t& found = drawn[number - 1];
    // Window depth runs from 0 to 1 and device depth from -1 to 1 under GL's default depth range:
    // 0.75 becomes 0.5.
    const glm::vec4 device(centre_x, centre_y, depth * 2.0f - 1.0f, 1.0f);
    // The object's model matrix is left out of the inverse, so the point is in world space and not
    // in the object's own coordinates.
    const glm::vec4 world = glm::inverse(found.camera->cached_model_view_projection_matrix()) * device;
    // An inverse projection gives a homogeneous point, so it has to be divided by its w.
    hit.point = glm::vec3(world) / world.w;
    // `drawn` has only raw pointers; the lists are searched again for the shared handles to give
    // out.
    for (const auto& scene : frame->get_scenes())
        if (scene.get() == found.scene) hit.scene = scene;
    for (const auto& object : found.scene->get_objects())
        if (object.get() == found.object) hit.object = object;
    return true;
}

}  // namespace TS
