#pragma once

#include <stdexcept>
#include <string>

namespace quarzel
{

// The program's general exception: carries a user-facing (German, UTF-8) message.
class Exception : public std::runtime_error
{
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

} // namespace quarzel
