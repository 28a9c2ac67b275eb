// PoCL compiles OpenCL kernels with LLVM, which keeps allocations alive for the process's life
// (on the first compile, before PoCL's kernel cache holds the program). Those are the driver's,
// not ours: the leak checker of the AddressSanitizer build ignores stacks through these
// libraries, in every test binary that runs OpenCL and (through LSAN_OPTIONS) in the programs
// they start. Compiled into each such test binary, never into a library.
extern const char* const kDriverLeakSuppressions = "leak:libpocl.so\nleak:libLLVM\n";

extern "C" const char* __lsan_default_suppressions()
{
    return kDriverLeakSuppressions;
}
