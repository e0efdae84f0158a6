/*
 * Decides from a vertex shader's text alone whether its position is the plain matrix product of
 * one attribute. The source is first cut into tokens, so that spacing and comments no longer
 * matter. The token list is then searched for the one write of the position, that statement is
 * matched against a fixed pattern, and two more scans check how the matrix and the attribute are
 * declared and used. Each step can only refuse, so a source passes when none of them objects.
 */
#include "engine/vertex_placement.h"

#include <cctype>
#include <cstddef>
#include <cstdlib>
#include <vector>

namespace TS {

namespace {

// GLSL tokens with comments left out: identifiers and numbers whole, every other
// character alone, and each preprocessor line as one token starting with '#'.
std::vector<std::string> tokens_of(const std::string& source) {
    std::vector<std::string> tokens;
    const std::size_t size = source.size();
    // Leading blanks and comments leave this true and only a stored token clears it, so an
    // indented directive is still seen as one.
    bool line_start = true;
    for (std::size_t i = 0; i < size;) {
        const char c = source[i];
        if (c == '/' && i + 1 < size && source[i + 1] == '/') {
            while (i < size && source[i] != '\n') ++i;
            continue;
        }
        if (c == '/' && i + 1 < size && source[i + 1] == '*') {
            const std::size_t end = source.find("*/", i + 2);
            // An unterminated comment swallows the rest of the source.
            i = end == std::string::npos ? size : end + 2;
            continue;
        }
        if (c == '#' && line_start) {
            // Up to the line's end, continued lines included.
            std::size_t end = i;
            while (end < size && (source[end] != '\n' || source[end - 1] == '\\')) ++end;
            tokens.push_back(source.substr(i, end - i));
            // The newline is left in place, so the next pass sets line_start again.
            i = end;
        } else if (std::isspace(static_cast<unsigned char>(c))) {
            if (c == '\n') line_start = true;
            ++i;
            continue;
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
                   (c == '.' && i + 1 < size && std::isdigit(static_cast<unsigned char>(source[i + 1])))) {
            // A '.' belongs to a number only: `gl_Position.x` is three tokens.
            const bool number = std::isdigit(static_cast<unsigned char>(c)) || c == '.';
            std::size_t end = i;
            // "1.0" and "1." stay whole, while "1.0e-5" is cut at the minus sign into three
            // tokens.
            while (end < size && (std::isalnum(static_cast<unsigned char>(source[end])) || source[end] == '_' ||
                                  (number && source[end] == '.')))
                ++end;
            tokens.push_back(source.substr(i, end - i));
            i = end;
        } else {
            tokens.emplace_back(1, c);
            ++i;
        }
        line_start = false;
    }
    return tokens;
}

// Suffix letters are peeled off the end, and the rest must parse to its last character and equal
// 1: "1", "1." and "1.0f" pass, "1u" does not, as the parse stops before the u.
bool is_one(const std::string& token) {
    if (token.empty() || !(std::isdigit(static_cast<unsigned char>(token[0])) || token[0] == '.')) return false;
    std::string number = token;
    while (!number.empty() && (number.back() == 'f' || number.back() == 'F' || number.back() == 'l' ||
                               number.back() == 'L'))
        number.pop_back();
    char* end = nullptr;
    const double value = std::strtod(number.c_str(), &end);
    return end == number.c_str() + number.size() && value == 1.0;
}

// Where a use (not a declaration) of a variable may follow.
bool use_follows(const std::string& token) {
    // The comma is left out on purpose of the check: in "vec3 a, pos;" the second name is a new
    // variable that would hide the attribute.
    static const char* const operators[] = {"(", "=", "*", "+", "-", "/", "[", "?", ":", "return"};
    for (const char* op : operators)
        if (token == op) return true;
    return false;
}

// Whether every occurrence of `name` is a use, but for one global declaration
// `qualifier type name;` (after layout qualifiers).
bool declared_once_and_used(const std::vector<std::string>& tokens, const char* name, const char* qualifier,
                            const char* type) {
    int declarations = 0;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if (tokens[i] != name) continue;
        // "layout(location = 0) in vec3 pos;" counts, since only the two tokens before the name
        // matter; "in vec3 pos[2];" does not, and then fails below because a type name precedes
        // it.
        if (i >= 2 && tokens[i - 1] == type && tokens[i - 2] == qualifier && i + 1 < tokens.size() &&
            tokens[i + 1] == ";") {
            ++declarations;
            continue;
        }
        if (i == 0 || !use_follows(tokens[i - 1])) return false;
    }
    // A name never declared this way leaves 0 and a repeated declaration gives 2; both fail.
    return declarations == 1;
}

}  // namespace

bool places_by_mvp(const std::string& source) {
    const std::vector<std::string> tokens = tokens_of(source);
    // The token count stands for "not found yet", as no index can equal it.
    std::size_t written = tokens.size();
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        const std::string& token = tokens[i];
        if (token[0] == '#') {
            const std::size_t word = token.find_first_not_of(" \t", 1);
            // A bare '#', or one in mid-line, which is a token of its own, has no word after it.
            if (word == std::string::npos) return false;
            if (token.compare(word, 7, "version") != 0 && token.compare(word, 9, "extension") != 0) return false;
        } else if (token == "gl_Position") {
            // A second mention refuses the source even if it only reads the value.
            if (written != tokens.size()) return false;
            written = i;
        }
    }
    // The empty string holds the place of the 1, whose spelling is_one judges.
    static const char* const statement[] = {"gl_Position", "=", "mvp", "*", "vec4", "(", "pos", ",", "", ")", ";"};
    const std::size_t length = sizeof(statement) / sizeof(statement[0]);
    // Rules out a missing statement and one cut short by the end, and keeps both the index before
    // it and those of the match in range.
    if (written == tokens.size() || written == 0 || written + length > tokens.size()) return false;
    const std::string& before = tokens[written - 1];
    // After an unbraced "if (x)" or "else" the token before would be ")" or "else", so such a
    // conditional write is refused.
    if (before != ";" && before != "{" && before != "}") return false;
    for (std::size_t k = 0; k < length; ++k) {
        const std::string& token = tokens[written + k];
        if (statement[k][0] == '\0' ? !is_one(token) : token != statement[k]) return false;
    }
    return declared_once_and_used(tokens, "mvp", "uniform", "mat4") &&
           declared_once_and_used(tokens, "pos", "in", "vec3");
}


}  // namespace TS
