#pragma once

#include <cstdlib>
#include <optional>
#include <string>

namespace quarzel::test
{

// Sets or clears an environment variable for one scope and restores what it was, also when an
// assertion ends the test early. A null or empty value clears it.
class ScopedEnvironment
{
  public:
    ScopedEnvironment(const char* name, const char* value) : m_name(name)
    {
        if (const char* old = std::getenv(name))
            m_old = old;
        Set(value ? value : "");
    }
    ScopedEnvironment(const char* name, const std::string& value) : ScopedEnvironment(name, value.c_str()) {}
    ~ScopedEnvironment() { Set(m_old.value_or("")); }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

  private:
    void Set(const std::string& value)
    {
#ifdef _WIN32
        _putenv_s(m_name, value.c_str());
#else
        if (value.empty())
            unsetenv(m_name);
        else
            setenv(m_name, value.c_str(), 1);
#endif
    }

    const char* m_name;
    std::optional<std::string> m_old;
};

} // namespace quarzel::test
