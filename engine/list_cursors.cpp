/*
 * Cursors form a stack linked from the innermost outwards, so they must be destroyed in reverse
 * order of creation; a removal adjusts the whole chain.
 */
#include "engine/list_cursors.h"

namespace TS {

list_cursors_t::cursor_t::cursor_t(list_cursors_t& list) noexcept : list(list), outer(list.innermost) {
    list.innermost = this;
}

list_cursors_t::cursor_t::~cursor_t() { list.innermost = outer; }

void list_cursors_t::removed(std::size_t position) noexcept {
    for (cursor_t* cursor = innermost; cursor != nullptr; cursor = cursor->outer)
        if (position <= cursor->at) --cursor->at;
}

}  // namespace TS
