/*
 * Works out an absolute start path, runs the open or save dialog there and completes a saved name
 * with the template extension, unless an installed chooser takes over the whole call.
 */
#include "templatefilechooser.h"

#include "browser/templates/connectiontemplate.h"
#include "browser/templates/reporttemplates.h"
#include "common/appservices.h"
#include "common/pathutil.h"

#include <QFileDialog>

using common::App;
using common::JoinPath;

namespace browser {

namespace {

TemplateFileChooser &chooserOverride()
{
    static TemplateFileChooser chooser;
    return chooser;
}

} // namespace

std::string TemplateDialogStart(const std::string &suggested)
{
    if (!suggested.empty() && suggested.front() == '/')
        return suggested;
    const ReportTemplates *templates = GetReportTemplates();
    std::string folder = templates ? templates->TemplateFolder() : std::string();
    // A relative folder setting counts as none, because it would depend on the process's current
    // folder.
    if (folder.empty() || folder.front() != '/')
        folder = App().GetHomeFolder();
    // Without a suggestion the dialog starts in the folder itself, with no file name filled in.
    return suggested.empty() ? folder : JoinPath(folder, suggested);
}

std::string ChooseTemplateFile(QWidget *parent, TemplateDialog kind, const std::string &suggested)
{
    if (chooserOverride())
        return chooserOverride()(parent, kind, suggested);
    const QString filter = QString::fromUtf8(kTemplateFilter);
    const QString start = QString::fromStdString(TemplateDialogStart(suggested));
    if (kind == TemplateDialog::Open)
        return QFileDialog::getOpenFileName(parent, QString(), start, filter).toStdString();
    std::string path = QFileDialog::getSaveFileName(parent, QString(), start, filter).toStdString();
    // The empty path of a cancelled dialog must stay empty. A saved "site" becomes "site.vxr",
    // while "site.old" keeps its own extension.
    if (!path.empty() && GetExtension(GetFileName(path)).empty())
        path += kTemplateExtension;
    return path;
}

void SetTemplateFileChooser(TemplateFileChooser chooser)
{
    chooserOverride() = std::move(chooser);
}

} // namespace browser
