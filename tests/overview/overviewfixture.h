#pragma once

// Shared set-up of the overview dialog tests: a private settings file and a scripted prompter,
// so tests neither read the user's profile nor block on a message box.

#include "common/appservices.h"
#include "platform/measreader/measreader.h"
#include "platform/profile/profile.h"
#include "platform/ui/ui.h"
#include "support/temptree.h"

#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const CFunction &f, std::ostream *os)
{
    *os << "(" << f.m_Network << ", " << f.m_Timecon << ", " << f.m_Function << ")";
}

class OverviewFixture : public testing::Test {
protected:
    void SetUp() override
    {
        common::App().UseSettingsFile(tree.path("VexHaul.ini"));
        common::App().m_LastResult = "OK";
        auto scripted = std::make_unique<ui::ScriptedPrompter>();
        prompter = scripted.get();
        previous = ui::setPrompter(std::move(scripted));
    }
    void TearDown() override
    {
        ui::setPrompter(std::move(previous));
        common::App().UseSettingsFile(tree.path("unused.ini"));
    }

    vexhaul::test::TempTree tree;
    ui::ScriptedPrompter *prompter = nullptr;
    std::unique_ptr<ui::Prompter> previous;
};
