// The development tools answer --help with their usage on standard output and success, and a
// wrong command line with their usage on standard error and exit code 2.

#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct ToolRun {
    // Stays -1, which matches neither expected code, when the tool does not start, crashes or
    // takes longer than 30 seconds.
    int exitCode = -1;
    std::string out;
    std::string err;
};

ToolRun RunTool(const char *program, const QStringList &arguments)
{
    QProcess process;
    process.start(QString::fromUtf8(program), arguments);
    ToolRun run;
    // Covers a failed start too, as waitForFinished then returns false. A tool still running is
    // killed when process is destroyed.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput().toStdString();
    run.err = process.readAllStandardError().toStdString();
    return run;
}

TEST(ToolUsage, HelpAndWrongCommandLinesAnswerWithTheUsage)
{
    struct Tool {
        const char *name;
        const char *program;
    };
    const std::vector<Tool> tools = {{"measdump", MEASDUMP_EXE}, {"measgen", MEASGEN_EXE}, {"quayfsd", QUAYFSD_EXE}};
    for (const Tool &tool : tools) {
        SCOPED_TRACE(tool.name);
        // The blank after the name makes sure that the whole name is matched.
        const std::string usage = std::string("usage: ") + tool.name + " ";
        for (const char *help : {"--help", "-h"}) {
            const ToolRun run = RunTool(tool.program, {help});
            EXPECT_EQ(run.exitCode, 0);
            EXPECT_TRUE(run.out.starts_with(usage)) << run.out;
            EXPECT_EQ(run.err, "");
        }
        // --help wins wherever it stands.
        EXPECT_EQ(RunTool(tool.program, {"some.vbf", "--help"}).exitCode, 0);

        // An unknown option alone, one between two operands, and no arguments at all.
        for (const QStringList &wrong : {QStringList{"--bogus"}, QStringList{"a", "-x", "b"}, QStringList{}}) {
            SCOPED_TRACE(wrong.join(' ').toStdString());
            const ToolRun run = RunTool(tool.program, wrong);
            EXPECT_EQ(run.exitCode, 2);
            EXPECT_EQ(run.out, "");
            // Searched for anywhere in the text, since an error message may stand before the
            // usage; the help output above has to start with it.
            EXPECT_NE(run.err.find(usage), std::string::npos) << run.err;
        }
    }
}

} // namespace
