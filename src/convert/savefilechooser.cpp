/*
 * Keeps one process-wide callback and forwards each save request to it; installing another hands
 * back the old one, so a caller can put it back afterwards.
 */
#include "convert/savefilechooser.h"

namespace convert {

namespace {

SaveFileChooser &installedChooser()
{
    static SaveFileChooser chooser;
    return chooser;
}

} // namespace

std::optional<std::string> ChooseSaveFile(const SaveFileRequest &request)
{
    const SaveFileChooser &chooser = installedChooser();
    // Nobody to ask: answered as cancelled.
    return chooser ? chooser(request) : std::nullopt;
}

SaveFileChooser SetSaveFileChooser(SaveFileChooser chooser)
{
    // Taken out first, because the next line overwrites the slot.
    SaveFileChooser previous = std::move(installedChooser());
    installedChooser() = std::move(chooser);
    return previous;
}

} // namespace convert
