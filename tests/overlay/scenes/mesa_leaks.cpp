// Mesa's off-screen driver keeps some allocations for the process's life; the leak checker of the
// AddressSanitizer build ignores stacks through its libraries (compiled into the scene tests only).
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libOSMesa\nleak:libglapi\nleak:libgallium\nleak:libLLVM\n";
}
