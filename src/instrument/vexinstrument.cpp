/*
 * Connects an instrument during construction and keeps a mutex-guarded map of named tags, in which
 * a tag with a null value still counts as present.
 */
#include "instrument/vexinstrument.h"

#include <algorithm>
#include <cctype>

namespace instrument {

CVexInstrument::CVexInstrument(const std::string &connection, std::uintptr_t owner) : CVexCOM(owner)
{
    if (connection.empty())
        return;
    std::string reply = SendCommand("SetConnection " + connection);
    // Going through unsigned char keeps tolower defined for negative char values.
    std::transform(reply.begin(), reply.end(), reply.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (reply == "ok")
        SetConnection(connection);
}

CVexInstrument::~CVexInstrument()
{
    std::lock_guard<std::mutex> lock(m_TagLock);
    m_Tags.clear();
}

void CVexInstrument::SetTag(const std::string &name, std::unique_ptr<CTagObject> value)
{
    std::lock_guard<std::mutex> lock(m_TagLock);
    // A replaced value is destroyed while m_TagLock is held, so its destructor must not call the
    // tag methods: the mutex is not recursive.
    m_Tags[name] = std::move(value);
}

void CVexInstrument::RemoveTag(const std::string &name)
{
    std::lock_guard<std::mutex> lock(m_TagLock);
    m_Tags.erase(name);
}

bool CVexInstrument::HasTag(const std::string &name) const
{
    std::lock_guard<std::mutex> lock(m_TagLock);
    return m_Tags.count(name) != 0;
}

} // namespace instrument
