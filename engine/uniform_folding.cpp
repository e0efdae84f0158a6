/*
 * Rewrites GLSL source line by line so that chosen uniforms become constants and others get
 * explicit locations. fold_source() tracks block comments and the #version line, asks
 * read_declaration() whether a line is a plain uniform declaration, and copies through whatever it
 * cannot read. Constants are built by constant() from stored 32-bit words, one glsl_element() per
 * element. Callers need to screen values with foldable_words() first, because the writers here do
 * not check for NaN or infinity.
 */
#include "engine/uniform_folding.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace TS {

namespace {

// The cast matters: std::isalnum is undefined for a negative char, which a non-ASCII byte can be.
bool identifier_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; }

void skip_spaces(const std::string& line, std::size_t& at) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
}

// Leaves `at` on the first character past the identifier, and returns an empty string without
// moving when there is none.
std::string identifier(const std::string& line, std::size_t& at) {
    const std::size_t start = at;
    while (at < line.size() && identifier_char(line[at])) ++at;
    return line.substr(start, at - start);
}

// One declaration read from a line: its type, name and declared array size
// (0 for a plain variable); false for anything else.
struct declaration_t {
    std::string type;
    std::string name;
    std::size_t array_size = 0;
};

// Takes the line by value because it cuts off the trailing comment. `uniform vec3 tint[4]; // x`
// reads as vec3, tint and 4. With a precision qualifier, `uniform highp float x;` reads highp as
// the type and float as the name, then finds x where `;` or `[` should be and is refused. On
// false, `declaration` may be partly filled.
bool read_declaration(std::string line, declaration_t& declaration) {
    if (line.find("/*") != std::string::npos || line.find("*/") != std::string::npos) return false;
    const std::size_t comment = line.find("//");
    if (comment != std::string::npos) line.erase(comment);
    std::size_t at = 0;
    skip_spaces(line, at);
    // identifier() takes the whole word, so `uniforms` does not match. A space or tab has to
    // follow, since the type is read next.
    if (identifier(line, at) != "uniform" || at >= line.size() || (line[at] != ' ' && line[at] != '\t'))
        return false;
    skip_spaces(line, at);
    declaration.type = identifier(line, at);
    if (declaration.type.empty()) return false;
    skip_spaces(line, at);
    declaration.name = identifier(line, at);
    if (declaration.name.empty() || std::isdigit(static_cast<unsigned char>(declaration.name[0])) != 0) return false;
    skip_spaces(line, at);
    declaration.array_size = 0;
    if (at < line.size() && line[at] == '[') {
        ++at;
        skip_spaces(line, at);
        const std::size_t digits = at;
        while (at < line.size() && std::isdigit(static_cast<unsigned char>(line[at])) != 0) ++at;
        // A size given by name, such as [N], has no digits and is refused. Six digits at most
        // keeps std::stoul well within range.
        if (at == digits || at - digits > 6) return false;
        declaration.array_size = static_cast<std::size_t>(std::stoul(line.substr(digits, at - digits)));
        if (declaration.array_size == 0) return false;
        skip_spaces(line, at);
        if (at >= line.size() || line[at] != ']') return false;
        ++at;
        skip_spaces(line, at);
    }
    if (at >= line.size() || line[at] != ';') return false;
    ++at;
    skip_spaces(line, at);
    // Anything after the semicolon, such as a second declaration, refuses the line, because
    // rewriting it would lose or alter the rest.
    return at == line.size();
}

// Matrix kinds are not counted, in line with the types folded_uniform_t lists.
bool float_call(uniform_call_t call) {
    return call == uniform_call_t::f1 || call == uniform_call_t::f2 || call == uniform_call_t::f3 ||
           call == uniform_call_t::f4;
}

// 1.0f prints as "1" and becomes "1.0", while 1e10f prints as "1e+10" and stays as it is. The
// value has to be finite, or the text is not a GLSL literal.
std::string glsl_float(std::uint32_t word) {
    float value = 0.0f;
    std::memcpy(&value, &word, sizeof value);
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", static_cast<double>(value));
    std::string written(text);
    // A GLSL float literal needs a point or an exponent.
    if (written.find_first_of(".e") == std::string::npos) written += ".0";
    return written;
}

