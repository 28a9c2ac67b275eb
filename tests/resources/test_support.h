#pragma once

// What every resource test needs: a temporary folder of its own and the text of an expected
// failure.

#include <test_support/temp_folder.h>

#include <gtest/gtest.h>

#include <string>

namespace test_support {

// The text of the `Exception` that `call` throws; a test failure when it throws nothing.
template <typename Exception, typename Call>
std::string failure_text(Call&& call)
{
    try {
        call();
    } catch (const Exception& failure) {
        return failure.what();
    }
    ADD_FAILURE() << "nothing thrown";
    return {};
}

}  // namespace test_support
