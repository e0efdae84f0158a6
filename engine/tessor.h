#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/fwd.h"

namespace TS {

// The root of the drawing tree; stands for the host's render window.
class tessor_t {
public:
    // Loads the GL entry points for the current context. Throws
    // shader_program_exception_t when no usable context is current.
    tessor_t();

    void resize(unsigned int width, unsigned int height);
    void redraw();
    void add_frame(const std::shared_ptr<frame_t>& frame);
    const std::vector<std::shared_ptr<frame_t>>& get_frames() const { return frames; }

    // The build's version text ("No version defined" unless the build sets one).
    static const std::string& version();

private:
    std::vector<std::shared_ptr<frame_t>> frames;
};

}  // namespace TS
