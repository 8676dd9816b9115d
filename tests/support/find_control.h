#pragma once

#include <QObject>

#include <stdexcept>
#include <string>

namespace quarzel::test
{

// A control of a window by its object name; throws (failing the test) when there is none of that
// kind, so a renamed control shows up as a clear failure instead of a null pointer.
template <typename T> T* Ctl(const QObject& window, const char* name)
{
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        throw std::runtime_error(std::string("no control ") + name);
    return found;
}

} // namespace quarzel::test
