// VexRoam start-up. The browser is not built yet: the program reports its version and the
// settings file it uses, then ends.
#include "common/appservices.h"
#include "platform/profile/profile.h"

#include <cstdio>

int main(int argc, char **argv)
{
    AppServices &app = App();
    app.LoadOutputSettings();
    std::printf("VexRoam %s\n", app.m_VersionText.c_str());
    std::printf("settings: %s\n", app.Settings().path().c_str());
    return 0;
}
