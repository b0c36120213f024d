#pragma once

// VexRoam's command line: the switch search of the module start and of start-up, and the
// shell command (COM flags, a template to open).
//
// @code
//   std::string line = RawCommandLine(argc, argv);          // "/usr/bin/VexRoam /RegServer"
//   if (ParseModuleSwitches(line) == ModuleRegistration::Register) ...
//   ShellCommand shell = ParseShellCommand(argc, argv);
// @endcode
//
// A switch is found by FindOneOf: each token is the whole rest of the line after a delimiter,
// so a switch is recognised only as the last thing on the line ("/RegServer x" is no switch).

#include <optional>
#include <string>
#include <string_view>

namespace app {

/// The text after the first character of @p text that is one of @p delimiters; nullopt when
/// @p text is empty or holds none of them.
std::optional<std::string_view> FindOneOf(std::string_view text, std::string_view delimiters);

/// The program's arguments joined with blanks, argument 0 (the program as started) first.
std::string RawCommandLine(int argc, const char *const *argv);

/// What the module start registers.
enum class ModuleRegistration {
    None,       ///< a delimiter, but no switch: nothing
    Register,   ///< no "-" or "/" anywhere: the server class
    RegServer,  ///< "RegServer" after "-" or "/": the server class
    UnregServer ///< "UnregServer" after "-" or "/": removes the server class
};

/// The module start's search, delimiters "-" and "/", switches compared without regard to case.
ModuleRegistration ParseModuleSwitches(const std::string &commandLine);

/// What start-up's own search finds.
enum class StartupSwitch { None, RegServer, UnregServer };

/// Start-up's search (normal start only), delimiters "-", blank and "/".
StartupSwitch ParseStartupSwitches(const std::string &commandLine);

/// The shell command of the command line.
struct ShellCommand {
    bool embedding = false;  ///< "-Embedding": started by the bus
    bool automation = false; ///< "-Automation": started by a client asking for the application
    bool unregister = false; ///< "-Unregister" or "-Unregserver" not caught by start-up
    std::string fileName;    ///< the first argument that is no flag: a template to open
};

/// Reads arguments 1 .. argc-1. Flags are compared without regard to case; "-" begins a flag
/// (unknown ones are skipped), "/" only a known one, since "/home/u/a.vxr" is a path. The
/// first argument that is no flag is the file name.
ShellCommand ParseShellCommand(int argc, const char *const *argv);

} // namespace app
