/*
 * Keeps one host pointer for the whole process and falls back to a built-in host while it is null.
 */
#include "instrument/instrumenthost.h"

#include "common/appservices.h"

namespace instrument {

namespace {

InstrumentHost *g_host = nullptr;

} // namespace

std::string InstrumentHost::TransferFolder()
{
    return common::App().GetTransferTempPath();
}

InstrumentHost &CurrentInstrumentHost()
{
    // Lives until the process exits, so a returned reference to it stays valid.
    static InstrumentHost headless;
    return g_host ? *g_host : headless;
}

void SetInstrumentHost(InstrumentHost *host)
{
    g_host = host;
}

} // namespace instrument
