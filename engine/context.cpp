#include "engine/context.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <glad/gl.h>

#include "engine/gl_loader.h"
#include "engine/gl_state.h"

namespace TS {

// Every field is read and written under registry_mutex, except where said.
class gl_group_t {
public:
    // Set once, when a declaration joined this group to another: that one
    // stands for both. Read without the lock (root(), by draws on any thread);
    // the group it names lives as long as this one (joined_owner).
    std::atomic<gl_group_t*> joined_into{nullptr};
    gl_group_ref joined_owner;
    // Live contexts known to be in the group; at 0 the group is gone.
    int contexts = 0;
    bool gone = false;
    std::array<std::vector<unsigned int>, gl_name_kinds> queue;
    // Whether the queue holds names: read without the lock, to pass over an
    // empty queue at no cost; set and cleared under it.
    std::atomic<bool> queued{false};

    gl_group_t* root() noexcept {
        gl_group_t* group = this;
        while (gl_group_t* next = group->joined_into.load(std::memory_order_acquire)) group = next;
        return group;
    }
};

namespace {
// The same as a reference that keeps it. Caller holds registry_mutex.
gl_group_ref root_of(gl_group_ref group) {
    while (group->joined_owner) group = group->joined_owner;
    return group;
}
}  // namespace

// The fields the registry changes are read and written under registry_mutex,
// except where said; the others belong to the thread the context is current on.
class gl_context_t {
public:
    // The group it was made in, never changed: a declaration that joins groups
    // joins that group to another (its root() is the share group now).
    gl_group_ref group;
    // The EGL display it was seen current with, to ask EGL whether it still
    // exists; null for GLX, which has no safe query for a destroyed context.
    void* egl_display = nullptr;
    // Read without the lock by the threads that had it current last.
    std::atomic<bool> gone{false};
    std::vector<unsigned int> vertex_arrays;
    // As gl_group_t::queued, for vertex_arrays.
    std::atomic<bool> queued{false};
    // Moved on by every host call that may have changed one of its vertex
    // arrays (note_vertex_array_change); starts at 1, a stamp of 0 means "none".
    std::uint64_t vertex_arrays_revision = 1;
    // Never reused, unlike the record's address.
    std::uint64_t serial = next_serial();
    // GL_MAX_VERTEX_ATTRIBS, asked once; 0 until then.
    int max_vertex_attribs = 0;
    // A query object made in this context and labelled with its serial (0
    // until made, or where the context has no GL 4.5): see current_gl_context.
    // Set by the thread the context is current on, read by any thread that had
    // it current before.
    std::atomic<unsigned int> mark{0};
    char mark_label[64] = {};

    gl_context_t() {
        // The address of a static of this library tells its marks from those
        // of another copy of the engine in the process, which counts serials
        // from 1 as well.
        static const char library_tag = 0;
        std::snprintf(mark_label, sizeof mark_label, "tessor context %llu of %p",
                      static_cast<unsigned long long>(serial), static_cast<const void*>(&library_tag));
    }

