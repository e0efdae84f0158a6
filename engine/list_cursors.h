#pragma once
// Where the draws walking one list (an engine's frames, a frame's scenes, a
// scene's objects) are in it. The draws walk by index, so that a uniforms
// callback may change the list while it is walked; a removal moves every
// cursor at or past the removed place back by one, so the walk goes on with
// the entry that followed the one being drawn: entries already drawn stay in
// the picture being drawn, entries removed before their turn are not drawn in
// it. A draw of the list from inside a callback of its own draw has a cursor
// of its own.

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace TS {

class list_cursors_t {
public:
    list_cursors_t() = default;
    // A copy of a list is walked by no draw.
    list_cursors_t(const list_cursors_t&) = delete;
    list_cursors_t& operator=(const list_cursors_t&) = delete;

    class cursor_t {
    public:
        // The walk starts at entry 0.
        explicit cursor_t(list_cursors_t& list) noexcept;
        ~cursor_t();
        cursor_t(const cursor_t&) = delete;
        cursor_t& operator=(const cursor_t&) = delete;

        // The entry being drawn; after a removal of it (or of one before it)
        // one less, so that the walk's next step reaches the entry after it.
        // Below 0 it wraps, and the next step brings it back to 0.
        std::size_t at = 0;

    private:
        friend class list_cursors_t;
        list_cursors_t& list;
        cursor_t* outer;
    };

    // The entry at `position` was taken out of the list.
    void removed(std::size_t position) noexcept;

    // Takes every entry that is `target` out of `list`, the others keeping their
    // order, and calls also_remove(position) for each, for a list kept in step.
    // Returns the handles taken out: the caller lets go of them once its lists
    // are consistent (a release may run any code, even a draw of the list).
    template <typename T, typename AlsoRemove>
    std::vector<std::shared_ptr<T>> remove_all(std::vector<std::shared_ptr<T>>& list, const T* target,
                                               AlsoRemove&& also_remove) {
        std::vector<std::shared_ptr<T>> taken;
        for (std::size_t i = 0; i < list.size();) {
            if (list[i].get() != target) {
                ++i;
                continue;
            }
            taken.push_back(std::move(list[i]));
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
            also_remove(i);
            removed(i);
        }
        return taken;
    }

private:
    cursor_t* innermost = nullptr;
};

}  // namespace TS
