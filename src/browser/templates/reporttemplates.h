#pragma once

// What the report commands of the browser use of the application: the template folder setting
// and the list of recent report templates, which the application owns and keeps with the
// settings.
//
// @code
//   if (ReportTemplates *templates = GetReportTemplates())
//       templates->AddToTop("/home/u/Templates/noise.xltx");
// @endcode

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace browser {

class ReportTemplates {
public:
    virtual ~ReportTemplates() = default;

    /// The folder the template dialog starts in.
    virtual std::string TemplateFolder() const = 0;
    /// False while the application has no recent-template list (its commands are disabled).
    virtual bool HasRecentTemplates() const = 0;
    /// The path of recent entry @p id - 20010 (the command id of the menu item); empty when
    /// there is none.
    virtual std::string GetRecentTemplate(int id) const = 0;
    /// Puts @p path first in the recent list.
    virtual void AddToTop(const std::string &path) = 0;
    /// The menu texts of the recent entries, most recent first ("&1 noise.xltx", ...).
    virtual std::vector<std::string> RecentMenuTexts() const = 0;
};

/// The application's report templates; nullptr while none is installed.
ReportTemplates *GetReportTemplates();
/// Installs @p templates (not owned); nullptr removes them.
void SetReportTemplates(ReportTemplates *templates);

/// Filter of the template dialog.
constexpr const char *kReportTemplateFilter =
    "Choose template file name (*.xlt *xltm *.xltx);;All Files (*.*)";

/// Asks for an existing template file, starting in @p folder; empty when cancelled.
using ReportTemplateChooser = std::function<std::string(QWidget *parent, const std::string &folder)>;
std::string ChooseReportTemplate(QWidget *parent, const std::string &folder);
/// Replaces the dialog (tests); an empty function restores it.
void SetReportTemplateChooser(ReportTemplateChooser chooser);

} // namespace browser
