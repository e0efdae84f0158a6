/*
 * Puts an image from memory into a GL 2D texture and keeps it ready for drawing. The constructor
 * and replace both run check first, then require a fitting context, and then hand the pixels to
 * upload, which does the GL work and records the new size last. The small functions at the top
 * turn the channel count, item type and options into GL enums and rely on check having limited
 * those values. upload puts back the texture binding and unpack alignment it changes, while bind
 * leaves its texture bound.
 */
#include "engine/texture.h"

#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <glad/gl.h>

#include "engine/gl_loader.h"

namespace TS {

namespace {

GLenum data_format(int channels) {
    switch (channels) {
        case 1: return GL_RED;
        case 2: return GL_RG;
        case 3: return GL_RGB;
        default: return GL_RGBA;
    }
}

// `channels` indexes the tables as channels - 1, so it must be 1 to 4, which check has ensured.
// With srgb the choice is only between 3 and 4, as check refuses fewer.
GLint internal_format(int channels, texture_t::item_t item, bool srgb) {
    if (item == texture_t::item_t::f32) {
        const GLint formats[] = {GL_R32F, GL_RG32F, GL_RGB32F, GL_RGBA32F};
        return formats[channels - 1];
    }
    if (srgb) return channels == 3 ? GL_SRGB8 : GL_SRGB8_ALPHA8;
    const GLint formats[] = {GL_R8, GL_RG8, GL_RGB8, GL_RGBA8};
    return formats[channels - 1];
}

GLint gl_wrap(texture_t::wrap_t wrap) {
    switch (wrap) {
        case texture_t::wrap_t::clamp: return GL_CLAMP_TO_EDGE;
        case texture_t::wrap_t::mirror: return GL_MIRRORED_REPEAT;
        default: return GL_REPEAT;
    }
}

GLint min_filter(const texture_t::options_t& options) {
    const bool linear = options.filter == texture_t::filter_t::linear;
    // Without mipmaps only level 0 exists, and a filter that reads further levels would make the
    // texture incomplete.
    if (!options.mipmaps) return linear ? GL_LINEAR : GL_NEAREST;
    return linear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
}

}  // namespace

void texture_t::check(int width, int height, int channels, item_t item, const options_t& options) {
    // The limit used while no GL functions are loaded, so that arguments can be checked without a
    // context.
    GLint max_size = 2048;
    if (gl_loaded()) glGetIntegerv(GL_MAX_TEXTURE_SIZE, &max_size);
    if (width < 1 || height < 1 || width > max_size || height > max_size)
        throw std::invalid_argument("Texture(): the image must be 1 to " + std::to_string(max_size) +
                                    " texels high and wide, got " + std::to_string(height) + " by " +
                                    std::to_string(width));
    if (channels < 1 || channels > 4)
        throw std::invalid_argument("Texture(): an image has 1 to 4 channels, got " + std::to_string(channels));
    if (options.srgb && (item != item_t::u8 || channels < 3))
        throw std::invalid_argument("Texture(): srgb needs uint8 colour (3 or 4 channels), got " +
                                    std::to_string(channels) + (item == item_t::u8 ? " uint8" : " float32") +
                                    " channel(s)");
}

texture_t::texture_t(const void* pixels, int width, int height, int channels, item_t item, const options_t& options)
    : channel_count(channels), item_(item), options_(options) {
    check(width, height, channels, item, options);
    require_current_context();
    // Remembered so that bind and replace can refuse a context that does not share this name.
    owner = current_gl_group();
    glGenTextures(1, &name);
    upload(pixels, width, height);
}

void texture_t::replace(const void* pixels, int width, int height) {
    check(width, height, channel_count, item_, options_);
    require_own_context(owner.get(), "Texture");
    require_gl();
    upload(pixels, width, height);
}

void texture_t::upload(const void* pixels, int width, int height) {
    // GL takes the first row given as v = 0, the bottom: give the rows last first.
    const std::size_t item_size = item_ == item_t::u8 ? 1 : 4;
    const std::size_t row_bytes =
        static_cast<std::size_t>(width) * static_cast<std::size_t>(channel_count) * item_size;
    std::vector<unsigned char> flipped(row_bytes * static_cast<std::size_t>(height));
    const auto* source = static_cast<const unsigned char*>(pixels);
    // With 3 rows, source row 0 goes to row 2 of the copy, row 1 stays and row 2 goes to row 0.
    for (int row = 0; row < height; ++row)
        std::memcpy(&flipped[static_cast<std::size_t>(height - 1 - row) * row_bytes],
                    source + static_cast<std::size_t>(row) * row_bytes, row_bytes);

    GLint previous_alignment = 4;
    GLint previous_texture = 0;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &previous_alignment);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &previous_texture);
    glBindTexture(GL_TEXTURE_2D, name);
    // The rows are tightly packed: 3 RGB texels of u8 take 9 bytes, and with an alignment of 4 GL
    // would step 12 bytes to the next row, skewing the image and reading past the buffer.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internal_format(channel_count, item_, options_.srgb), width, height, 0,
                 data_format(channel_count), item_ == item_t::u8 ? GL_UNSIGNED_BYTE : GL_FLOAT, flipped.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, previous_alignment);
    if (channel_count <= 2) {
        // Grey, and grey with alpha, sample as colours.
        const GLint grey[] = {GL_RED, GL_RED, GL_RED, channel_count == 1 ? GL_ONE : GL_GREEN};
        glTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_RGBA, grey);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, gl_wrap(options_.wrap));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, gl_wrap(options_.wrap));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, min_filter(options_));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER,
                    options_.filter == filter_t::linear ? GL_LINEAR : GL_NEAREST);
    // Built from level 0, so it must follow glTexImage2D, also for replace, where the smaller
    // levels would otherwise keep the old image.
    if (options_.mipmaps) glGenerateMipmap(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(previous_texture));
    texels_across = width;
    texels_down = height;
}

texture_t::~texture_t() { release_gl_name(owner, gl_name_kind_t::texture, name); }

void texture_t::bind(unsigned int unit) const {
    require_own_context(owner.get(), "Texture");
    require_gl();
    glActiveTexture(GL_TEXTURE0 + unit);
    glBindTexture(GL_TEXTURE_2D, name);
}

}  // namespace TS
