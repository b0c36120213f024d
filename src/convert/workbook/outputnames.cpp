#include "outputnames.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <unordered_set>

namespace convert {

namespace {

constexpr char kReplacement = '_';

/// What one command has claimed.
struct CommandClaims {
    /// Every path given out (folder resolved).
    std::unordered_set<std::string> paths;
    /// Per wanted path (folder resolved, name before numbering, extension): the number to try
    /// next. Many outputs of one name then each find theirs in one step, not by trying every
    /// number given out before (which made a long command quadratic in its files).
    std::unordered_map<std::string, int> nextNumber;
};

/// The claims of the command under way; only there while a scope lives.
struct Claims {
    std::mutex lock;
    std::optional<CommandClaims> command;
};

Claims &claims()
{
    static Claims instance;
    return instance;
}

/// @p folder resolved (links followed), so two spellings of one folder claim one set of names;
/// the text itself when it cannot be resolved.
std::string resolvedFolder(const std::string &folder)
{
    char *real = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    std::string result = real != nullptr ? real : folder;
    std::free(real);
    return result;
}

/// @p name in @p folder; an empty folder gives the name alone.
std::string joined(const std::string &folder, const std::string &name)
{
    if (folder.empty() || folder.back() == '/')
        return folder + name;
    return folder + "/" + name;
}

} // namespace

std::string SafeOutputName(std::string_view stem)
{
    std::string name(stem);
    for (char &c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '/')
            c = kReplacement;
    }
    if (name.empty())
        name = kReplacement;
    else if (name.front() == '.')
        name.front() = kReplacement;
    return name;
}

std::string ClaimOutputPath(const std::string &folder, const std::string &stem, const std::string &extension)
{
    const std::string name = SafeOutputName(stem);
    Claims &all = claims();
    std::lock_guard guard(all.lock);
    if (!all.command)
        return joined(folder, name + extension);
    const std::string real = resolvedFolder(folder);
    const std::string wanted = joined(real, name + extension);
    if (all.command->paths.insert(wanted).second)
        return joined(folder, name + extension);
    // Numbers below the one kept were all taken; a number may also be taken by a name that
    // already ends in it ("m(2)"), so the search goes on from there.
    int &number = all.command->nextNumber.try_emplace(wanted, 2).first->second;
    std::string unique;
    do
        unique = name + "(" + std::to_string(number++) + ")";
    while (!all.command->paths.insert(joined(real, unique + extension)).second);
    return joined(folder, unique + extension);
}

OutputNameScope::OutputNameScope()
{
    Claims &all = claims();
    std::lock_guard guard(all.lock);
    if (!all.command) {
        all.command.emplace();
        m_Outermost = true;
    }
}

OutputNameScope::~OutputNameScope()
{
    if (!m_Outermost)
        return;
    Claims &all = claims();
    std::lock_guard guard(all.lock);
    all.command.reset();
}

} // namespace convert
