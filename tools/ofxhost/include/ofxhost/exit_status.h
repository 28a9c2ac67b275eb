#pragma once

// The exit statuses of the headless host's command line, brellix-ofxhost (tools/ofxhost/cli).

namespace ofxhost::exit_status {

inline constexpr int rendered = 0;          // the frame was rendered and written
inline constexpr int failed = 1;            // the plug-in, the frame or a file failed; no image written
inline constexpr int bad_command_line = 2;  // the command line cannot be followed
// The frame was rendered and written, yet the plug-in posted an error message during the run (an
// export it could not write, say), printed on standard error.
inline constexpr int posted_an_error = 3;

}  // namespace ofxhost::exit_status
