#pragma once

// The loaded module (a shared object such as a plug-in bundle, or the program) this code is part of.

namespace BrellixCore::platform {

// Keeps the module this library is linked into mapped until the process ends, even after its
// loader unloads it: for a thread that may run on after the module's unload. Call it before such a
// thread starts: once an unload has begun (in a static destructor, say), the loader unmaps the
// module whatever is asked of it then. Does nothing when the module cannot be found (a program is
// never unloaded anyway). Only the first call asks the loader; later ones cost nothing.
void keep_this_module_loaded() noexcept;

}  // namespace BrellixCore::platform
