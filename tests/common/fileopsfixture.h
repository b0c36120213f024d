#pragma once

// The file-operation tests' fixture: a tree of their own, the freedesktop trash inside it
// ($XDG_DATA_HOME points into the tree) and a scripted prompter.

#include "platform/ui/ui.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

class FileOpsFixture : public testing::Test {
protected:
    void SetUp() override
    {
        ::setenv("XDG_DATA_HOME", tree.mkdir("xdg").c_str(), 1);
        auto p = std::make_unique<ui::ScriptedPrompter>();
        prompter = p.get();
        previous = ui::setPrompter(std::move(p));
    }
    void TearDown() override { ui::setPrompter(std::move(previous)); }

    /// Where the trash keeps an item called @p name.
    std::string trashed(const std::string &name) const { return tree.path("xdg/Trash/files/" + name); }

    vexhaul::test::TempTree tree;
    ui::ScriptedPrompter *prompter = nullptr;
    std::unique_ptr<ui::Prompter> previous;
};
