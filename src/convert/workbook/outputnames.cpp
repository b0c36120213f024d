#include "outputnames.h"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>

namespace convert {

namespace {

constexpr char kReplacement = '_';

/// The claims of the command under way; only there while a scope lives.
struct Claims {
    std::mutex lock;
    std::optional<std::set<std::string>> paths;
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
    if (!all.paths)
        return joined(folder, name + extension);
    const std::string real = resolvedFolder(folder);
    std::string unique = name;
    for (int number = 2; !all.paths->insert(joined(real, unique + extension)).second; ++number)
        unique = name + "(" + std::to_string(number) + ")";
    return joined(folder, unique + extension);
}

OutputNameScope::OutputNameScope()
{
    Claims &all = claims();
    std::lock_guard guard(all.lock);
    if (!all.paths) {
        all.paths.emplace();
        m_Outermost = true;
    }
}

OutputNameScope::~OutputNameScope()
{
    if (!m_Outermost)
        return;
    Claims &all = claims();
    std::lock_guard guard(all.lock);
    all.paths.reset();
}

} // namespace convert
