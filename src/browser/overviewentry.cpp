/*
 * Both entry points ignore their arguments, show the same warning box and return an empty string,
 * in keeping with the false from OverviewAvailable.
 */
#include "overviewentry.h"

#include "common/messages.h"

bool OverviewAvailable()
{
    return false;
}

std::string RunOverview(const std::string &, const std::string &, const std::string &, bool, bool)
{
    ShowMessage(kOverviewNotAvailable, MB_OK | MB_ICONWARNING);
    return {};
}

std::string RunMakeOverview(const std::string &, const FileIdList &, std::vector<CFunction> &, bool, bool)
{
    ShowMessage(kOverviewNotAvailable, MB_OK | MB_ICONWARNING);
    return {};
}
