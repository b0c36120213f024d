#pragma once

// Shared libraries that only some commands need (the workbook writer, the compound-file
// container) are opened when a command first needs them, not when the program starts: a start
// then maps, relocates and initialises only what every start uses.
//
// The calling code keeps calling the library's functions as declared in its headers; a file of
// forwarders defines each function it uses, and each forwarder calls the function of the library
// opened here (ONDEMAND_FORWARD below). The entry point of a command opens the library first
// and reports it when it cannot be opened.
//
// @code
//   ondemand::SharedLibrary &XlsxWriter() { static ondemand::SharedLibrary lib("libxlsxwriter.so.4"); return
//   lib; } ONDEMAND_FORWARD(XlsxWriter(), lxw_error, workbook_close, (lxw_workbook *book), (book))
//
//   std::string error;
//   if (!XlsxWriter().Load(error))
//       throw Failure(error);    // "libxlsxwriter.so.4 cannot be opened: ... No such file ..."
// @endcode

#include <mutex>
#include <string>

namespace ondemand {

class SharedLibrary {
public:
    /// @p soname: the library's file name as the dynamic linker looks it up
    /// ("libxlsxwriter.so.4"); nothing is opened yet.
    explicit SharedLibrary(const char *soname);
    SharedLibrary(const SharedLibrary &) = delete;
    SharedLibrary &operator=(const SharedLibrary &) = delete;

    /// Opens the library (once; later calls answer as the first did, from any thread).
    /// @param error  receives "<soname> cannot be opened: <the dynamic linker's reason>" on failure
    /// @return whether the library is open
    bool Load(std::string &error);

    /// The address of the function @p name of the library, which must have been loaded. A
    /// library that was not loaded, or that lacks the function, ends the program with a message
    /// on stderr: calling on would call nothing.
    void *Function(const char *name);

    const std::string &Soname() const { return m_soname; }

private:
    std::string m_soname;
    std::once_flag m_once;
    void *m_handle = nullptr;
    std::string m_error;
};

} // namespace ondemand

/// Defines the C function @p name (parameters @p params, arguments @p args as passed on,
/// result @p ret) declared by a library's header as a call of the same function of @p library.
/// The definition must match the header's declaration, so the compiler checks the signature.
#define ONDEMAND_FORWARD(library, ret, name, params, args)                                                   \
    extern "C" ret name params                                                                               \
    {                                                                                                        \
        static const auto real = reinterpret_cast<decltype(&name)>((library).Function(#name));               \
        return real args;                                                                                    \
    }
