/*
 * Stores log, status and progress values before emitting their signals, so a directly connected
 * slot already reads the new state through the getters; result rows are stored without a signal.
 */
#include "enginereport.h"

#include "tyrserver/bracetext.h"
#include "tyrserver/tyrtexts.h"

namespace tyrserver {

void EngineReport::SetText(const std::string &text, bool append)
{
    if (append) {
        // Even an empty log gets the leading "\r\n", while observers receive the bare line.
        m_LogText += "\r\n" + text;
        emit logAppended(text);
        return;
    }
    m_LogText = text;
    emit logReplaced(text);
}

void EngineReport::SetStatus(const std::string &text)
{
    m_StatusText = text;
    emit statusChanged(text);
}

void EngineReport::SetProgress(int file, int total)
{
    m_FileProgress = file;
    m_TotalProgress = total;
    emit progressChanged(file, total);
}

void EngineReport::AddResultRow(const std::string &name, const std::string &reason)
{
    m_LastResult += ",{" + EscapeBraceText(name) + "," + reason + "}";
}

void EngineReport::ShowTransferCompleted()
{
    emit transferCompleted();
    SetText(texts::kTransferCompleted, true);
}

} // namespace tyrserver
