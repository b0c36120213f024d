#include "convert/overviewfile.h"

#include "common/messages.h"
#include "platform/log/log.h"

namespace convert {

std::unique_ptr<FileInterface_T> OpenOverviewFile(const std::string &path)
{
    try {
        // The reader opens regular files only, without blocking, so a FIFO or a device put in
        // the file's place is refused here instead of holding the overview up.
        return std::make_unique<FileInterface_T>(path, nullptr, false);
    } catch (...) {
        vexlog::WriteCaught("overview", "opening \"" + path + "\"");
    }
    ShowMessage("The file " + path + " cannot be read; the overview leaves it out.", MB_OK | MB_ICONWARNING);
    return nullptr;
}

} // namespace convert
