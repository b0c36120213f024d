/*
 * Stands in for the spreadsheet behind the excel interfaces. One shared ExcelRecord is handed down
 * from application to workbook, worksheet and query table, so a test holding it sees the calls of
 * all of them in one list. The recorded operations go through ExcelRecord::call first, which logs
 * them and may throw, so an injected failure strikes before the operation takes effect.
 */
#pragma once

// A spreadsheet application for tests: reports any version, records every operation in order,
// keeps each imported file's text, and fails chosen operations.

#include "platform/excel/excel.h"

#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace vexhaul::test {

struct ExcelRecord {
    std::vector<std::string> calls;
    /// Worksheet name -> text of the file imported into it.
    std::map<std::string, std::string> imported;
    /// Operations that raise, by their recorded text's start ("Refresh Bad", "SaveAs", ...).
    std::set<std::string> failing;
    // Raised when a workbook is constructed and lowered by a Close that succeeds, so 0 at the end
    // of a test means that none was left open.
    int workbooksOpen = 0;

    // Logs before it looks for a failure, so a failed operation still stands in calls. Matching is
    // by prefix: "SaveAs" fails a save to whatever path, and "Refresh Bad" would also fail a sheet
    // named "Badge".
    void call(const std::string &text)
    {
        calls.push_back(text);
        for (const std::string &f : failing) {
            if (text.compare(0, f.size(), f) == 0)
                throw excel::AutomationError(excel::ErrorCode::BadArgument, "injected: " + text);
        }
    }
};

class RecordingRange : public excel::Range {
public:
    int Row() const override { return 1; }
    int Column() const override { return 1; }
};

class RecordingQueryTable : public excel::QueryTable {
public:
    RecordingQueryTable(std::shared_ptr<ExcelRecord> r, std::string sheet, std::string path)
        : m_r(std::move(r)), m_sheet(std::move(sheet)), m_path(std::move(path))
    {
    }
    void Put(excel::QueryTableProperty p, int value) override
    {
        m_r->call(std::string(excel::PropertyName(p)) + "=" + std::to_string(value));
    }
    void Refresh() override
    {
        // A failing refresh throws here and leaves no entry in imported. The file is read only
        // now, so it must still exist and be fully written at this point.
        m_r->call("Refresh " + m_sheet);
        std::ifstream in(m_path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        m_r->imported[m_sheet] = text.str();
    }
    void Delete() override { m_r->call("Delete"); }

private:
    std::shared_ptr<ExcelRecord> m_r;
    std::string m_sheet;
    std::string m_path;
};

class RecordingWorksheet : public excel::Worksheet {
public:
    RecordingWorksheet(std::shared_ptr<ExcelRecord> r, std::string name)
        : m_r(std::move(r)), m_name(std::move(name))
    {
    }
    std::string Name() const override { return m_name; }
    void SetName(const std::string &name) override
    {
        m_r->call("Name " + name);
        // The name is logged even when refused, and the worksheet then keeps its old one.
        if (name.find_first_of("?*:/\\[]") != std::string::npos)
            throw excel::AutomationError(excel::ErrorCode::NameInvalidCharacter, name);
        m_name = name;
    }
    std::shared_ptr<excel::Range> Range(const std::string &cell1) override
    {
        m_r->call("Range " + cell1 + " " + m_name);
        return std::make_shared<RecordingRange>();
    }
    std::shared_ptr<excel::QueryTable> QueryTablesAdd(const std::string &connection,
                                                      const std::shared_ptr<excel::Range> &) override
    {
        m_r->call("QueryTables.Add " + m_name);
        // Cuts off the first five characters, the length of the "TEXT;" that starts a text file
        // connection in Excel, to get the bare path.
        return std::make_shared<RecordingQueryTable>(m_r, m_name, connection.substr(5));
    }
    void Delete() override { m_r->call("Worksheet.Delete " + m_name); }

private:
    std::shared_ptr<ExcelRecord> m_r;
    std::string m_name;
};

class RecordingWorkbook : public excel::Workbook {
public:
    explicit RecordingWorkbook(std::shared_ptr<ExcelRecord> r) : m_r(std::move(r)) { ++m_r->workbooksOpen; }
    std::shared_ptr<excel::Worksheet> ActiveSheet() override
    {
        m_r->call("ActiveSheet");
        return std::make_shared<RecordingWorksheet>(m_r, "Sheet1");
    }
    std::shared_ptr<excel::Worksheet> SheetsAdd() override
    {
        m_r->call("Sheets.Add");
        // The sheet from ActiveSheet is "Sheet1", so added ones count from two: the first call
        // raises m_added to 1 and gives "Sheet2".
        return std::make_shared<RecordingWorksheet>(m_r, "Sheet" + std::to_string(++m_added + 1));
    }
    void SaveAs(const std::string &filename, int accessMode) override
    {
        m_r->call("SaveAs " + filename + " " + std::to_string(accessMode));
    }
    void Close() override
    {
        m_r->call("Close");
        // Not reached when Close is set to fail, so the workbook then still counts as open.
        --m_r->workbooksOpen;
    }

private:
    std::shared_ptr<ExcelRecord> m_r;
    int m_added = 0;
};

class RecordingApplication : public excel::Application {
public:
    explicit RecordingApplication(std::string version)
        : record(std::make_shared<ExcelRecord>()), m_version(std::move(version))
    {
    }
    std::string Version() override
    {
        record->call("Version");
        return m_version;
    }
    void Quit() override { record->call("Quit"); }
    std::shared_ptr<excel::Workbook> WorkbooksAdd(int templ) override
    {
        record->call("Workbooks.Add " + std::to_string(templ));
        return std::make_shared<RecordingWorkbook>(record);
    }

    // Shared, so a test can go on reading it after the application is gone.
    std::shared_ptr<ExcelRecord> record;

private:
    std::string m_version;
};

} // namespace vexhaul::test
