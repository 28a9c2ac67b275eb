// How the leak checker of the sanitizer builds runs in every program here that uses OpenCL or
// reads image files: the test binaries that do and the headless host (tests/support/CMakeLists.txt
// adds this file to them; never to a library or a bundle). What it leaves out is named here, one
// library function at a time: the libraries' memory kept for the process's life, never ours (the
// off-screen viewer leaves out Mesa's context creation where it calls it, osmesa_viewer.cpp).

#include <dlfcn.h>
#include <link.h>
#include <sanitizer/lsan_interface.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

// Options: the checker's exit-time tracer crashes ("Tracer caught signal 11", "LeakSanitizer has
// encountered a fatal error") while it reads the threads' dynamic TLS once PoCL has loaded its
// compiled kernels from its cache, so whether a passing test failed depended on the cache's
// state. Thread-local storage is therefore not scanned for pointers: that can only add reports
// (of memory that TLS alone refers to), never hide a leak; what follows answers those.
// The summary of the suppressions used is not printed: the programs' standard error is theirs
// (tests compare it), and what is suppressed is named below.
extern "C" const char* __lsan_default_options()
{
    return "use_tls=0:print_suppressions=0";
}

// The dynamic linker's own: the global scope list it grows for a library loaded into the global
// scope (272 bytes), kept for the process's life where the checker does not look. LLVM's (behind
// PoCL's kernel build): the names of the files it would remove on a signal, held until each file
// is done, which a build ended by LLVM's own exit (a write past the file-size limit) leaves held.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:add_to_global_resize\nleak:llvm::sys::RemoveFileOnSignal\n";
}

namespace {

// The path of a loaded library whose file name holds `name` (empty when none is): asked of the
// loaded modules, since a failed dlopen or dlsym keeps its error text for the thread's life, a
// leak of the main thread's.
std::string loaded_library(const char* name)
{
    std::pair<const char*, std::string> search(name, "");
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& [wanted, path] = *static_cast<std::pair<const char*, std::string>*>(data);
            if (info->dlpi_name == nullptr || std::strstr(info->dlpi_name, wanted) == nullptr) return 0;
            path = info->dlpi_name;
            return 1;
        },
        &search);
    return search.second;
}

// GDAL (behind the system's OpenCV image codecs, which read through it) keeps each thread's state
// (its error state and text buffers) in a list that only thread-local storage points at. A
// thread's list is freed when the thread ends, the main thread's never: it is freed through GDAL's
// own call as the program ends, where GDAL is loaded (with the codecs the program links, so its
// functions are found by name without opening it, which would make the dynamic linker allocate
// at exit). CPLGetTLS first makes sure that GDAL's thread-local key exists (it is made on first
// use), so that the cleanup never reads another library's key.
void release_gdal_thread_state()
{
    if (loaded_library("libgdal.so").empty()) return;
    void* const get = ::dlsym(RTLD_DEFAULT, "CPLGetTLS");
    void* const cleanup = ::dlsym(RTLD_DEFAULT, "CPLCleanupTLS");
    if (get == nullptr || cleanup == nullptr) return;
    reinterpret_cast<void* (*)(int)>(get)(0);
    reinterpret_cast<void (*)()>(cleanup)();
}

// Registered first, so run after every other exit handler and before the leak check.
__attribute__((constructor(101))) void register_gdal_release()
{
    std::atexit(release_gdal_thread_state);
}

// PoCL is loaded by the OpenCL loader on its own (RTLD_LOCAL): its functions are found in it.
void* pocl_function(const char* name)
{
    const std::string path = loaded_library("libpocl.so");
    void* const pocl = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    void* const found = pocl != nullptr ? ::dlsym(pocl, name) : nullptr;
    if (found == nullptr) {
        std::fprintf(stderr, "leak check: no %s in a loaded PoCL\n", name);
        std::abort();
    }
    return found;  // PoCL stays open for the drivers that call it
}

}  // namespace

// PoCL compiles a kernel for a launch's work-group size (on its worker thread) the first time a
// launch needs it, and keeps the compiler passes of that compile, reachable from no pointer, for
// the process's life. Neither PoCL nor LLVM keeps frame pointers, so the checker's stack of such
// an allocation ends in an unnamed PoCL frame and no suppression can name it: the checker ignores
// what PoCL allocates within this one call of its device drivers instead, which creates none of
// the API's objects (opencl_census.cpp counts those). The program exports this definition, so the
// drivers' calls reach it before PoCL's own, which it forwards to.
extern "C" void* pocl_check_kernel_dlhandle_cache(void* command, int retain, int specialize)
{
    static auto* const pocl =
        reinterpret_cast<void* (*)(void*, int, int)>(pocl_function("pocl_check_kernel_dlhandle_cache"));
    const __lsan::ScopedDisabler kept_by_pocl;
    return pocl(command, retain, specialize);
}
