#pragma once

// The file-operation tests' fixture: a tree of their own, the freedesktop trash inside it
// ($XDG_DATA_HOME points into the tree) and a scripted prompter.

#include "support/scopedenv.h"
#include "support/scopedprompter.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

#include <string>

class FileOpsFixture : public testing::Test {
protected:
    /// Where the trash keeps an item called @p name.
    std::string trashed(const std::string &name) const { return tree.path("xdg/Trash/files/" + name); }

    vexhaul::test::TempTree tree;
    vexhaul::test::ScopedEnv dataHome{"XDG_DATA_HOME", tree.mkdir("xdg")};
    vexhaul::test::ScopedPrompter prompter;
};
