#pragma once

#include <gtest/gtest.h>
#include <platform/process.h>
#include <test_support/temp_folder.h>

#include <clocale>
#include <cstdlib>
#include <exception>
#include <memory>

namespace test_support {

// Makes a locale whose decimal separator is a comma (de_DE) the process's C locale for the
// object's life, as a GUI host does from its user's environment; compiles one with localedef into
// a temporary folder when none is installed. `ok()` is false when no such locale can be had.
class comma_locale {
public:
    comma_locale()
    {
        static const std::unique_ptr<temp_folder> compiled = [] {
            auto folder = std::make_unique<temp_folder>("brellix-locale");
            if (!std::setlocale(LC_ALL, "de_DE.UTF-8")) {
                try {
                    // localedef reports warnings with exit code 1 and still writes the locale.
                    BrellixCore::platform::run_process(
                        "/usr/bin/localedef",
                        {"-i", "de_DE", "-f", "UTF-8", (folder->path() / "de_DE.UTF-8").string()});
                    ::setenv("LOCPATH", folder->path().c_str(), 1);
                } catch (const std::exception&) {
                }
            }
            std::setlocale(LC_ALL, "C");
            return folder;
        }();
        ok_ = std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr && std::localeconv()->decimal_point[0] == ',';
    }
    ~comma_locale() { std::setlocale(LC_ALL, "C"); }
    comma_locale(const comma_locale&) = delete;
    comma_locale& operator=(const comma_locale&) = delete;

    bool ok() const { return ok_; }

private:
    bool ok_ = false;
};

// Runs `body` in the C locale and again with a decimal comma as the process's locale, as a GUI host
// sets it from its user's environment: whatever the body checks must hold in both.
template <typename Body>
void in_c_and_comma_locales(Body body)
{
    {
        SCOPED_TRACE("C locale");
        body();
    }
    const comma_locale comma;
    ASSERT_TRUE(comma.ok()) << "no locale with a decimal comma";
    SCOPED_TRACE("decimal-comma locale");
    body();
}

}  // namespace test_support
