/*
 * Holds its own copy of the text, so what() stays valid with it.
 */
#include "engine/shader_program_exception.h"

namespace TS {

shader_program_exception_t::shader_program_exception_t(const std::string& message) : message(message) {}

const char* shader_program_exception_t::what() const noexcept { return message.c_str(); }

}  // namespace TS
