#include "ondemand.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>

namespace ondemand {

SharedLibrary::SharedLibrary(const char *soname) : m_soname(soname) {}

bool SharedLibrary::Load(std::string &error)
{
    std::call_once(m_once, [this] {
        // RTLD_LOCAL: the library's names stay out of the program's global scope, so they cannot
        // take the place of another library's; the forwarders reach them through the handle.
        m_handle = ::dlopen(m_soname.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (m_handle == nullptr) {
            const char *reason = ::dlerror();
            m_error = m_soname + " cannot be opened: " + (reason != nullptr ? reason : "unknown reason");
        }
    });
    if (m_handle == nullptr)
        error = m_error;
    return m_handle != nullptr;
}

void *SharedLibrary::Function(const char *name)
{
    std::string error;
    if (!Load(error)) {
        std::fprintf(stderr, "%s (calling %s)\n", error.c_str(), name);
        std::abort();
    }
    void *address = ::dlsym(m_handle, name);
    if (address == nullptr) {
        std::fprintf(stderr, "%s has no function %s\n", m_soname.c_str(), name);
        std::abort();
    }
    return address;
}

} // namespace ondemand
