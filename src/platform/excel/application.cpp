/*
 * Creates in-process applications that hand out in-memory workbooks. An application fixes its
 * decimal separator when constructed and passes its settings to each workbook it adds. Callers own
 * the workbooks; the application keeps weak references, through which Quit closes those still
 * alive.
 */
#include "excel.h"
#include "workbook_p.h"

#include <QLocale>

namespace excel {

namespace {

// Read only by the constructor, so it must be set before CreateApplication; existing applications
// keep their separator.
std::string g_decimalOverride;

/// The in-process spreadsheet application: version 16.0, workbooks in memory.
class InProcessApplication : public Application {
public:
    InProcessApplication()
    {
        m_Settings.decimalSeparator = g_decimalOverride;
        // The override wins, then the system locale, then ".".
        if (m_Settings.decimalSeparator.empty())
            m_Settings.decimalSeparator = QLocale::system().decimalPoint().toStdString();
        if (m_Settings.decimalSeparator.empty())
            m_Settings.decimalSeparator = ".";
    }

    std::string Version() override { return "16.0"; }

    void Quit() override
    {
        // Cleared first and never set again, so WorkbooksAdd throws NotRunning from here on.
        m_IsRunning = false;
        for (const std::weak_ptr<InProcessWorkbook> &weak : m_Workbooks) {
            if (std::shared_ptr<InProcessWorkbook> book = weak.lock())
                book->Close();
        }
        m_Workbooks.clear();
    }

    std::shared_ptr<Workbook> WorkbooksAdd(int templ) override
    {
        if (!m_IsRunning)
            throw AutomationError(ErrorCode::NotRunning);
        if (templ != kTemplateOneSheet)
            throw AutomationError(ErrorCode::BadArgument, "template " + std::to_string(templ));
        // Drops released or closed workbooks, so the list does not grow with every workbook ever
        // added.
        std::erase_if(m_Workbooks, [](const std::weak_ptr<InProcessWorkbook> &w) {
            std::shared_ptr<InProcessWorkbook> book = w.lock();
            return !book || !book->IsOpen();
        });
        auto book = std::make_shared<InProcessWorkbook>(m_Settings);
        m_Workbooks.push_back(book);
        return book;
    }

private:
    BookSettings m_Settings;
    bool m_IsRunning = true;
    std::vector<std::weak_ptr<InProcessWorkbook>> m_Workbooks;
};

} // namespace

std::shared_ptr<Application> CreateApplication()
{
    return std::make_shared<InProcessApplication>();
}

void SetDecimalSeparatorOverride(const std::string &separator)
{
    g_decimalOverride = separator;
}

} // namespace excel
