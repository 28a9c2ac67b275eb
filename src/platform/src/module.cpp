#include <platform/module.h>

#include <dlfcn.h>

namespace BrellixCore::platform {

namespace {
// An address inside this module, to ask the loader which module that is.
const char module_marker = 0;
}  // namespace

void keep_this_module_loaded() noexcept
{
    // Once is enough (and the loader's lock is taken only then).
    [[maybe_unused]] static const bool kept = [] {
        Dl_info info{};
        if (::dladdr(&module_marker, &info) == 0 || info.dli_fname == nullptr) return false;
        // Raising the module's own loaded count with RTLD_NODELETE makes every later unload keep it
        // mapped; the handle is deliberately never closed.
        return ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE) != nullptr;
    }();
}

}  // namespace BrellixCore::platform
