#pragma once

// The text of an expected failure, for tests that check a message byte for byte.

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
