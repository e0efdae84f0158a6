#pragma once

#include <exception>
#include <string>

namespace TS {

// The engine's one exception type: every engine error carries a fixed English text.
struct shader_program_exception_t : public std::exception {
    explicit shader_program_exception_t(const std::string& message);
    const char* what() const noexcept override;

private:
    std::string message;
};

}  // namespace TS
