// The script engine: runs a list of scripts on a worker thread, one ScriptRunner each, and takes
// the answers to their prompts.

#include "scriptrunner_p.h"

namespace Quaylink {

void EngineState::runList(std::vector<Script *> scripts)
{
    int32_t listError = ErrOk;
    for (size_t i = 0; i < scripts.size(); ++i) {
        Script &script = *scripts[i];
        script.m_filesDone = 0;
        script.m_bytesDone = 0;
        int32_t e = ErrCancelled;
        if (listError == ErrOk && !aborting) {
            Packet started(PtScriptStarted);
            started << static_cast<uint32_t>(i);
            post(started);
            ScriptRunner runner(*this, script);
            e = runner.run();
            // A script ended by the loss of its link (stopped for it, or finding it gone) ends
            // with the reason the link gave: a corrupt stream, a peer that hung up, a time-out.
            if (int32_t lost = runner.linkError(); lost != ErrOk && isFatal(e)) {
                e = lost;
                if (listError == ErrOk)
                    listError = lost;
            }
        }
        script.m_error = e;
        Packet finished(PtScriptFinished);
        finished << static_cast<uint32_t>(i) << static_cast<uint32_t>(e) << script.m_filesDone
                 << script.m_bytesDone;
        post(finished);
        flush();
        if (isFatal(e) && listError == ErrOk)
            listError = e;
        if (aborting && listError == ErrOk)
            listError = ErrCancelled;
    }
    firstRequests = false;
    // The list has ended before anyone can see its completion: whoever reads it may start the
    // next list at once (a new list waits for this thread to finish posting before it starts).
    {
        std::lock_guard lock(mutex);
        running = false;
    }
    Packet completed(PtScriptListCompleted);
    completed << static_cast<uint32_t>(listError);
    post(completed);
    flush();
}

// ---------------------------------------------------------------------------------------------
// ScriptEngine

ScriptEngine::ScriptEngine(PacketHandler *handler) : m_state(std::make_shared<EngineState>())
{
    m_state->sink = handler ? handler->sink() : nullptr;
}

ScriptEngine::~ScriptEngine()
{
    Abort();
    if (m_state->worker.joinable())
        m_state->worker.join();
}

bool ScriptEngine::ExecuteScripts(int count, Script *const *scripts, bool wait)
{
    {
        std::lock_guard lock(m_state->mutex);
        if (m_state->running)
            return false;
        m_state->running = true;
    }
    if (m_state->worker.joinable())
        m_state->worker.join();
    m_state->aborting = false;
    // From now on: a link lost before the first script begins is its to open again.
    m_state->firstRequests = true;
    std::vector<Script *> list;
    for (int i = 0; i < count && scripts; ++i)
        if (scripts[i])
            list.push_back(scripts[i]);
    m_state->worker = std::thread([state = m_state, list] { state->runList(list); });
    if (wait)
        m_state->worker.join();
    return true;
}

bool ScriptEngine::IsRunning() const
{
    std::lock_guard lock(m_state->mutex);
    return m_state->running;
}

void ScriptEngine::SetReplyTime(int ms)
{
    m_state->replyTimeMs = ms;
}

bool ScriptEngine::InFirstRequests() const
{
    return m_state->firstRequests;
}

void ScriptEngine::Abort()
{
    std::lock_guard lock(m_state->mutex);
    if (!m_state->running)
        return;
    m_state->aborting = true;
    m_state->changed.notify_all();
}

void ScriptEngine::DirPromptReply(TransferOption reply) { m_state->answer(PtDirPrompt, reply); }
void ScriptEngine::FilePromptReply(TransferOption reply) { m_state->answer(PtFilePrompt, reply); }
void ScriptEngine::FileErrorReply(TransferOption reply) { m_state->answer(PtFileError, reply); }
void ScriptEngine::DirFileMismatchPromptReply(bool stop) { m_state->answer(PtDirFileMismatch, stop ? 1 : 0); }

} // namespace Quaylink
