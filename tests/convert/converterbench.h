#pragma once

// What the raw-file converter tests share: a temp folder, a recording prompter, fixed output
// settings (TAB-separated text, decimal point) and helpers to convert bytes and read the sheets
// back.
//
// @code
//   vexhaul::test::ConverterBench bench;
//   bench.Convert<Vex412ConvertXl>("level.vbf", bytes);   // a converter of its own
//   std::vector<std::string> lines = bench.SheetLines("level", "Level");
// @endcode

#include "common/appservices.h"
#include "convert/workbook/numberlocale.h"
#include "support/scopedprompter.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace vexhaul::test {

class ConverterBench {
public:
    ConverterBench()
    {
        common::App().SeparatorType = "Tab";
        common::App().Separate = false;
        common::App().m_LastResult = "OK";
        convert::SetUserNumberLocale(convert::NumberLocale{});
    }
    ~ConverterBench() { convert::SetUserNumberLocale(std::nullopt); }
    ConverterBench(const ConverterBench &) = delete;
    ConverterBench &operator=(const ConverterBench &) = delete;

    /// Writes @p bytes as @p fileName into the temp folder and converts it to text sheets with a
    /// Converter of its own (Converter::Convert(folder, fileName, kind)).
    template <class Converter>
    std::string Convert(const std::string &fileName, const std::vector<uint8_t> &bytes)
    {
        tree.write(fileName, std::string(bytes.begin(), bytes.end()));
        return Converter::Convert(tree.root(), fileName, 2);
    }
    /// Contents of the sheet file "<base>_<sheet>.txt" ("" when missing).
    std::string Sheet(const std::string &base, const std::string &sheet) const
    {
        return TempTree::read(tree.path(base + "_" + sheet + ".txt"));
    }
    /// The sheet's lines, without their CR LF.
    std::vector<std::string> SheetLines(const std::string &base, const std::string &sheet) const
    {
        return Lines(tree.path(base + "_" + sheet + ".txt"));
    }
    /// The lines (without CR LF) of a text file.
    static std::vector<std::string> Lines(const std::string &path)
    {
        const std::string text = TempTree::read(path);
        std::vector<std::string> lines;
        for (std::size_t start = 0; start < text.size();) {
            std::size_t end = text.find("\r\n", start);
            if (end == std::string::npos)
                end = text.size();
            lines.push_back(text.substr(start, end - start));
            start = end + 2;
        }
        return lines;
    }
    /// Texts of every box shown so far.
    std::vector<std::string> Messages() const { return m_prompter->texts(); }
    /// Texts of the boxes shown since the last call.
    std::vector<std::string> TakeMessages()
    {
        const auto texts = m_prompter->texts();
        std::vector<std::string> fresh(texts.begin() + static_cast<std::ptrdiff_t>(m_seen), texts.end());
        m_seen = texts.size();
        return fresh;
    }

    TempTree tree;

private:
    ScopedPrompter m_prompter;
    std::size_t m_seen = 0;
};

/// A file a raw-file converter refuses or cannot read.
struct ConversionRefusal {
    const char *name;
    std::string fileName;
    std::vector<uint8_t> bytes;
    bool writeFile; ///< false: the file does not exist
    std::vector<std::string> messages;
    bool saved; ///< an empty two-sheet workbook ("Data", "Setup") is saved all the same
};

/// Converts each case on a bench of its own and checks the boxes shown and what was written:
/// the empty "Data" and "Setup" sheets when saved, else nothing beside the file.
template <class Converter> void ExpectRefusals(const std::vector<ConversionRefusal> &cases)
{
    for (const ConversionRefusal &c : cases) {
        SCOPED_TRACE(c.name);
        ConverterBench bench;
        const std::string result = c.writeFile ? bench.Convert<Converter>(c.fileName, c.bytes)
                                               : Converter::Convert(bench.tree.root(), c.fileName, 2);
        EXPECT_EQ(bench.TakeMessages(), c.messages);
        const std::string base = c.fileName.substr(0, c.fileName.size() - 4);
        if (c.saved) {
            EXPECT_NE(result, "");
            EXPECT_EQ(bench.Sheet(base, "Data"), "\r\n");
            EXPECT_EQ(bench.Sheet(base, "Setup"), "\r\n");
        } else {
            EXPECT_EQ(result, "");
            EXPECT_EQ(bench.tree.list(), std::vector<std::string>{c.fileName});
        }
    }
}

} // namespace vexhaul::test
