/*
 * Keeps one process-wide pointer to the application's template service and one replaceable
 * chooser, which ChooseReportTemplate asks before it falls back to Qt's open dialog.
 */
#include "reporttemplates.h"

#include <QFileDialog>

namespace browser {

namespace {

ReportTemplates *g_templates = nullptr;

ReportTemplateChooser &chooserOverride()
{
    static ReportTemplateChooser chooser;
    return chooser;
}

} // namespace

ReportTemplates *GetReportTemplates()
{
    return g_templates;
}

void SetReportTemplates(ReportTemplates *templates)
{
    g_templates = templates;
}

std::string ChooseReportTemplate(QWidget *parent, const std::string &folder)
{
    // An empty std::function tests false, so the Qt dialog runs until a chooser is installed and
    // again after an empty one is set.
    if (chooserOverride())
        return chooserOverride()(parent, folder);
    // The dialog only accepts an existing file; there is no read-only box to hide.
    return QFileDialog::getOpenFileName(parent, QString(), QString::fromStdString(folder),
                                        QString::fromUtf8(kReportTemplateFilter))
        .toStdString();
}

void SetReportTemplateChooser(ReportTemplateChooser chooser)
{
    chooserOverride() = std::move(chooser);
}

} // namespace browser
