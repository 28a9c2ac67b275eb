// Reads what HostProbe recorded: the tests find its exported counters in the loaded binary.
#pragma once

#include <dlfcn.h>

#include <stdexcept>
#include <string>

namespace probe {

inline const char* bundle()
{
    return HOST_PROBE_BUNDLE;
}
inline std::string binary()
{
    return std::string(HOST_PROBE_BUNDLE) + "/Contents/Linux-x86-64/HostProbe.ofx";
}

// The probe's exported function, or nullptr while the probe is not loaded.
inline void* symbol(const char* name)
{
    void* library = dlopen(binary().c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) return nullptr;
    void* found = dlsym(library, name);
    dlclose(library);
    return found;
}

// How often the probe recorded the event since the last reset.
inline int count(const std::string& event)
{
    auto counter = reinterpret_cast<int (*)(const char*)>(symbol("host_probe_count"));
    if (counter == nullptr) throw std::runtime_error("HostProbe is not loaded");
    return counter(event.c_str());
}

// Forgets what the probe recorded (nothing to do before its first load).
inline void reset()
{
    if (auto forget = reinterpret_cast<void (*)()>(symbol("host_probe_reset"))) forget();
}

}  // namespace probe
