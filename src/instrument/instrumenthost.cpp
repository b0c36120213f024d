#include "instrument/instrumenthost.h"

#include "common/fileops.h"

namespace {

InstrumentHost *g_host = nullptr;

} // namespace

std::string InstrumentHost::TransferFolder()
{
    const std::string folder = GetTempFolder() + "/vxr.tmp";
    CreateDirectoryPath(folder);
    return folder;
}

InstrumentHost &CurrentInstrumentHost()
{
    static InstrumentHost headless;
    return g_host ? *g_host : headless;
}

void SetInstrumentHost(InstrumentHost *host)
{
    g_host = host;
}
