// Connection texts whose lists nest far deeper than a recursion's stack would allow: the
// option search walks them without recursion and finds what a shallow text gives.
#include "common/listtext.h"
#include "platform/vexsrv/world_p.h"

#include <gtest/gtest.h>

#include <string>

namespace {

/// @p inner wrapped in @p depth braces.
std::string nested(const std::string &inner, int depth)
{
    return std::string(depth, '{') + inner + std::string(depth, '}');
}

} // namespace

TEST(DeepConnectionLists, TheInstrumentOptionIsFoundOrMissedAtAnyDepth)
{
    struct Case {
        std::string text;
        bool found;
        std::string id;
    };
    const Case cases[] = {
        {"vex412.com1,{instrument=meter}", true, "meter"},
        {"vex412.com1," + nested("instrument=deep\\,one", 100000), true, "deep,one"},
        {"vex412.com1,{" + nested("x", 100000) + ",instrument=after}", true, "after"},
        {"vex412.com1," + nested("", 100000), false, ""},
        {nested("vex412", 100000), false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.substr(0, 40));
        std::string id;
        EXPECT_EQ(vexsrv::FindInstrumentOption(CMultiArray(c.text), id), c.found);
        EXPECT_EQ(id, c.id);
    }
}

TEST(DeepConnectionLists, TheFirstValueIsTakenDepthFirstFromTheLeft)
{
    const CMultiArray list("{{},{" + nested("first", 100000) + "}},second");
    const CMultiArray *value =
        vexsrv::FindFirstValue(list, [](const CMultiArray &node) { return !node.GetValue().empty(); });
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetValue(), "first");
    EXPECT_EQ(vexsrv::FindFirstValue(list, [](const CMultiArray &) { return false; }), nullptr);
}
