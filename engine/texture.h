#pragma once

#include <cstddef>

#include "engine/context.h"

namespace TS {

// One GL 2D texture, uploaded once from an image in memory. Held through shared
// handles and never copied or moved, so its GL name has exactly one owner; it
// is deleted (or queued for deletion in its share group) through
// release_gl_name when the last holder lets go.
class texture_t {
public:
    enum class item_t { u8, f32 };
    enum class filter_t { nearest, linear };
    enum class wrap_t { repeat, clamp, mirror };
    struct options_t {
        filter_t filter = filter_t::linear;
        wrap_t wrap = wrap_t::repeat;
        bool mipmaps = true;
        // Colour items stored in sRGB, read back linear by the sampler (u8 with 3 or 4 channels only).
        bool srgb = false;
    };

    // `height` rows of `width` texels of `channels` (1..4) items each, rows one
    // after the other with no padding, the first row the top of the image: it
    // lands at texture coordinate v = 1 and the last row at v = 0. One channel
    // samples as grey (r, r, r, 1), two as grey and alpha. Refuses
    // (std::invalid_argument, nothing created) sizes below 1 or past the
    // context's GL_MAX_TEXTURE_SIZE, a channel count outside 1..4, and srgb for
    // anything but u8 colour.
    texture_t(const void* pixels, int width, int height, int channels, item_t item, const options_t& options);
    ~texture_t();
    texture_t(const texture_t&) = delete;
    texture_t& operator=(const texture_t&) = delete;

    static void check(int width, int height, int channels, item_t item, const options_t& options);

    // Gives the same texture a new image of `width` × `height` texels, with
    // the channels, item type and options it was made with (rows as the
    // constructor takes them): every holder sees the new image. Refuses as
    // the constructor does, and from another share group with the "created
    // in another OpenGL context" error; nothing changes then.
    void replace(const void* pixels, int width, int height);

    // Binds it to texture unit `unit` (GL_TEXTURE0 + unit), leaving that unit active.
    // Refused with the "created in another OpenGL context" error from another share group.
    void bind(unsigned int unit) const;

    unsigned int id() const { return name; }
    int width() const { return texels_across; }
    int height() const { return texels_down; }
    int channels() const { return channel_count; }
    item_t item() const { return item_; }
    const gl_group_ref& gl_group() const { return owner; }

private:
    void upload(const void* pixels, int width, int height);

    unsigned int name = 0;
    int texels_across = 0;
    int texels_down = 0;
    int channel_count = 0;
    item_t item_;
    options_t options_;
    gl_group_ref owner;
};

}  // namespace TS
