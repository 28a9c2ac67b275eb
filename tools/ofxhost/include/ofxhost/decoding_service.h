#pragma once

// The image decoding service: a small process forked once, at the start of a program that reads
// images, while the program still runs one thread; it forks a bounded decoding process for every
// image the program reads (ofxhost/image_file.h), whatever threads the program runs by then. A
// fork of a process of one thread holds every lock free, so neither fork can wait on a lock
// another thread held.

namespace ofxhost {

// Starts the service, for the rest of this process (a second call does nothing). Call it first in
// main, before anything starts a thread. The service ends with this process: it is shut down and
// waited for at exit (so that what its decoding processes spent counts in this process's own
// account of its children), and killed by the kernel if this process dies. A program that did not
// start it has one started at its first read while it runs one thread, and so has one whose
// service ended (killed, say) at its next read; a read from a process of more threads without a
// service is refused, saying so. The service and its processes ignore the signals a terminal or a
// shell sends a whole process group (and keep ignored what this process was started with ignored):
// they end with this process, whatever its own handling of the signal does.
void start_image_decoding_service();

}  // namespace ofxhost
