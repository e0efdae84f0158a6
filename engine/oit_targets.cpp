/*
 * Keeps one set of textures until fit() is asked for a picture that differs, then releases the set
 * and builds a new one from the stored size, samples and formats.
 */
#include "engine/oit_targets.h"

#include <glad/gl.h>

namespace TS {

oit_targets_t::~oit_targets_t() { release(); }

void oit_targets_t::release() noexcept {
    for (unsigned int& name : names) {
        if (name != 0) release_gl_name(group_, gl_name_kind_t::texture, name);
        // Zeroed names make a second release do nothing and make the next fit() rebuild.
        name = 0;
    }
    group_.reset();
    width_ = height_ = samples_ = 0;
    depth_format_ = 0;
}

unsigned int oit_targets_t::target() const { return samples_ > 0 ? GL_TEXTURE_2D_MULTISAMPLE : GL_TEXTURE_2D; }

unsigned int oit_targets_t::make(unsigned int format) const {
    GLuint name = 0;
    glGenTextures(1, &name);
    const GLenum kind = target();
    glBindTexture(kind, name);
    if (samples_ > 0) {
        // Fixed sample locations, as a renderbuffer has: the picture's own depth
        // renderbuffer is attached beside these.
        glTexStorage2DMultisample(kind, samples_, format, width_, height_, GL_TRUE);
    } else {
        glTexStorage2D(kind, 1, format, width_, height_);
        glTexParameteri(kind, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
        glTexParameteri(kind, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    }
    glBindTexture(kind, 0);
    return name;
}

void oit_targets_t::fit(const gl_group_ref& group, int width, int height, int samples, unsigned int depth_format) {
    if (names[0] != 0 && same_gl_group(group_.get(), group.get()) && width == width_ && height == height_ &&
        samples == samples_ && depth_format == depth_format_)
        return;
    release();
    group_ = group;
    // make() and target() read these members, so they must be set before the first make().
    width_ = width;
    height_ = height;
    samples_ = samples;
    depth_format_ = depth_format;
    names[0] = make(GL_RGBA16F);
    names[1] = make(GL_R16F);
    // Without a depth format the third name stays 0 from release(), so depth() returns 0.
    if (depth_format != 0) names[2] = make(depth_format);
}

}  // namespace TS
