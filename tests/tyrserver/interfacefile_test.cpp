// The shipped interface file of TyrServer's bus object describes what the object exports.
#include "platform/automation/automation.h"
#include "support/interfacefile.h"
#include "tyrserver/tyradaptor.h"

#include <gtest/gtest.h>

TEST(InterfaceFiles, TyrServerObjectMatchesItsShippedDescription)
{
    const QString xml = automation::InterfaceDescription(tyrserver::TyrAdaptor::staticMetaObject,
                                                         QStringLiteral("com.vexmoor.TyrServer.Tyr"));
    ASSERT_TRUE(xml.contains(QStringLiteral("com.vexmoor.TyrServer.Tyr")));
    vexhaul::test::ExpectInterfaceFile("com.vexmoor.TyrServer.Tyr", xml.toStdString());
}
