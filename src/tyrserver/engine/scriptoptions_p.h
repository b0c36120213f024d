#pragma once

// Helpers the engine's parts share when they ready a copy: a path without trailing
// separators, and the answers a script gives for files that exist at the destination.

#include "platform/quaylink/quaylink.h"

#include <string>

namespace tyrserver::detail {

inline std::string withoutTrailingSeparators(std::string path)
{
    while (path.size() > 1 && (path.back() == '/' || path.back() == '\\'))
        path.pop_back();
    return path;
}

// Overwrite decides the files that exist at the destination, from prompt type @p first up to
// those that differ. A file missing at the destination is always copied: skipping it too
// would make a copy without overwrite copy nothing.
inline void setOverwriteOptions(Quaylink::Script &script, int first, bool overwrite)
{
    for (int type = first; type <= Quaylink::PtFileSourceOlder; ++type)
        script.SetPromptOption(static_cast<Quaylink::PromptType>(type),
                               overwrite ? Quaylink::ToTransfer : Quaylink::ToSkip);
    script.SetPromptOption(Quaylink::PtFileSourceOnly, Quaylink::ToTransfer);
}

} // namespace tyrserver::detail
