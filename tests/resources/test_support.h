#pragma once

// What every resource test needs: a temporary folder of its own and the text of an expected
// failure.

#include <test_support/failure_text.h>
#include <test_support/temp_folder.h>
