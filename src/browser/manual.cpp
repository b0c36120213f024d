/*
 * Finds the manual beside the executable and passes its path to a replaceable opener, or to the
 * desktop when none is set.
 */
#include "manual.h"

#include "common/fileops.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

namespace {

std::function<void(const std::string &)> &openerOverride()
{
    static std::function<void(const std::string &)> opener;
    return opener;
}

} // namespace

std::string ManualPath()
{
    return QCoreApplication::applicationDirPath().toStdString() + "/manual.pdf";
}

void OpenManual()
{
    const std::string path = ManualPath();
    // This test comes before the choice of opener, so a replacement is not called for a missing
    // file either.
    if (!FileExists(path))
        return;
    if (openerOverride())
        openerOverride()(path);
    else
        QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(path)));
}

void SetManualOpener(std::function<void(const std::string &path)> opener)
{
    openerOverride() = std::move(opener);
}
