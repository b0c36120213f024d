// A transfer script: its two ends, folders, files and the answers to its questions.

#include "quaylink.h"

namespace Quaylink {

Script::Script()
{
    // Until an option is set, decide() asks each time, and writesInBackground() declines because
    // file errors must be asked about before the next write.
    for (auto &o : m_options)
        o = ToAsk;
}

Script::~Script() = default;

void Script::SetSrcServer(FileServer *server, bool takeOwnership)
{
    m_src.Use(server, takeOwnership);
}

void Script::SetSrcServer(int type, const std::string &connection)
{
    m_src.Name(type, connection);
}

void Script::SetDstServer(FileServer *server, bool takeOwnership)
{
    m_dst.Use(server, takeOwnership);
}

void Script::SetDstServer(int type, const std::string &connection)
{
    m_dst.Name(type, connection);
}

void Script::SetPromptOption(PromptType type, TransferOption option)
{
    // An out-of-range type is ignored, since it would index outside m_options.
    if (type >= 0 && type < kPromptTypeCount)
        m_options[type] = option;
}

TransferOption Script::PromptOption(PromptType type) const
{
    if (type < 0 || type >= kPromptTypeCount)
        return ToAsk;
    // The worker thread loads this afresh for each decision, so an option changed mid-run applies
    // from the next one.
    return static_cast<TransferOption>(m_options[type].load());
}

} // namespace Quaylink