// For `float w[3]` and the words of 1.0 and 2.0 this gives `const float w[3] =
// float[3](float(1.0), float(2.0), float(0.0));`. A plain variable reads its element without a
// length check, so the words must hold at least one whole element.
std::string constant(const folded_uniform_t& uniform, const declaration_t& declaration) {
    const std::size_t per_element = element_words(uniform.call);
    std::ostringstream text;
    text << "const " << declaration.type << ' ' << declaration.name;
    if (declaration.array_size == 0) {
        text << " = " << glsl_element(uniform, uniform.words.data()) << ';';
        return text.str();
    }
    text << '[' << declaration.array_size << "] = " << declaration.type << '[' << declaration.array_size << "](";
    const std::vector<std::uint32_t> zero(per_element, 0u);
    for (std::size_t element = 0; element < declaration.array_size; ++element) {
        const std::size_t first = element * per_element;
        // An element only partly covered by the words is written as zero too, so nothing is read
        // past their end.
        const std::uint32_t* words = first + per_element <= uniform.words.size() ? uniform.words.data() + first
                                                                                 : zero.data();
        text << (element ? ", " : "") << glsl_element(uniform, words);
    }
    text << ");";
    return text.str();
}

}  // namespace

// The words are raw bits, reinterpreted by kind: 0xFFFFFFFF is written as 4294967295u for a uint
// and as -1 for an int.
std::string glsl_element(const folded_uniform_t& uniform, const std::uint32_t* words) {
    std::ostringstream text;
    text << uniform.glsl_type << '(';
    for (std::size_t i = 0; i < element_words(uniform.call); ++i) {
        if (i) text << ", ";
        if (float_call(uniform.call))
            text << glsl_float(words[i]);
        else if (uniform.call == uniform_call_t::ui1)
            text << words[i] << 'u';
        else
            text << static_cast<std::int32_t>(words[i]);
    }
    text << ')';
    return text.str();
}

// Integer kinds pass whatever their bits, since those bits are never read as a float.
bool foldable_words(uniform_call_t call, const std::vector<std::uint32_t>& words) {
    if (!float_call(call)) return true;
    for (const std::uint32_t word : words) {
        float value = 0.0f;
        std::memcpy(&value, &word, sizeof value);
        if (!std::isfinite(value)) return false;
    }
    return true;
}

// Each output line ends in a newline, even when the source's last line had none.
std::string fold_source(const std::string& source, const std::vector<located_uniform_t>& located,
                        const std::vector<folded_uniform_t>& folded, std::set<std::string>& declared) {
    std::istringstream lines(source);
    std::ostringstream out;
    std::string line;
    bool after_version = false;
    bool in_comment = false;
    while (std::getline(lines, line)) {
        declaration_t declaration;
        std::size_t at = 0;
        skip_spaces(line, at);
        // Nothing inside a block comment is read as a declaration.
        const std::size_t opens = line.rfind("/*");
        const std::size_t closes = line.rfind("*/");
        // The state at the start of the line decides how it is treated, so a line that closes a
        // comment is still copied whole.
        const bool was_in_comment = in_comment;
        if (opens != std::string::npos && (closes == std::string::npos || closes < opens)) in_comment = true;
        else if (closes != std::string::npos) in_comment = false;
        if (was_in_comment) {
            out << line << '\n';
            continue;
        }
        // GLSL wants #extension ahead of any ordinary code, so it goes directly after #version. It
        // adds one line, which shifts the line numbers in compiler messages.
        if (!after_version && line.compare(at, 8, "#version") == 0) {
            out << line << "\n#extension GL_ARB_explicit_uniform_location : enable\n";
            after_version = true;
            continue;
        }
        if (after_version && read_declaration(line, declaration)) {
            bool rewritten = false;
            for (const folded_uniform_t& uniform : folded)
                if (uniform.name == declaration.name) {
                    out << constant(uniform, declaration) << '\n';
                    rewritten = true;
                    break;
                }
            // The constants were tried first, so a name in both lists is folded. Testing
            // `rewritten` also stops a repeated name from writing the line twice.
            for (const located_uniform_t& uniform : located)
                if (!rewritten && uniform.name == declaration.name) {
                    // The original line follows the qualifier unchanged, giving for instance
                    // `layout ( location = 3 ) uniform float w;`.
                    out << "layout ( location = " << uniform.location << " ) " << line << '\n';
                    rewritten = true;
                }
            if (rewritten) {
                declared.insert(declaration.name);
                continue;
            }
        }
        out << line << '\n';
    }
    // Declarations are rewritten only after #version, so `declared` is untouched when the result
    // is empty.
    return after_version ? out.str() : std::string();
}

}  // namespace TS
