#pragma once

// Command-line conventions of the development tools: "--help" (or "-h") prints the usage on
// standard output and ends the tool with 0; a wrong command line, such as an unknown option,
// prints it on standard error and ends the tool with 2.
//
// @code
//   if (std::optional<int> code = CheckToolArguments(argc, argv, kUsage, {"--once"}))
//       return *code;
// @endcode

#include <cstdio>
#include <initializer_list>
#include <optional>
#include <string_view>

/// Prints @p usage (one or more lines, each ending in a line break) where the convention puts it.
///
/// @param asked true when the user asked for it with --help
/// @return the exit code: 0 when asked, 2 otherwise
inline int PrintToolUsage(const char *usage, bool asked)
{
    std::fputs(usage, asked ? stdout : stderr);
    return asked ? 0 : 2;
}

/// Looks for --help and unknown options before a tool reads its arguments.
///
/// @param known the options the tool takes; any other argument beginning with "-" (but "-"
///              alone) is unknown
/// @return the exit code to end the tool with, or nothing when the tool goes on
inline std::optional<int> CheckToolArguments(int argc, char **argv, const char *usage,
                                             std::initializer_list<std::string_view> known = {})
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "--help" || arg == "-h")
            return PrintToolUsage(usage, true);
    }
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.size() < 2 || arg[0] != '-')
            continue;
        bool isKnown = false;
        for (std::string_view option : known)
            isKnown = isKnown || arg == option;
        if (!isKnown) {
            std::fprintf(stderr, "unknown option %s\n", argv[i]);
            return PrintToolUsage(usage, false);
        }
    }
    return std::nullopt;
}
