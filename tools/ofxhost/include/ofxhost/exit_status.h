#pragma once

// The exit statuses of every program of the project: brellix-ofxhost, brellix-resgen,
// brellix-framegen, brellix-contactsheet and brellix-overlay-shots. Each program ends through
// ofxhost::run_program (ofxhost/program.h), which gives these and says on standard error why a
// status is not 0; README and each program's usage text list them. Every other way a run can end
// is one of these too, but for the signals named last and SIGKILL, which no program can take;
// SIGPIPE is ignored, so that a pipe closed by its reader fails standard output (status 1).

namespace ofxhost::exit_status {

// The program did its work and wrote what it was asked to (files and standard output).
inline constexpr int rendered = 0;
// The work or a write failed: a plug-in, a frame, an input or output file (a full disk, or a write
// past the caller's file-size limit, ulimit -f), a thread or process that could not be started,
// or standard output. An output file that failed is not written (nothing of it is left). Standard
// output is checked at the end, once the outputs are made: when it alone failed (a full disk, a
// pipe closed by its reader, `| head -1`), the outputs were written and what standard output lost
// is lost; said on standard error ("cannot write standard output: Broken pipe"). A standard output
// closed when the program starts fails it before it writes anything.
inline constexpr int failed = 1;
// The command line cannot be followed: an unknown or missing argument, or a number that is not a
// whole number (or not a number) of the argument's range. Nothing is written.
inline constexpr int bad_command_line = 2;
// The work was done and written, yet the plug-in objected during the run: it posted an error
// message (an export it could not write, say) or did not keep a --param text as given (it refused
// the text and wrote another in its place); said on standard error.
inline constexpr int posted_an_error = 3;

// Not exit statuses but how a calling shell sees a program ended by SIGINT (Ctrl-C), SIGTERM,
// SIGHUP or SIGQUIT (Ctrl-\): 128 + the signal. The program removes the files it had in progress,
// whatever its threads were doing, then ends by the signal itself (SIGQUIT dumps core where the
// caller's ulimit -c allows one), so that its caller knows it was interrupted; nothing of an
// output is left, and no process it started (those its libraries started included) outlives it.
// The first such signal decides: others that follow it (a second ^C, `timeout` sending to its
// program and then to the group) change nothing; of two that are both waiting before the program
// takes either, the system hands over the lowest-numbered first. A signal the program was started
// with ignored (nohup) stays ignored. Both hold at every moment of a run, whatever handlers a
// library the program loads installs (the OpenCL runtime's kernel compiler installs its own).
inline constexpr int interrupted_by_sigint = 130;
inline constexpr int interrupted_by_sigterm = 143;
inline constexpr int interrupted_by_sighup = 129;
inline constexpr int interrupted_by_sigquit = 131;

}  // namespace ofxhost::exit_status
