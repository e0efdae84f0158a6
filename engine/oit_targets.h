#pragma once
// The textures weighted blended transparency draws into: an accumulation target
// (RGBA16F: the sums of colour × alpha and of alpha) and a revealage target
// (R16F: the product of 1 − alpha), and, where the picture's own depth buffer
// cannot be attached, a depth texture of the same format to copy it into.
//
// Textures are shared in a share group, so one set serves every context of the
// group it was made in; it is made again, the old names released through
// release_gl_name, when the size, the sample count, the depth format or the
// group changes. Framebuffers and vertex arrays are never shared: the pass makes
// those for each draw.

#include "engine/context.h"

namespace TS {

class oit_targets_t {
public:
    oit_targets_t() = default;
    ~oit_targets_t();
    oit_targets_t(const oit_targets_t&) = delete;
    oit_targets_t& operator=(const oit_targets_t&) = delete;

    // Makes the targets (and the depth copy when `depth_format` is not 0) fit a
    // picture of `width` × `height` pixels with `samples` samples (0: none) in
    // `group`, binding textures on the active unit to make them (the caller puts
    // the host's bindings back).
    void fit(const gl_group_ref& group, int width, int height, int samples, unsigned int depth_format);

    unsigned int accumulation() const { return names[0]; }
    unsigned int revealage() const { return names[1]; }
    unsigned int depth() const { return names[2]; }
    // GL_TEXTURE_2D, or GL_TEXTURE_2D_MULTISAMPLE with samples.
    unsigned int target() const;

private:
    void release() noexcept;
    unsigned int make(unsigned int format) const;

    unsigned int names[3] = {0, 0, 0};
    gl_group_ref group_;
    int width_ = 0, height_ = 0, samples_ = 0;
    unsigned int depth_format_ = 0;
};

}  // namespace TS
