// A transfer script: its two ends, folders, files and the answers to its questions.

#include "quaylink.h"

namespace Quaylink {

Script::Script()
{
    for (auto &o : m_options)
        o = ToAsk;
}

Script::~Script() = default;

void Script::SetSrcServer(FileServer *server, bool takeOwnership)
{
    m_src.server = server;
    m_src.owned.reset(takeOwnership ? server : nullptr);
}

void Script::SetSrcServer(int type, const std::string &connection)
{
    m_src.server = nullptr;
    m_src.owned.reset();
    m_src.type = type;
    m_src.text = connection;
}

void Script::SetDstServer(FileServer *server, bool takeOwnership)
{
    m_dst.server = server;
    m_dst.owned.reset(takeOwnership ? server : nullptr);
}

void Script::SetDstServer(int type, const std::string &connection)
{
    m_dst.server = nullptr;
    m_dst.owned.reset();
    m_dst.type = type;
    m_dst.text = connection;
}

void Script::SetPromptOption(PromptType type, TransferOption option)
{
    if (type >= 0 && type < kPromptTypeCount)
        m_options[type] = option;
}

TransferOption Script::PromptOption(PromptType type) const
{
    if (type < 0 || type >= kPromptTypeCount)
        return ToAsk;
    return static_cast<TransferOption>(m_options[type].load());
}

} // namespace Quaylink
