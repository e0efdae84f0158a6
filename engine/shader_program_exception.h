#pragma once

#include <exception>
#include <string>

namespace TS {

// The engine's error for GL and shader failures (a missing context, a failed
// compile or link, a wrong uniform type), carrying a fixed English text; Python
// sees it as RuntimeError. Arguments the engine refuses raise
// std::invalid_argument, and work in another context std::runtime_error.
struct shader_program_exception_t : public std::exception {
    explicit shader_program_exception_t(const std::string& message);
    const char* what() const noexcept override;

private:
    std::string message;
};

}  // namespace TS
