#include <platform/module.h>

#include <dlfcn.h>

namespace BrellixCore::platform {

namespace {
// An address inside this module, to ask the loader which module that is.
const char module_marker = 0;
}  // namespace

void keep_this_module_loaded() noexcept
{
    Dl_info info{};
    if (::dladdr(&module_marker, &info) == 0 || info.dli_fname == nullptr) return;
    // Raising the module's own loaded count with RTLD_NODELETE makes every later unload keep it
    // mapped; the handle is deliberately never closed.
    ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace BrellixCore::platform
