// Sets or clears environment variables for a scope and restores them after.
#pragma once

#include <cstdlib>
#include <map>
#include <string>

namespace sdk_test {

class ScopedEnv {
 public:
  ScopedEnv() = default;
  // A copy would restore the same variables a second time.
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;
  ~ScopedEnv() {
    for (const auto& saved : m_saved) {
      if (saved.second.first) ::setenv(saved.first.c_str(), saved.second.second.c_str(), 1);
      else ::unsetenv(saved.first.c_str());
    }
  }
  void Set(const std::string& name, const std::string& value) {
    Save(name);
    ::setenv(name.c_str(), value.c_str(), 1);
  }
  void Unset(const std::string& name) {
    Save(name);
    ::unsetenv(name.c_str());
  }

 private:
  void Save(const std::string& name) {
    // Only the value from before the first change counts; saving again would record what an
    // earlier Set wrote.
    if (m_saved.count(name) != 0) return;
    const char* value = std::getenv(name.c_str());
    m_saved[name] = {value != nullptr, value != nullptr ? value : ""};
  }
  // The bool tells a variable that was not set from one that was set to nothing, so the destructor
  // knows which to remove.
  std::map<std::string, std::pair<bool, std::string>> m_saved;
};

}  // namespace sdk_test