    static std::uint64_t next_serial() noexcept {
        // Records are made on any thread that finds a new context current.
        static std::atomic<std::uint64_t> last{0};
        return last.fetch_add(1, std::memory_order_relaxed) + 1;
    }
};

namespace {

// ---------------------------------------------------------------- the platform
//
// The identity of a context belongs to the window system, not to GL: GL itself
// has no query for it. The engine asks EGL's or GLX's current-context query,
// looked up at run time in whichever of the two libraries the process has
// already loaded, rather than linked: the host decides the window system (a
// headless EGL context, a GLX window through GLFW or Qt), and linking the other
// library in would load a second window system into every host. Both are asked
// in that order; a process that uses neither gets one group for every context.

using get_current_t = void* (*)();
using query_context_t = unsigned int (*)(void* display, void* context, int attribute, int* value);

constexpr int egl_context_client_type = 0x3097;

struct platform_t {
    get_current_t egl_context = nullptr;
    get_current_t egl_display = nullptr;
    query_context_t egl_query_context = nullptr;
    get_current_t glx_context = nullptr;
    bool known() const { return egl_context != nullptr || glx_context != nullptr; }
};

template <typename F>
F symbol(const char* const* libraries, const char* name) {
    return reinterpret_cast<F>(loaded_library_symbol(libraries, name));
}

platform_t look_up_platform() {
    platform_t platform;
    platform.egl_context = symbol<get_current_t>(egl_libraries, "eglGetCurrentContext");
    platform.egl_display = symbol<get_current_t>(egl_libraries, "eglGetCurrentDisplay");
    platform.egl_query_context = symbol<query_context_t>(egl_libraries, "eglQueryContext");
    platform.glx_context = symbol<get_current_t>(glx_libraries, "glXGetCurrentContext");
    return platform;
}

std::mutex registry_mutex;

// Looked up once under a lock and kept from then on, unchanged; looked up again
// while nothing is found: the host may load its window system after the
// engine's first question (it must before any GL work).
platform_t the_platform() {
    static std::atomic<const platform_t*> found{nullptr};
    if (const platform_t* kept = found.load(std::memory_order_acquire)) return *kept;
    static std::mutex looking;
    const std::lock_guard<std::mutex> lock(looking);
    if (const platform_t* kept = found.load(std::memory_order_relaxed)) return *kept;
    const platform_t looked_up = look_up_platform();
    if (looked_up.known()) {
        static const platform_t kept = looked_up;
        found.store(&kept, std::memory_order_release);
    }
    return looked_up;
}

void* platform_context(const platform_t& p) {
    void* context = p.egl_context != nullptr ? p.egl_context() : nullptr;
    if (context == nullptr && p.glx_context != nullptr) context = p.glx_context();
    return context;
}

// ---------------------------------------------------------------- the registry

std::unordered_map<void*, gl_context_ref>& registry() {
    static auto* contexts = new std::unordered_map<void*, gl_context_ref>();
    return *contexts;
}

// The one context of a process whose window system the engine cannot ask.
const gl_context_ref& unknown_platform_context() {
    static const auto* context = [] {
        auto* made = new gl_context_ref(std::make_shared<gl_context_t>());
        (*made)->group = std::make_shared<gl_group_t>();
        (*made)->group->contexts = 1;
        return made;
    }();
    return *context;
}

void forget_group_queue(gl_group_t& group) {
    for (auto& names : group.queue) std::vector<unsigned int>().swap(names);
    group.queued.store(false, std::memory_order_relaxed);
}

// Contexts destroyed since the last look are taken out of their groups; a group
// left without contexts is gone, and its queue with it. Never asks about the
// context current here: EGL keeps a context destroyed while current until it is
// released, and the engine keeps drawing into it till then. Caller holds the mutex.
void forget_destroyed_contexts(void* current, const platform_t& platform) {
    if (platform.egl_query_context == nullptr) return;
    auto& contexts = registry();
    for (auto it = contexts.begin(); it != contexts.end();) {
        gl_context_t& context = *it->second;
        int value = 0;
        if (it->first == current || context.egl_display == nullptr ||
            platform.egl_query_context(context.egl_display, it->first, egl_context_client_type, &value) != 0) {
            ++it;
            continue;
        }
        context.gone.store(true, std::memory_order_relaxed);
        context.queued.store(false, std::memory_order_relaxed);
        std::vector<unsigned int>().swap(context.vertex_arrays);
        gl_group_t* group = context.group->root();
        if (--group->contexts <= 0) {
            group->gone = true;
            forget_group_queue(*group);
        }
        it = contexts.erase(it);
    }
}

const gl_context_ref& record_of(void* handle, const platform_t& p) {
    auto& contexts = registry();
    auto found = contexts.find(handle);
    if (found == contexts.end()) {
        auto context = std::make_shared<gl_context_t>();
        context->group = std::make_shared<gl_group_t>();
        context->group->contexts = 1;
        found = contexts.emplace(handle, std::move(context)).first;
    }
    // A context declared before it was ever current learns its display here.
    gl_context_t& context = *found->second;
    if (context.egl_display == nullptr && p.egl_context != nullptr && p.egl_display != nullptr &&
        p.egl_context() == handle)
        context.egl_display = p.egl_display();
    return found->second;
}

// The last answer on this thread: a draw asks once per call, and the current
// context rarely changes between two calls.
thread_local void* last_handle = nullptr;
thread_local gl_context_ref last_context;

void delete_names(gl_name_kind_t kind, const unsigned int* names, std::size_t count) {
    const auto n = static_cast<GLsizei>(count);
    switch (kind) {
        case gl_name_kind_t::buffer: glDeleteBuffers(n, names); break;
        case gl_name_kind_t::shader:
            for (std::size_t i = 0; i < count; ++i) glDeleteShader(names[i]);
            break;
        case gl_name_kind_t::program:
            for (std::size_t i = 0; i < count; ++i) glDeleteProgram(names[i]);
            break;
        case gl_name_kind_t::texture: glDeleteTextures(n, names); break;
    }
}

}  // namespace

void* current_context_handle() noexcept {
    return platform_context(the_platform());
}

// Depth of the context_kept_t scopes on this thread, and whether last_context
// is the answer asked for inside the outermost of them.
thread_local unsigned kept_depth = 0;
thread_local bool kept_answer = false;

namespace {

// Asking the window system costs a system call with glvnd (the fork check in
// every EGL and GLX entry point), more than a small upload itself. GL never
// shares query objects, not even in a share group, so a query object that the
// engine made in a context and labelled with that context's serial, found
// under its name with its label, proves that context current: in another
// context the name is unused, or the host's own query, or the mark of another
// context, with another label (serials are never reused, and the label names
// this copy of the engine as well). A context destroyed
// and another made at the same address is told apart the same way. Without a
// current context GL's no-op dispatch answers that there is no such query.
bool marked_current(const gl_context_t& context) {
    const unsigned int mark = context.mark.load(std::memory_order_acquire);
    if (mark == 0 || !glIsQuery(mark)) return false;
    char label[sizeof context.mark_label] = {};
    GLsizei length = 0;
    glGetObjectLabel(GL_QUERY, mark, static_cast<GLsizei>(sizeof label), &length, label);
    return std::strncmp(label, context.mark_label, sizeof label) == 0;
}

// Whether the current context is desktop GL 4.5 or later, read from the
// version string, which every context answers without raising an error (GL
// ES writes "OpenGL ES" first, and is not).
bool has_gl_4_5() {
    const auto* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    int major = 0, minor = 0;
    if (version == nullptr || std::sscanf(version, "%d.%d", &major, &minor) != 2) return false;
    return major > 4 || (major == 4 && minor >= 5);
}

// Marks the context current here, which the window system has just named.
// Needs GL 4.5 (glCreateQueries makes the object at once; glObjectLabel is 4.3);
// a context without it is asked about through the window system every time.
void mark(gl_context_t& context) {
    if (marked_current(context) || !has_gl_4_5()) return;
    GLuint query = 0;
    glCreateQueries(GL_SAMPLES_PASSED, 1, &query);
    if (query == 0) return;
    glObjectLabel(GL_QUERY, query, -1, context.mark_label);
    context.mark.store(query, std::memory_order_release);
}

}  // namespace

const gl_context_ref& current_gl_context() {
    const platform_t p = the_platform();
    if (!p.known()) return unknown_platform_context();
    if (kept_answer) return last_context;
    if (last_context && !last_context->gone.load(std::memory_order_relaxed) && gl_loaded() &&
        marked_current(*last_context)) {
        kept_answer = kept_depth != 0;
        return last_context;
    }
    void* handle = platform_context(p);
    if (handle != last_handle ||
        (handle != nullptr && (!last_context || last_context->gone.load(std::memory_order_relaxed)))) {
        std::lock_guard<std::mutex> lock(registry_mutex);
        forget_destroyed_contexts(handle, p);
        last_handle = handle;
        if (handle != nullptr)
            last_context = record_of(handle, p);
        else
            last_context.reset();
    }
    if (last_context && gl_loaded()) mark(*last_context);
    kept_answer = kept_depth != 0;
    return last_context;
}

gl_group_ref current_gl_group() {
    const gl_context_ref& context = current_gl_context();
    return context ? context->group : nullptr;
}

const gl_group_ref& group_of(const gl_context_t& context) noexcept { return context.group; }

gl_context_stamp_t stamp_of(const gl_context_t* context) noexcept {
    if (context == nullptr) return {};
    return {context->serial, context->vertex_arrays_revision};
}

void note_vertex_array_change() noexcept {
    try {
        if (const gl_context_ref& current = current_gl_context()) ++current->vertex_arrays_revision;
    } catch (...) {
        // Only a failed allocation of a first context record gets here, and
        // then no copy of draw data names that context yet.
    }
}

bool same_gl_group(const gl_group_t* first, const gl_group_t* second) noexcept {
    if (first == second) return true;
    if (first == nullptr || second == nullptr) return false;
    return const_cast<gl_group_t*>(first)->root() == const_cast<gl_group_t*>(second)->root();
}

void release_gl_name(const gl_group_ref& owner, gl_name_kind_t kind, unsigned int name) noexcept {
    if (name == 0 || !gl_loaded()) return;
    try {
        const gl_group_ref current = current_gl_group();
        if (!owner || (current && same_gl_group(owner.get(), current.get()))) {
            delete_names(kind, &name, 1);
            return;
        }
        std::lock_guard<std::mutex> lock(registry_mutex);
        gl_group_t* group = owner->root();
        if (group->gone) return;
        group->queue[static_cast<std::size_t>(kind)].push_back(name);
        group->queued.store(true, std::memory_order_release);
    } catch (...) {
        // Out of memory while queueing: the name is lost, which is all that can go wrong here.
    }
}

void release_vertex_array(const gl_context_ref& owner, unsigned int name) noexcept {
    if (name == 0 || !gl_loaded()) return;
    try {
        const gl_context_t* here = detail::draw_context != nullptr ? detail::draw_context : current_gl_context().get();
        if (!owner || owner.get() == here) {
            glDeleteVertexArrays(1, &name);
            return;
        }
        std::lock_guard<std::mutex> lock(registry_mutex);
        if (owner->gone.load(std::memory_order_relaxed)) return;
        owner->vertex_arrays.push_back(name);
        owner->queued.store(true, std::memory_order_release);
    } catch (...) {
        // Out of memory while queueing: the name is lost, which is all that can go wrong here.
    }
}

void flush_gl_queue(gl_context_t* current) noexcept {
    if (current == nullptr) return;
    if (!current->group->root()->queued.load(std::memory_order_acquire) &&
        !current->queued.load(std::memory_order_acquire))
        return;
    std::array<std::vector<unsigned int>, gl_name_kinds> names;
    std::vector<unsigned int> vertex_arrays;
    {
        std::lock_guard<std::mutex> lock(registry_mutex);
        // Its root again: a declaration may have joined the group since.
        gl_group_t* group = current->group->root();
        names.swap(group->queue);
        vertex_arrays.swap(current->vertex_arrays);
        group->queued.store(false, std::memory_order_relaxed);
        current->queued.store(false, std::memory_order_relaxed);
    }
    if (!vertex_arrays.empty()) glDeleteVertexArrays(static_cast<GLsizei>(vertex_arrays.size()), vertex_arrays.data());
    for (std::size_t kind = 0; kind < names.size(); ++kind)
        if (!names[kind].empty())
            delete_names(static_cast<gl_name_kind_t>(kind), names[kind].data(), names[kind].size());
}

void declare_shared_contexts(void* first, void* second) {
    const platform_t p = the_platform();
    std::lock_guard<std::mutex> lock(registry_mutex);
    const gl_group_ref keep = root_of(record_of(first, p)->group);
    const gl_group_ref other = root_of(record_of(second, p)->group);
    if (keep == other) return;
    for (std::size_t kind = 0; kind < keep->queue.size(); ++kind) {
        auto& from = other->queue[kind];
        keep->queue[kind].insert(keep->queue[kind].end(), from.begin(), from.end());
    }
    if (other->queued.load(std::memory_order_relaxed)) keep->queued.store(true, std::memory_order_release);
    forget_group_queue(*other);
    keep->contexts += other->contexts;
    keep->gone = false;
    other->contexts = 0;
    other->joined_owner = keep;
    other->joined_into.store(keep.get(), std::memory_order_release);
}

namespace detail {
thread_local gl_context_t* draw_context = nullptr;
thread_local const gl_group_t* draw_group = nullptr;
}  // namespace detail

checked_draw_t::checked_draw_t(gl_context_t* context) noexcept
    : previous_context(detail::draw_context), previous_group(detail::draw_group) {
    detail::draw_context = context;
    detail::draw_group = context != nullptr ? context->group.get() : nullptr;
}

checked_draw_t::~checked_draw_t() {
    detail::draw_context = previous_context;
    detail::draw_group = previous_group;
}

context_kept_t::context_kept_t() noexcept { ++kept_depth; }

context_kept_t::~context_kept_t() {
    if (--kept_depth == 0) kept_answer = false;
}

namespace {
// Whether `context` is one the window system reported current, not the record
// standing for every context where the engine cannot ask it.
bool reported(const gl_context_t* context) {
    return context != nullptr && context != unknown_platform_context().get();
}
}  // namespace

void require_current_context() {
    require_gl();
    gl_context_t* current = current_gl_context().get();
    // Where the window system reports none, GL answers: null without a current
    // context, through any GL dispatcher.
    if (!reported(current) && glGetString(GL_VERSION) == nullptr) throw_gl_not_loaded();
    // Names let go elsewhere wait for the engine's next work in their context.
    flush_gl_queue(current);
}

int max_vertex_attribs_here() {
    GLint limit = 16;
    if (!gl_loaded()) return limit;
    gl_context_t* current = current_gl_context().get();
    if (!reported(current)) current = nullptr;
    if (current != nullptr && current->max_vertex_attribs != 0) return current->max_vertex_attribs;
    glGetIntegerv(GL_MAX_VERTEX_ATTRIBS, &limit);
    if (current != nullptr) current->max_vertex_attribs = limit;
    return limit;
}

void require_own_context(const gl_group_t* owner, const char* what) {
    if (owner == nullptr) return;
    const gl_group_ref current = current_gl_group();
    if (!current || same_gl_group(owner, current.get())) return;
    throw std::runtime_error(std::string(what) +
                             " was created in another OpenGL context than the one current, whose objects it "
                             "cannot reach: make its own context (or one sharing objects with it) current first");
}

void gl_group_summary_t::add(const gl_group_ref& group) {
    if (members_mixed) return;
    if (!first) {
        first = group;
        return;
    }
    if (!same_gl_group(first.get(), group.get())) members_mixed = true;
}

bool gl_group_summary_t::all_in(const gl_group_t* current) const noexcept {
    if (members_mixed) return false;
    return !first || same_gl_group(first.get(), current);
}

}  // namespace TS
