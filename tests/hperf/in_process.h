#pragma once
// Whether a shared library is already in the process (nothing is loaded
// to find out).
#include <dlfcn.h>

inline bool InProcess(const char* name) {
    void* h = dlopen(name, RTLD_LAZY | RTLD_NOLOAD);
    if (h) dlclose(h);
    return h != nullptr;
}
