// The transfer window against a file server that lists without end.
#include "tyrserver/bracetext.h"
#include "tyrserver/tyrserverdlg.h"

#include "platform/quaylink/scriptedpeer.h"
#include "platform/ui/ui.h"
#include "support/temptree.h"

#include <gtest/gtest.h>

using namespace tyr;
using vexhaul::test::ScriptedPeer;
using vexhaul::test::TempTree;

namespace {

/// A server whose folder B:\MEAS never ends: every listing reply holds @p perReply entries and
/// says more follow.
ScriptedPeer::Script endlessFolder(int perReply)
{
    return [perReply](Quaylink::Packet &request) {
        Quaylink::Packet out = ScriptedPeer::replyTo(request);
        if (request.Type() == Quaylink::PtChangeDirectory) {
            out << uint32_t(0) << std::string("B:\\MEAS");
        } else if (request.Type() == Quaylink::PtReadDirectory) {
            bool full = false, start = false;
            request >> full >> start;
            out << full << start;
            for (int i = 0; i < perReply; ++i)
                Quaylink::WriteFileInfoToPacket(out, Quaylink::FileInfo("M" + std::to_string(i), 0x80, 1, 1),
                                                full);
            out << true;
        } else {
            out << uint32_t(0);
        }
        ScriptedPeer::Answer answer;
        answer.replies.push_back(out);
        return answer;
    };
}

TEST(TyrHostilePeer, AnEndlessListingEndsWithAnErrorRecord)
{
    struct Case {
        const char *what;
        int perReply;
        const char *result;
    };
    const Case cases[] = {
        {"entries without end", 100, "{name},{error, name},{Too many entries in filelist,B:\\MEAS}"},
        {"empty replies without end", 0, "{name},{error, name},{Timeout getting filelist,B:\\MEAS}"},
    };
    auto previous = ui::setPrompter(std::make_unique<ui::ScriptedPrompter>());
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        TempTree tree;
        ScriptedPeer peer(tree.path("peer.sock"), endlessFolder(c.perReply));
        CTyrServerDlg window;
        window.SetTimeouts(5000, 2000);
        window.SetListLimits(500, 500);
        ASSERT_EQ(window.SetConnection(CtNamedPipe, peer.path()).rfind("{OK}", 0), 0u);
        EXPECT_EQ(window.GetFileList("B:\\MEAS"), c.result);
        EXPECT_EQ(window.LogText(), c.result);
    }
    ui::setPrompter(std::move(previous));
}

} // namespace
