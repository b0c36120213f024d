#include "platform/automation/automation.h"
#include "support/temptree.h"

#include <cstdlib>
#include <gtest/gtest.h>

using vexhaul::test::TempTree;

namespace {

const automation::DocumentType kType{"Test.Document", "Test <Document> & Co", "application/x-test-document",
                                     "tdoc", "com.example.Test", "Test"};

// XDG_DATA_HOME inside a temp tree for one test.
class DocTypeDataHome {
public:
    DocTypeDataHome()
    {
        if (const char *old = std::getenv("XDG_DATA_HOME"))
            m_old = old, m_hadOld = true;
        setenv("XDG_DATA_HOME", tree.mkdir("data").c_str(), 1);
    }
    ~DocTypeDataHome()
    {
        if (m_hadOld)
            setenv("XDG_DATA_HOME", m_old.c_str(), 1);
        else
            unsetenv("XDG_DATA_HOME");
    }
    TempTree tree;

private:
    std::string m_old;
    bool m_hadOld = false;
};

} // namespace

TEST(DocumentType, RegisterWritesPackageAndEntryAndUnregisterLeavesNothing)
{
    DocTypeDataHome home;
    std::string error;
    ASSERT_TRUE(automation::RegisterDocumentType(kType, "/opt/my apps/50%\"$x\"/prog", &error)) << error;
    const std::string entry = TempTree::read(home.tree.path("data/applications/com.example.Test.desktop"));
    EXPECT_NE(entry.find("Exec=\"/opt/my apps/50%%\\\\\"\\\\$x\\\\\"/prog\" %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=application/x-test-document;\n"), std::string::npos);
    const std::string package = TempTree::read(home.tree.path("data/mime/packages/Test.Document.xml"));
    EXPECT_NE(package.find("<comment>Test &lt;Document&gt; &amp; Co</comment>"), std::string::npos) << package;
    EXPECT_NE(package.find("<glob pattern=\"*.tdoc\"/>"), std::string::npos);

    ASSERT_TRUE(automation::UnregisterDocumentType(kType, &error)) << error;
    EXPECT_EQ(home.tree.list("data"), std::vector<std::string>{});
    EXPECT_TRUE(automation::UnregisterDocumentType(kType, &error)) << "nothing to remove is no failure";
}

TEST(DocumentType, UnregisterKeepsOtherPackagesAndTheirDatabase)
{
    DocTypeDataHome home;
    home.tree.write("data/mime/packages/other.xml",
                    "<?xml version=\"1.0\"?>\n<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">"
                    "<mime-type type=\"application/x-other\"><glob pattern=\"*.oth\"/></mime-type></mime-info>\n");
    home.tree.write("data/applications/keep.desktop", "[Desktop Entry]\n");
    ASSERT_TRUE(automation::RegisterDocumentType(kType, "/usr/bin/prog"));
    ASSERT_TRUE(automation::UnregisterDocumentType(kType));
    EXPECT_EQ(home.tree.list("data/applications"), std::vector<std::string>{"keep.desktop"});
    EXPECT_EQ(home.tree.list("data/mime/packages"), std::vector<std::string>{"other.xml"});
}

TEST(DocumentType, RefusesRelativeAndControlCharacterPaths)
{
    DocTypeDataHome home;
    EXPECT_FALSE(automation::RegisterDocumentType(kType, "bin/prog"));
    EXPECT_FALSE(automation::RegisterDocumentType(kType, "/usr/bin/prog\nExec=/bin/sh"));
    EXPECT_EQ(home.tree.list("data"), std::vector<std::string>{});
}
