#pragma once

// A fixture for copies over links that fail: a file server of the test, a handler for the
// engine's notifications, and a download of B:\MEAS from it into a folder of the test.

#include "quaylinktest.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace vexhaul::test {

class LinkFaults : public testing::Test {
protected:
    /// A download of @p name from B:\MEAS into pc/, every option "transfer" but those given.
    void setUpDownload(Quaylink::Script &script, const std::string &name,
                       std::vector<std::pair<Quaylink::PromptType, Quaylink::TransferOption>> options = {})
    {
        script.SetSrcServer(&server, false);
        script.SetDstServer(Quaylink::CtLocal, "");
        script.SetSrcDir("B:\\MEAS");
        script.SetDstDir(tree.path("pc"));
        script.AddSelectedFile(name);
        for (int t = 0; t < Quaylink::kPromptTypeCount; ++t)
            script.SetPromptOption(static_cast<Quaylink::PromptType>(t), Quaylink::ToTransfer);
        for (auto [type, option] : options)
            script.SetPromptOption(type, option);
    }

    int32_t waitListCompleted(int ms = 60000)
    {
        Quaylink::Packet done = handler.WaitForPacket(Quaylink::PtScriptListCompleted, ms);
        EXPECT_FALSE(done.IsNull());
        uint32_t error = 0xFFFFFFFF;
        done >> error;
        return static_cast<int32_t>(error);
    }

    /// Writes @p count small files into inst/B/MEAS/@p folder.
    void writeFolder(const std::string &folder, int count)
    {
        for (int i = 0; i < count; ++i)
            tree.write("inst/B/MEAS/" + folder + "/f" + std::to_string(100 + i) + ".bin",
                       "file " + std::to_string(i));
    }

    TempTree tree;
    Quaylink::PacketHandler handler{nullptr, 1124};
    Quaylink::FileServer server;
};

} // namespace vexhaul::test
