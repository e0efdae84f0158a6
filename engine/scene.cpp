#include "engine/scene.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>
#include <typeinfo>
#include <unordered_map>

#include <glad/gl.h>
#include <glm/geometric.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/mat4x4.hpp>

#include "engine/buffer.h"
#include "engine/camera.h"
#include "engine/draw_entry.h"
#include "engine/gl_state.h"
#include "engine/object.h"
#include "engine/shader_prog.h"
#include "engine/transparency_pass.h"
#include "engine/uniform_variable.h"

namespace TS {

namespace {

// Once the scene is gone it does nothing; while it lives it uses whatever camera
// the scene holds at that moment.
struct camera_step_callback {
    std::weak_ptr<scene_t> scene;

    void operator()(const std::shared_ptr<shader_prog_t>& shader_prog) const {
        const std::shared_ptr<scene_t> alive = scene.lock();
        if (alive && shader_prog) upload_camera_mvp(alive->current_camera(), *shader_prog, object_t::drawing());
    }
};

void add_groups(gl_group_summary_t& summary, const object_t& object) {
    summary.add(object.get_buffer()->gl_group());
    summary.add(object.get_shader_prog()->gl_group());
}

}  // namespace

uniforms_callback_t scene_t::camera_callback(const std::weak_ptr<scene_t>& scene) {
    return camera_step_callback{scene};
}

scene_t::scene_t()
    : objects(),
      records(),
      camera(std::make_shared<camera_t>(glm::vec3(0.0f, 0.0f, -1.0f), glm::vec3(0.0f, 0.0f, 1.0f),
                                        glm::vec3(0.0f, 1.0f, 0.0f))) {}

scene_t::~scene_t() = default;

void scene_t::add_object(const std::shared_ptr<object_t>& object) {
    objects.push_back(object);
    records.emplace_back();
    ++list_revision;
    add_groups(object_groups, *object);
    // A step already set (a callback, or another scene's camera) is never replaced.
    if (object->uniforms_step() == object_t::uniforms_step_t::none) object->use_scene_camera(weak_from_this());
}

std::size_t scene_t::remove_object(const object_t& object) {
    const auto taken =
        cursors.remove_all(objects, &object, [this](std::size_t i) { records.erase(records.begin() + static_cast<std::ptrdiff_t>(i)); });
    if (taken.empty()) throw std::invalid_argument("remove_object(): the object is not in the scene");
    ++list_revision;
    object_groups = gl_group_summary_t();
    for (const auto& kept : objects) add_groups(object_groups, *kept);
    taken.front()->leave_scene_camera(this);
    return taken.size();
}

void scene_t::draw() {
    const checked_draw_t checked(enter_draw(*this));
    gl_state_t& gl = begin_draw();
    draw_with(gl);
    gl.unbind_all();
}

void scene_t::draw_with(gl_state_t& gl) {
    if (needs_sorting()) {
        draw_sorted(gl);
        return;
    }
    gl_context_stamp_t stamp = stamp_of(detail::draw_context);
    // By index: a callback may add objects to this scene while it draws, and the
    // lists may then move. Those added during the draw are drawn in it too.
    // A callback may also take objects out: the cursor then moves with them.
    for (list_cursors_t::cursor_t cursor(cursors); cursor.at < objects.size(); ++cursor.at)
        draw_object(cursor.at, gl, stamp);
}

void scene_t::draw_object(std::size_t i, gl_state_t& gl, gl_context_stamp_t& stamp) {
    object_t& object = *objects[i];
    if (!records[i].current(object, stamp)) records[i].copy(object, this, gl);
    if (!records[i].runs_callback()) {
        records[i].draw(object, this, gl);
        return;
    }
    // The callback may take the object out of every list that holds it.
    const std::shared_ptr<object_t> keep = objects[i];
    records[i].draw(object, this, gl);
    stamp = stamp_of(detail::draw_context);
}

bool scene_t::needs_sorting() {
    const std::uint64_t epoch = object_t::order_epoch();
    if (epoch != sorting_epoch || list_revision != sorting_list_revision) {
        sorting = std::any_of(objects.begin(), objects.end(), [](const std::shared_ptr<object_t>& object) {
            return object->blending() != blending_t::opaque || object->render_order() != 0;
        });
        sorting_epoch = epoch;
        sorting_list_revision = list_revision;
    }
    return sorting;
}

void scene_t::draw_sorted(gl_state_t& gl) {
    gl_context_stamp_t stamp = stamp_of(detail::draw_context);
    // A draw of this scene from a callback of this draw sorts a list of its own.
    std::vector<sorted_entry_t> entries;
    entries.swap(sorted_spare);
    entries.clear();
    const glm::vec3 eye = camera->pos();
    for (std::size_t i = 0; i < objects.size(); ++i) {
        object_t& object = *objects[i];
        if (!records[i].current(object, stamp)) records[i].copy(object, this, gl);
        const draw_record_t& record = records[i];
        const glm::vec3 away = record.centre() - eye;
        entries.push_back({record.render_order(), record.blended(), record.additive(),
                           record.blended() ? glm::dot(away, away) : 0.0f, static_cast<std::uint32_t>(i), &object});
    }
    std::sort(entries.begin(), entries.end(), [](const sorted_entry_t& a, const sorted_entry_t& b) {
        if (a.render_order != b.render_order) return a.render_order < b.render_order;
        if (a.blended != b.blended) return b.blended;
        if (a.blended && a.distance != b.distance) return a.distance > b.distance;
        return a.index < b.index;
    });
    const std::uint64_t outer_revision = sorted_list_revision;
    sorted_list_revision = list_revision;
    const sorted_entry_t* const end = entries.data() + entries.size();
    for (const sorted_entry_t* entry = entries.data(); entry != end;) {
        if (!entry->blended) {
            draw_entry(*entry++, gl, stamp);
            continue;
        }
        const sorted_entry_t* run_end = entry;
        while (run_end != end && run_end->blended && run_end->render_order == entry->render_order) ++run_end;
        draw_blended(gl, entry, run_end, stamp);
        entry = run_end;
    }
    sorted_list_revision = outer_revision;
    if (entries.capacity() > sorted_spare.capacity()) sorted_spare.swap(entries);
}

void scene_t::draw_blended(gl_state_t& gl, const sorted_entry_t* first, const sorted_entry_t* last,
                           gl_context_stamp_t& stamp) {
    const bool weighted = transparency_method == transparency_t::weighted &&
                          std::any_of(first, last, [](const sorted_entry_t& entry) { return !entry.additive; });
    if (weighted) {
        if (!weighted_pass) weighted_pass = std::make_unique<transparency_pass_t>();
        // The pass sets the blending of its targets itself; the objects' own
        // "blend" is held back while it draws, and is the state it gives back.
        gl.blend(blending_t::blend);
        struct held_t {
            gl_state_t& gl;
            ~held_t() { gl.hold_blending(false); }
        } held{gl};
        gl.hold_blending(true);
        // The screen box of the layer, where every object's box is known: the
        // pass then clears, copies and composes only there.
        glm::vec4 box(std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity());
        bool boxed = list_revision == sorted_list_revision;
        for (const sorted_entry_t* entry = first; boxed && entry != last; ++entry) {
            if (entry->additive) continue;
            const draw_record_t& record = records[entry->index];
            boxed = record.current(*entry->object, stamp) && record.widen_box(*entry->object, this, box);
        }
        weighted_pass->draw(gl, boxed ? &box : nullptr, [&] {
            for (const sorted_entry_t* entry = first; entry != last; ++entry)
                if (!entry->additive) draw_entry(*entry, gl, stamp);
        });
    }
    // Added light has no order either: after the weighted layer, as sorted.
    for (; first != last; ++first)
        if (!weighted || first->additive) draw_entry(*first, gl, stamp);
}

void scene_t::draw_entry(const sorted_entry_t& entry, gl_state_t& gl, gl_context_stamp_t& stamp) {
    if (list_revision == sorted_list_revision) {
        draw_object(entry.index, gl, stamp);
        return;
    }
    // A callback changed the list: the object is drawn where it is now, if it is still listed.
    if (places_revision != list_revision) {
        places.clear();
        for (std::size_t i = objects.size(); i-- > 0;) places[objects[i].get()] = i;
        places_revision = list_revision;
    }
    const auto found = places.find(entry.object);
    if (found != places.end()) draw_object(found->second, gl, stamp);
}

void scene_t::set_model_matrices(const glm::mat4* matrices, std::size_t count) {
    // A literal, not a std::string: a scene moved every picture calls this once per
    // picture, and the texts are built only when thrown.
    const char* const what = "set_model_matrices()";
    if (count != objects.size())
        throw std::invalid_argument(std::string(what) + ": the scene holds " + std::to_string(objects.size()) +
                                    (objects.size() == 1 ? " object" : " objects") + ", got " +
                                    std::to_string(count) + (count == 1 ? " matrix" : " matrices"));
    for (const auto& repeat : repeated_objects())
        if (std::memcmp(&matrices[repeat.first], &matrices[repeat.second], sizeof(glm::mat4)) != 0)
            throw std::invalid_argument(std::string(what) + ": rows " + std::to_string(repeat.first) + " and " +
                                        std::to_string(repeat.second) +
                                        " belong to one object (added to the scene twice) and differ");
    for (std::size_t i = 0; i < objects.size(); ++i) objects[i]->set_model_matrix(matrices[i]);
}

const std::vector<std::pair<std::size_t, std::size_t>>& scene_t::repeated_objects() const {
    if (repeats_counted != list_revision) {
        repeats.clear();
        std::unordered_map<const object_t*, std::size_t> first_place;
        first_place.reserve(objects.size());
        for (std::size_t i = 0; i < objects.size(); ++i) {
            const auto placed = first_place.emplace(objects[i].get(), i);
            if (!placed.second) repeats.emplace_back(placed.first->second, i);
        }
        repeats_counted = list_revision;
    }
    return repeats;
}

std::shared_ptr<camera_t> scene_t::get_camera() const { return camera; }

void scene_t::set_camera(const std::shared_ptr<camera_t>& new_camera) { camera = new_camera; }

}  // namespace TS
