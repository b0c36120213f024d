/*
 * Turns the program's arguments into start-up decisions: two searches for registration switches
 * over the joined line, and one pass over the separate arguments for flags and a file name. The
 * searches share FindOneOf but not their delimiters, so one line can give them different results.
 */
#include "commandline.h"

#include <QString>

namespace app {

namespace {

bool equalsNoCase(std::string_view a, std::string_view b)
{
    return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
               .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())), Qt::CaseInsensitive) == 0;
}

} // namespace

std::optional<std::string_view> FindOneOf(std::string_view text, std::string_view delimiters)
{
    size_t at = text.find_first_of(delimiters);
    if (at == std::string_view::npos)
        return std::nullopt;
    // The rest is empty when the delimiter comes last, and it is always shorter than the text, so
    // the callers' loops end. It points into the caller's text and must not outlive it.
    return text.substr(at + 1);
}

std::string RawCommandLine(int argc, const char *const *argv)
{
    std::string line;
    for (int i = 0; i < argc; ++i) {
        if (i > 0)
            line += ' ';
        line += argv[i];
    }
    return line;
}

ModuleRegistration ParseModuleSwitches(const std::string &commandLine)
{
    constexpr std::string_view delimiters = "-/";
    std::optional<std::string_view> token = FindOneOf(commandLine, delimiters);
    // A path already holds a delimiter, so "/usr/bin/VexRoam" alone ends as None, while a start by
    // the bare name "VexRoam" gives Register.
    if (!token)
        return ModuleRegistration::Register;
    for (; token; token = FindOneOf(*token, delimiters)) {
        if (equalsNoCase(*token, "UnregServer"))
            return ModuleRegistration::UnregServer;
        if (equalsNoCase(*token, "RegServer"))
            return ModuleRegistration::RegServer;
    }
    return ModuleRegistration::None;
}

StartupSwitch ParseStartupSwitches(const std::string &commandLine)
{
    // The blank lets a bare word count: "VexRoam RegServer" matches here, while the module search
    // finds no delimiter in it and answers Register.
    constexpr std::string_view delimiters = "- /";
    for (std::optional<std::string_view> token = FindOneOf(commandLine, delimiters); token;
         token = FindOneOf(*token, delimiters)) {
        if (equalsNoCase(*token, "RegServer"))
            return StartupSwitch::RegServer;
        if (equalsNoCase(*token, "unregserver"))
            return StartupSwitch::UnregServer;
    }
    return StartupSwitch::None;
}

ShellCommand ParseShellCommand(int argc, const char *const *argv)
{
    ShellCommand shell;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        // A lone "-" or "/" leaves the flag empty, matches nothing and is taken as a file name.
        std::string_view flag = arg.size() > 1 && (arg[0] == '-' || arg[0] == '/') ? arg.substr(1) : "";
        bool known = true;
        if (equalsNoCase(flag, "Embedding"))
            shell.embedding = true;
        else if (equalsNoCase(flag, "Automation"))
            shell.automation = true;
        else if (equalsNoCase(flag, "Unregister") || equalsNoCase(flag, "Unregserver"))
            shell.unregister = true;
        else
            known = false;
        // "/home/u/a.vxr" is a path, not a flag: "/" starts only the flags above, "-" any flag.
        if (known || (arg.size() > 1 && arg[0] == '-'))
            continue;
        if (shell.fileName.empty())
            shell.fileName = arg;
    }
    return shell;
}

} // namespace app
