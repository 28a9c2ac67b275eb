// How the leak checker of the AddressSanitizer build runs in every test binary that uses OpenCL
// and (through LSAN_OPTIONS, see test_support/leak_check.h) in the programs they start. Compiled
// into each such test binary, never into a library.
//
// Options: the checker's exit-time tracer crashes ("Tracer caught signal 11", "LeakSanitizer has
// encountered a fatal error") while it reads the threads' dynamic TLS once PoCL has loaded its
// compiled kernels from its cache, so whether a passing test failed depended on the cache's
// state. Thread-local storage is therefore not scanned for pointers: that can only add reports
// (of memory that TLS alone refers to), never hide a leak; the suppressions below name them.
extern const char* const kLeakCheckOptions = "use_tls=0";

// Suppressions, each of a library's memory, not ours: PoCL compiles OpenCL kernels with LLVM,
// which keeps allocations alive for the process's life (on the first compile, before PoCL's
// kernel cache holds the program); the dynamic linker's own allocations (its scope lists and the
// threads' dynamic TLS blocks), which the checker takes as live only while it scans TLS; and
// GDAL, behind the system's OpenCV image codecs that the headless host reads and writes images
// with, which keeps its per-thread error state where only TLS points at it.
extern const char* const kDriverLeakSuppressions =
    "leak:libpocl.so\nleak:libLLVM\nleak:ld-linux-x86-64.so\nleak:libgdal.so\n";

extern "C" const char* __lsan_default_suppressions()
{
    return kDriverLeakSuppressions;
}

extern "C" const char* __lsan_default_options()
{
    return kLeakCheckOptions;
}
