#pragma once

// Environment variables set for one scope of a test.

#include <gtest/gtest.h>

#include <stdlib.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace test_support {

// Sets or unsets (std::nullopt) environment variables for a scope and restores their previous
// values when it ends, also when a test fails half-way.
class scoped_environment {
public:
    scoped_environment() = default;
    scoped_environment(const std::string& name, const std::optional<std::string>& value) { set(name, value); }
    ~scoped_environment()
    {
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
            apply(it->first, it->second);
        }
    }
    scoped_environment(const scoped_environment&) = delete;
    scoped_environment& operator=(const scoped_environment&) = delete;

    void set(const std::string& name, const std::optional<std::string>& value)
    {
        const char* previous = ::getenv(name.c_str());
        saved_.emplace_back(name, previous ? std::optional<std::string>(previous) : std::nullopt);
        apply(name, value);
    }

private:
    static void apply(const std::string& name, const std::optional<std::string>& value)
    {
        const int result = value ? ::setenv(name.c_str(), value->c_str(), 1) : ::unsetenv(name.c_str());
        if (result != 0) {
            ADD_FAILURE() << "cannot set the environment variable " << name;
        }
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace test_support
