#pragma once
// Which OpenGL context a GL name belongs to.
//
// GL names are counted per share group (the contexts made to share objects, or
// one context alone): name 3 in one group and name 3 in another are different
// objects. So every GL object the engine makes remembers the group current when
// it was made. Work on it with another group current is refused (it would act on
// that group's object of the same name), and a name let go while its group is not
// current is not deleted there: it waits in its group's queue and is deleted the
// next time the engine works in that group. A group whose contexts are all
// destroyed drops its queue: its names died with it.
//
// Vertex arrays are the exception: GL never shares them, not even in a share
// group. A buffer keeps one per context it is drawn in, each deleted in its own
// context (or queued there, or dropped with it), never in a sibling.
//
// In every GL 4.5 context it works in, the engine also makes one query object,
// labelled "tessor context <serial> of <address>", never begun and never
// deleted (it goes with its context): finding it current tells the engine that
// the context it saw last on this thread is still current, without asking the
// window system, which glvnd answers with a system call.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace TS {

class gl_group_t;
class gl_context_t;
using gl_group_ref = std::shared_ptr<gl_group_t>;
using gl_context_ref = std::shared_ptr<gl_context_t>;

enum class gl_name_kind_t { buffer, shader, program, texture };
constexpr std::size_t gl_name_kinds = 4;

// The context current on this thread, null when none is current. Where the
// process uses neither EGL nor GLX the engine cannot tell contexts apart, and
// one record stands for every context.
// The reference stays valid until the next call on this thread.
const gl_context_ref& current_gl_context();
// Its share group, null when no context is current.
gl_group_ref current_gl_group();
const gl_group_ref& group_of(const gl_context_t& context) noexcept;

// Whether two groups are one, counting the shares declared since they were made.
bool same_gl_group(const gl_group_t* first, const gl_group_t* second) noexcept;

// Deletes `name` now if its group is current, queues it in its group otherwise
// (or forgets it when the group is gone). A null owner stands for "the context
// current, whichever it is".
void release_gl_name(const gl_group_ref& owner, gl_name_kind_t kind, unsigned int name) noexcept;
// The same for a vertex array, which belongs to one context.
void release_vertex_array(const gl_context_ref& owner, unsigned int name) noexcept;

// Deletes the names waiting for the current context and its group. The engine
// does this whenever it creates a GL object and at every draw entered by a caller.
void flush_gl_queue(gl_context_t* current) noexcept;

// What a copy of draw data (a scene's draw records, a layout recorded in a
// vertex array) must know of the context it was made in: which context it was
// (serials are never reused, unlike addresses), and how far that context's
// vertex-array revision had come. Vertex arrays are per context, and a host call
// that acts on whichever vertex array is bound (Buffer.unbind,
// enable_vertex_attribs, disable_vertex_attribs, a new index list) may have
// changed any of that context's: it moves the revision on
// (note_vertex_array_change), and every copy made before is taken again.
struct gl_context_stamp_t {
    std::uint64_t serial = 0;
    std::uint64_t vertex_arrays_revision = 0;
    bool operator==(const gl_context_stamp_t& other) const noexcept {
        return serial == other.serial && vertex_arrays_revision == other.vertex_arrays_revision;
    }
    bool operator!=(const gl_context_stamp_t& other) const noexcept { return !(*this == other); }
};
// The stamp of `context` now; all zeros for none.
gl_context_stamp_t stamp_of(const gl_context_t* context) noexcept;
// Moves the current context's vertex-array revision on (nothing without one).
void note_vertex_array_change() noexcept;

// The platform's handle (EGLContext or GLXContext) of the context current on
// this thread, null when none is current or the platform is unknown.
void* current_context_handle() noexcept;

// Declares that the contexts with these handles share their objects (the host
// made one with the other as its share context). Their groups become one from
// now on, objects made in either before included.
void declare_shared_contexts(void* first, void* second);

// require_gl(), and a context current on the calling thread. Creating a GL object
// checks this: without a context the GL dispatcher's no-op stubs hand out name 0,
// and the object would live on with nothing behind it (or, for a replaced index
// buffer, drop the one it had without deleting it). Draws and uploads do not pay
// for the check: on such a thread they do nothing. Empties the current group's
// deletion queue.
void require_current_context();

// GL_MAX_VERTEX_ATTRIBS of the current context, asked once per context the
// window system reports; 16, GL's least, when GL is not loaded.
int max_vertex_attribs_here();

// Throws std::runtime_error naming `what` when `owner` is not the current group:
// the work would act on the current group's object of the same name instead.
// With no context current it lets the work go ahead, which does nothing there.
void require_own_context(const gl_group_t* owner, const char* what);

// While a draw entered by a caller runs, the context it was checked against:
// work inside it (a uniforms callback uploading, each object binding its vertex
// array) uses this rather than asking the platform again.
namespace detail {
extern thread_local gl_context_t* draw_context;
extern thread_local const gl_group_t* draw_group;
}  // namespace detail

class checked_draw_t {
public:
    explicit checked_draw_t(gl_context_t* context) noexcept;
    ~checked_draw_t();
    checked_draw_t(const checked_draw_t&) = delete;
    checked_draw_t& operator=(const checked_draw_t&) = delete;

private:
    gl_context_t* previous_context;
    const gl_group_t* previous_group;
};

// Within one engine call that runs none of the caller's code (an upload, a
// release), the current context cannot change: while one of these lives on a
// thread, current_gl_context() asks the platform once and keeps the answer.
// glvnd's eglGetCurrentContext is a system call (its fork check), and an upload
// asks several times (its own group, the deletion queue, vertex-array changes).
class context_kept_t {
public:
    context_kept_t() noexcept;
    ~context_kept_t();
    context_kept_t(const context_kept_t&) = delete;
    context_kept_t& operator=(const context_kept_t&) = delete;
};

// require_own_context(), at the cost of a comparison inside a checked draw.
inline void require_own_context_in_draw(const gl_group_t* owner, const char* what) {
    if (detail::draw_group == nullptr || owner != detail::draw_group) require_own_context(owner, what);
}

// What a container knows of the groups of what it holds, kept as it grows, so
// that checking a whole scene costs one comparison rather than one per object.
class gl_group_summary_t {
public:
    void add(const gl_group_ref& group);
    // True when every group added is `current` (or none was added); false when
    // some is not, or when they were mixed and the caller must look at each.
    bool all_in(const gl_group_t* current) const noexcept;

private:
    gl_group_ref first;
    bool members_mixed = false;
};

}  // namespace TS
