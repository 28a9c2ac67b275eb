#pragma once

// The exit statuses of the headless host's command line, brellix-ofxhost
// (tools/ofxhost/cli/main.cpp), as the tests that start it expect them.

namespace test_support::host_exit {

inline constexpr int rendered = 0;          // the frame was rendered and written
inline constexpr int failed = 1;            // the plug-in, the frame or a file failed
inline constexpr int bad_command_line = 2;  // the command line cannot be followed

}  // namespace test_support::host_exit
