/*
 * Sets up the surroundings of a conversion and takes them down again. The constructor installs a
 * recording prompter, keeps the previous one and fixes the output settings; the destructor puts
 * the prompter back and clears the number locale, so nested benches must end in reverse order.
 * Convert writes the bytes and runs the converter, after which Sheet can read the text files.
 */
#include "vex407testbench.h"

#include "common/appservices.h"
#include "convert/vex407/vex407convertxl.h"
#include "convert/workbook/numberlocale.h"
#include "platform/ui/ui.h"

namespace vex407fixture {

TestBench::TestBench()
{
    auto prompter = std::make_unique<ui::ScriptedPrompter>();
    // Ownership moves to the ui on the next line, so the raw pointer for TakeMessages has to be
    // taken first.
    m_prompter = prompter.get();
    m_previous = ui::setPrompter(std::move(prompter));
    App().SeparatorType = "Tab";
    App().Separate = false;
    App().m_LastResult = "OK";
    SetUserNumberLocale(NumberLocale{});
}

TestBench::~TestBench()
{
    SetUserNumberLocale(std::nullopt);
    ui::setPrompter(std::move(m_previous));
}

std::string TestBench::Convert(Vex407ConvertXl &converter, const std::string &fileName,
                               const std::vector<uint8_t> &bytes)
{
    tree.write(fileName, std::string(bytes.begin(), bytes.end()));
    return converter.Convert(tree.root(), fileName, 2);
}

std::string TestBench::Sheet(const std::string &base, const std::string &sheet) const
{
    return vexhaul::test::TempTree::read(tree.path(base + "_" + sheet + ".txt"));
}

std::vector<std::string> TestBench::TakeMessages()
{
    // m_seen is the number of texts already handed out, so a second call returns just the newer
    // ones.
    const auto texts = m_prompter->texts();
    std::vector<std::string> fresh(texts.begin() + static_cast<std::ptrdiff_t>(m_seen), texts.end());
    m_seen = texts.size();
    return fresh;
}

} // namespace vex407fixture
