#pragma once

// What the converter tests share: a temp folder, a recording prompter, fixed output settings
// (TAB-separated text, decimal point) and helpers to convert bytes and read the sheets back.

#include "support/temptree.h"

#include <memory>
#include <string>
#include <vector>

namespace ui {
class Prompter;
class ScriptedPrompter;
} // namespace ui

class Vex407ConvertXl;

namespace vex407fixture {

class TestBench {
public:
    TestBench();
    ~TestBench();
    TestBench(const TestBench &) = delete;
    TestBench &operator=(const TestBench &) = delete;

    /// Writes @p bytes as @p fileName into the temp folder and converts it to text sheets.
    std::string Convert(Vex407ConvertXl &converter, const std::string &fileName,
                        const std::vector<uint8_t> &bytes);
    /// Contents of the sheet file "<base>_<sheet>.txt" ("" when missing).
    std::string Sheet(const std::string &base, const std::string &sheet) const;
    /// Texts of the boxes shown since the last call.
    std::vector<std::string> TakeMessages();

    vexhaul::test::TempTree tree;

private:
    ui::ScriptedPrompter *m_prompter = nullptr;
    std::unique_ptr<ui::Prompter> m_previous;
    std::size_t m_seen = 0;
};

} // namespace vex407fixture
