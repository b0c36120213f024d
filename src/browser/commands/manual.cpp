/*
 * Finds the manual's path afresh on each call and hands it to a replaceable opener, the only state
 * kept here, or else to the desktop.
 */
#include "manual.h"

#include "common/fileops.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

namespace browser {

namespace {

std::function<void(const std::string &)> &openerOverride()
{
    // Constructed on first use, so it is ready however early a caller sets it.
    static std::function<void(const std::string &)> opener;
    return opener;
}

} // namespace

std::string ManualPathIn(const std::string &programFolder)
{
    const std::string beside = programFolder + "/manual.pdf";
    // An installed program finds it where the install puts documentation.
    const std::string installed = programFolder + "/" VEXHAUL_DOC_FROM_PROGRAM "/manual.pdf";
    return !FileExists(beside) && FileExists(installed) ? installed : beside;
}

std::string ManualPath()
{
    // Qt needs the application object to exist before it can tell this folder.
    return ManualPathIn(QCoreApplication::applicationDirPath().toStdString());
}

void OpenManual()
{
    const std::string path = ManualPath();
    // ManualPathIn returns a path even when neither file exists, so the check is repeated here.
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

} // namespace browser
