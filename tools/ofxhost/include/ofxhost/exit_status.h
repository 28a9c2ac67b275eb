#pragma once

// The exit statuses of every program of the project: brellix-ofxhost, brellix-resgen,
// brellix-framegen, brellix-contactsheet and brellix-overlay-shots. Each program ends through
// ofxhost::run_program (ofxhost/program.h), which gives these and says on standard error why a
// status is not 0; README and each program's usage text list them.

namespace ofxhost::exit_status {

// The program did its work and wrote what it was asked to (files and standard output).
inline constexpr int rendered = 0;
// The work or a write failed: a plug-in, a frame, an input or output file, or standard output
// (a full disk, say). An output file is then not written; what standard output lost is lost.
inline constexpr int failed = 1;
// The command line cannot be followed: an unknown or missing argument, or a number that is not a
// whole number (or not a number) of the argument's range. Nothing is written.
inline constexpr int bad_command_line = 2;
// The work was done and written, yet the plug-in objected during the run: it posted an error
// message (an export it could not write, say) or did not keep a --param text as given (it refused
// the text and wrote another in its place); said on standard error.
inline constexpr int posted_an_error = 3;

}  // namespace ofxhost::exit_status
