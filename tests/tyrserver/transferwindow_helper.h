#pragma once

// A transfer engine, its window and its Tyr object connected over the Unix-socket link to quayfsd
// serving a fixture instrument; message boxes and transfer prompts answered by scripted prompters.

#include "instrument_helper.h"
#include "tyrserver/bracetext.h"
#include "tyrserver/choiceprompter.h"
#include "tyrserver/ctyr.h"
#include "tyrserver/engine/transferengine.h"
#include "tyrserver/tyrserverdlg.h"

#include "support/scopedprompter.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <memory>

namespace vexhaul::test {

class WindowFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto choices = std::make_unique<tyrserver::ScriptedChoicePrompter>();
        answers = choices.get();
        engine.Questions().SetChoicePrompter(std::move(choices));
        peer = std::make_unique<Quayfsd>(instrument);
    }

    void connectPeer()
    {
        ASSERT_EQ(engine.SetConnection(tyrserver::CtNamedPipe, instrument.socketPath()),
                  "{OK},{1," + instrument.socketPath() + "}");
    }

    /// Lets queued packets reach the engine until @p done or @p ms have passed.
    template <typename F> bool processUntil(F done, int ms = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    /// Lets the running transfer end; false when the server is still busy after ten seconds.
    bool transferEnds()
    {
        return processUntil([&] { return tyr.Busy() == 0; }, 10000);
    }

    FixtureInstrument instrument;
    std::unique_ptr<Quayfsd> peer;
    tyrserver::TransferEngine engine;
    tyrserver::CTyrServerDlg window{engine};
    tyrserver::CTyr tyr{engine, window};
    ScopedPrompter boxes;
    tyrserver::ScriptedChoicePrompter *answers = nullptr;
};

} // namespace vexhaul::test
