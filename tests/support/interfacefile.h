#pragma once

// The D-Bus interface files shipped in data/dbus-1/interfaces/: each must describe its
// interface exactly as the running object's introspection does. Run a test with
// VEXHAUL_UPDATE_REFERENCES=1 to (re)write the file from the object instead of comparing.

#include "support/temptree.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace vexhaul::test {

/// The whole file for interface @p name whose "<interface>" element is @p interfaceXml.
inline std::string InterfaceFileText(const std::string &interfaceXml)
{
    return "<!DOCTYPE node PUBLIC \"-//freedesktop//DTD D-BUS Object Introspection 1.0//EN\"\n"
           "\"http://www.freedesktop.org/standards/dbus/1.0/introspect.dtd\">\n<node>\n" +
           interfaceXml + "</node>\n";
}

inline void ExpectInterfaceFile(const std::string &name, const std::string &interfaceXml)
{
    const std::string path = std::string(VEXHAUL_SOURCE_DIR) + "/data/dbus-1/interfaces/" + name + ".xml";
    const std::string text = InterfaceFileText(interfaceXml);
    if (std::getenv("VEXHAUL_UPDATE_REFERENCES")) {
        std::ofstream(path, std::ios::binary) << text;
        return;
    }
    EXPECT_EQ(TempTree::read(path), text) << path << " does not describe the interface the program exports";
}

} // namespace vexhaul::test
