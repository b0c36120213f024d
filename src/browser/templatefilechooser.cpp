/*
 * Asks for a template path through an installed chooser if there is one, otherwise through Qt's
 * file dialogs. An empty chooser restores the dialogs.
 */
#include "templatefilechooser.h"

#include "browser/connectiontemplate.h"
#include "common/pathutil.h"

#include <QFileDialog>

namespace {

TemplateFileChooser &chooserOverride()
{
    static TemplateFileChooser chooser;
    return chooser;
}

} // namespace

std::string ChooseTemplateFile(QWidget *parent, TemplateDialog kind, const std::string &suggested)
{
    if (chooserOverride())
        return chooserOverride()(parent, kind, suggested);
    const QString filter = QString::fromUtf8(kTemplateFilter);
    const QString start = QString::fromStdString(suggested);
    if (kind == TemplateDialog::Open)
        return QFileDialog::getOpenFileName(parent, QString(), start, filter).toStdString();
    // A cancelled dialog gives an empty path, which must stay empty and so gets no extension. A
    // typed "site" becomes "site.vxr", while "site.txt" is kept.
    std::string path = QFileDialog::getSaveFileName(parent, QString(), start, filter).toStdString();
    if (!path.empty() && GetExtension(GetFileName(path)).empty())
        path += kTemplateExtension;
    return path;
}

void SetTemplateFileChooser(TemplateFileChooser chooser)
{
    chooserOverride() = std::move(chooser);
}
