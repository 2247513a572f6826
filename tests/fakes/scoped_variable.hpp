#pragma once
// ScopedVariable: sets (or removes) an environment variable of the test process for one scope
// and puts its old value back at the end. Not thread-safe: for tests that start no thread
// reading the environment meanwhile. Portable: the Windows tests use it under Wine too.

#include <cstdlib>
#include <optional>
#include <string>

namespace vantorel::testing {

class ScopedVariable {
  public:
    // `value` null removes the variable.
    ScopedVariable(const char* name, const char* value) : m_name(name) {
        if (const char* old = std::getenv(name)) m_old = old;
        set(name, value);
    }
    ~ScopedVariable() { set(m_name.c_str(), m_old ? m_old->c_str() : nullptr); }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

  private:
    static void set(const char* name, const char* value) {
#ifdef _WIN32
        // Sets the C library's copy (getenv) and the process's own (GetEnvironmentVariable,
        // which libcurl reads on Windows); an empty value removes the variable.
        _putenv_s(name, value != nullptr ? value : "");
#else
        if (value != nullptr) {
            ::setenv(name, value, 1);
        } else {
            ::unsetenv(name);
        }
#endif
    }

    std::string m_name;
    std::optional<std::string> m_old;
};

}  // namespace vantorel::testing
