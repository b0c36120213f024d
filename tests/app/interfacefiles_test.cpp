// The shipped interface files of VexRoam's bus objects describe what the objects export.
#include "app/appserver.h"
#include "app/documentobject.h"
#include "platform/automation/automation.h"
#include "support/interfacefile.h"

#include <gtest/gtest.h>

using namespace app;

// Builds the interface text straight from each class's static meta-object, so no server or
// document is created, and hands it to ExpectInterfaceFile under the same interface name.
TEST(InterfaceFiles, VexRoamObjectsMatchTheirShippedDescriptions)
{
    const struct {
        const char *name;
        const QMetaObject *meta;
    } objects[] = {{"com.vexmoor.VexRoam.Application", &CAppServer::staticMetaObject},
                   {kDocumentInterface, &CDocumentObject::staticMetaObject}};
    for (const auto &object : objects) {
        SCOPED_TRACE(object.name);
        const QString xml = automation::InterfaceDescription(*object.meta, QString::fromLatin1(object.name));
        // Stops before the comparison when the text lacks its own interface name.
        ASSERT_TRUE(xml.contains(QString::fromLatin1(object.name)));
        vexhaul::test::ExpectInterfaceFile(object.name, xml.toStdString());
    }
}
