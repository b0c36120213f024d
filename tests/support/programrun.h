#pragma once

// Runs one of our programs from a test as a user or a script would: in the test's own
// environment with the variables of a private world added, offscreen, without leak checks (the
// program's own tests check its leaks).
//
// @code
//   const ProgramRun run = RunProgram(VEXROAM_EXE, {"-RegServer"}, world);
//   EXPECT_EQ(run.code, 0) << run.out;
// @endcode

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <map>
#include <string>

namespace vexhaul::test {

/// How a program ended: its exit code (-1 when it crashed or did not end in time) and what it
/// wrote to its standard output and error.
struct ProgramRun {
    int code = -1;
    std::string out;
};

/// The test's environment with @p world's variables, offscreen and without leak checks.
inline QProcessEnvironment ProgramEnvironment(const std::map<std::string, std::string> &world)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto &[name, value] : world)
        env.insert(QString::fromStdString(name), QString::fromStdString(value));
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("ASAN_OPTIONS", "detect_leaks=0");
    return env;
}

/// Runs @p program with @p arguments in @p world to its end, waiting at most @p limitMs.
inline ProgramRun RunProgram(const QString &program, const QStringList &arguments,
                             const std::map<std::string, std::string> &world, int limitMs = 60000)
{
    QProcess p;
    p.setProcessEnvironment(ProgramEnvironment(world));
    p.start(program, arguments);
    const bool ended = p.waitForFinished(limitMs);
    ProgramRun run;
    run.code = ended && p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = (p.readAllStandardOutput() + p.readAllStandardError()).toStdString();
    return run;
}

} // namespace vexhaul::test
