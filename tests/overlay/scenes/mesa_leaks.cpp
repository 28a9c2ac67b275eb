// Mesa's off-screen driver (and PoCL with its LLVM, which the effect's core context may start) keep
// some allocations for the process's life; the leak checker of the AddressSanitizer build ignores
// stacks through those libraries. Compiled into the overlay's viewer tests only.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libOSMesa\nleak:libglapi\nleak:libgallium\nleak:libLLVM\nleak:libpocl.so\n";
}
