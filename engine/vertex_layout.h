#pragma once
// Where each vertex attribute lives: the locations that the engine's buffers,
// its default program and the companion package's programs agree on, and the
// attributes of a buffer's interleaved float records. Everything that names a
// location or a record's layout takes it from here.

#include <cstddef>

// The buffer's own locations as preprocessor numbers too, for GLSL text made
// at compile time (the default program's sources); TS::attribute_location
// holds the same numbers.
#define TESSOR_LOCATION_POSITION 0
#define TESSOR_LOCATION_COLOR 3
#define TESSOR_LOCATION_VECTOR 6
// `x` (a macro above) as the text of its number.
#define TESSOR_LOCATION_TEXT(x) TESSOR_LOCATION_TEXT_OF(x)
#define TESSOR_LOCATION_TEXT_OF(x) #x

namespace TS {

namespace attribute_location {
constexpr int position = TESSOR_LOCATION_POSITION;  // vec3
constexpr int texcoord = 1;                         // vec2
constexpr int rgba_color = 2;                       // vec4
constexpr int color = TESSOR_LOCATION_COLOR;        // vec3, a buffer's colour
constexpr int tangent = 4;                          // vec4, for normal maps
constexpr int scalar = 5;                           // float, for colour maps
constexpr int vector = TESSOR_LOCATION_VECTOR;      // vec3, a buffer's vectors (normals)
constexpr int normals = 7;                          // vec3, an array of normals of its own
// A primitive's own attributes start here.
constexpr int first_own = 8;
}  // namespace attribute_location

// One float attribute of a buffer's records: where it is read from, how many
// floats, and its byte offset in a record.
struct vertex_attrib_t {
    int location;
    int components;
    int offset;
};

struct record_attribute_t {
    vertex_attrib_t attrib;
    const char* name;
};

// A buffer's record, attribute by attribute in the order their floats come: a
// record of n floats holds the first n / 3 of them (buffer_t::layout_t).
constexpr record_attribute_t record_attributes[] = {
    {{attribute_location::position, 3, 0}, "position"},
    {{attribute_location::color, 3, 12}, "colour"},
    {{attribute_location::vector, 3, 24}, "vectors"},
};
constexpr std::size_t record_attribute_count = sizeof record_attributes / sizeof record_attributes[0];

// How many of record_attributes a record of `floats` floats holds.
constexpr std::size_t record_attributes_in(std::size_t floats) { return floats / 3; }

constexpr bool is_record_location(int location) {
    for (const record_attribute_t& attribute : record_attributes)
        if (attribute.attrib.location == location) return true;
    return false;
}

}  // namespace TS
