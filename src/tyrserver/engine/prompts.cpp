// The questions of a running list: directory and file prompts, file errors and directory/file
// mismatches.
#include "listquestions.h"

#include "enginereport.h"
#include "scriptlists.h"

#include "tyrserver/bracetext.h"
#include "tyrserver/tyrtexts.h"

#include "platform/quaylink/quaylink.h"

#include <memory>

namespace tyrserver {

namespace {

// Indexes of the choices, as the lists below show them.
constexpr int kChoiceSkip = 0;
constexpr int kChoiceSkipAll = 1;
constexpr int kChoiceTransfer = 2;
constexpr int kChoiceTransferAll = 3;

/// The caption and the first @p count of the choices "Skip", "Skip All", "Transfer",
/// "Transfer All".
std::vector<std::string> choices(const std::string &caption, int count)
{
    static constexpr const char *kAll[] = {texts::kSkip, texts::kSkipAll, texts::kTransfer,
                                           texts::kTransferAll};
    std::vector<std::string> options{caption};
    options.insert(options.end(), kAll, kAll + count);
    return options;
}

std::vector<std::string> placeholderChoices()
{
    std::vector<std::string> options{texts::kTitlePlaceholder};
    options.insert(options.end(), 7, texts::kChoicePlaceholder);
    return options;
}

struct PromptFields {
    Quaylink::PromptType type = Quaylink::PtDirBoth;
    Quaylink::String srcName;
    Quaylink::String dstName;
    Quaylink::FileInfo srcInfo;
    Quaylink::FileInfo dstInfo;
};

PromptFields readPrompt(Quaylink::Packet &packet)
{
    PromptFields f;
    Quaylink::String srcPath;
    bool hasSource = false;
    bool hasDestination = false;
    packet >> f.type >> f.srcName >> f.dstName >> srcPath >> hasSource >> hasDestination;
    if (hasSource)
        Quaylink::ReadFileInfoFromPacket(Quaylink::Packet(packet), f.srcInfo, true);
    if (hasDestination)
        Quaylink::ReadFileInfoFromPacket(Quaylink::Packet(packet), f.dstInfo, true);
    return f;
}

} // namespace

ListQuestions::ListQuestions(ScriptLists &lists, EngineReport &report)
    : m_Lists(lists), m_Report(report), m_ChoicePrompter(std::make_unique<ScriptedChoicePrompter>())
{
}

void ListQuestions::SetChoicePrompter(std::unique_ptr<ChoicePrompter> prompter)
{
    m_ChoicePrompter = std::move(prompter);
}

bool ListQuestions::IsAsking(uint64_t list) const
{
    return list == m_Lists.ListSerial() && m_Lists.IsTransferRunning();
}

bool ListQuestions::QuestionStillOpen(uint64_t list) const
{
    // An upload's call answers in its time: its questions close with it.
    return IsAsking(list) && !m_Lists.UploadTimeUp(list);
}

int ListQuestions::SelectForRunningList(const std::vector<std::string> &options, bool skipWhenNobody)
{
    const uint64_t list = m_Lists.ListSerial();
    // A prompt of a list that has ended meanwhile (stopped, its link lost) has nobody waiting.
    if (!IsAsking(list))
        return -1;
    const int choice = m_ChoicePrompter->Select(options, [this, list] { return QuestionStillOpen(list); });
    // While the dialog was open the list may have ended, and another may have started.
    if (!IsAsking(list))
        return -1;
    if (choice == ChoicePrompter::kNobodyToAsk && skipWhenNobody)
        return kChoiceSkip;
    if (choice < 0) {
        m_Lists.Cancel();
        return -1;
    }
    return choice;
}

void ListQuestions::AnswerChoice(uint16_t packetType, int type, const std::vector<std::string> &options)
{
    const int choice = SelectForRunningList(options);
    if (choice < 0)
        return;
    const bool transfer = choice == kChoiceTransfer || choice == kChoiceTransferAll;
    const Quaylink::TransferOption reply = transfer ? Quaylink::ToTransfer : Quaylink::ToSkip;
    if (choice == kChoiceSkipAll || choice == kChoiceTransferAll)
        if (Quaylink::Script *script = m_Lists.RunningScript())
            script->SetPromptOption(static_cast<Quaylink::PromptType>(type), reply);
    if (packetType == Quaylink::PtDirPrompt)
        m_Lists.ScriptRunner()->DirPromptReply(reply);
    else
        m_Lists.ScriptRunner()->FilePromptReply(reply);
}

void ListQuestions::OnDirPrompt(Quaylink::Packet &packet)
{
    PromptFields f = readPrompt(packet);
    // Names from the peer are shown escaped: they can neither break nor reverse the caption.
    const std::string srcName = ShownName(f.srcName.str());
    const std::string dstName = ShownName(f.dstName.str());
    std::vector<std::string> options;
    switch (f.type) {
    case Quaylink::PtDirBoth:
        options = choices(Format(texts::kExistsOnBoth, srcName.c_str()), 4);
        break;
    case Quaylink::PtDirSourceOnly:
        options = choices(Format(texts::kExistsOnlyOnSource, srcName.c_str()), 4);
        break;
    case Quaylink::PtDirDestinationOnly:
        options = choices(Format(texts::kExistsOnlyOnDestination, dstName.c_str()), 2);
        break;
    default:
        options = placeholderChoices();
        break;
    }
    AnswerChoice(Quaylink::PtDirPrompt, f.type, options);
}

void ListQuestions::OnFilePrompt(Quaylink::Packet &packet)
{
    PromptFields f = readPrompt(packet);
    const std::string source = f.srcInfo.FileName(true);
    const std::string shown = ShownName(source);
    const char *name = shown.c_str();
    std::vector<std::string> options;
    switch (f.type) {
    case Quaylink::PtFileBoth:
        options = choices(Format(texts::kFileExistsOnBoth, name), 4);
        break;
    case Quaylink::PtFileSizeDiffers:
        options = choices(Format(texts::kDifferentFileSize, name), 4);
        break;
    case Quaylink::PtFileSourceNewer:
        options = choices(Format(texts::kSourceFileNewer, name), 4);
        break;
    case Quaylink::PtFileSourceOlder:
        options = choices(Format(texts::kSourceFileOlder, name), 4);
        break;
    case Quaylink::PtFileSourceOnly:
        options = choices(Format(texts::kExistsOnlyOnSource, name), 4);
        break;
    case Quaylink::PtFileDestinationOnly:
        options =
            choices(Format(texts::kExistsOnlyOnDestination, ShownName(f.dstInfo.FileName(true)).c_str()), 2);
        break;
    default:
        options = choices(Format(texts::kFileErrorCaption, ShownName(f.srcName.str()).c_str(),
                                 ShownName(f.dstName.str()).c_str()),
                          1);
        break;
    }
    m_Report.SetText(options.front(), true);

    // Catalogues are always replaced, and so is a file that differs or is missing.
    const bool always = f.type >= Quaylink::PtFileSizeDiffers && f.type <= Quaylink::PtFileSourceOnly;
    if (Upper(source) == "INDEX.DDT" || always) {
        if (IsAsking(m_Lists.ListSerial()))
            m_Lists.ScriptRunner()->FilePromptReply(Quaylink::ToTransfer);
        return;
    }
    AnswerChoice(Quaylink::PtFilePrompt, f.type, options);
}

void ListQuestions::OnFileErrorPrompt(Quaylink::Packet &packet)
{
    uint32_t error = 0;
    bool sourceMissing = false;
    Quaylink::String srcName;
    Quaylink::String dstName;
    packet >> error >> sourceMissing >> srcName >> dstName;
    const std::string errorText = ErrorCodeText(static_cast<int32_t>(error));
    Quaylink::Script *script = m_Lists.RunningScript();
    m_Lists.NoteFileFailure(sourceMissing ? srcName.str() : dstName.str(), static_cast<int32_t>(error),
                            sourceMissing);

    // Names from the peer are shown escaped: they can neither break nor reverse the caption.
    const std::string source = ShownName(srcName.str());
    const std::string destination = ShownName(dstName.str());
    std::string caption;
    if (sourceMissing) {
        const std::string srcPath =
            ShownName((script ? script->SrcDir() : std::string()) + "\\" + srcName.str());
        m_Report.SetText(Format(texts::kNoSourceFile, srcPath.c_str(), destination.c_str()), true);
        caption = Format(texts::kQuotedError, source.c_str(), errorText.c_str());
    } else {
        m_Report.SetText(
            Format(texts::kDestinationError, errorText.c_str(), source.c_str(), destination.c_str(), "\r\n"),
            true);
        caption = Format(texts::kQuotedError, destination.c_str(), errorText.c_str());
    }
    // With the option set the engine went on without asking.
    if (!script || script->PromptOption(Quaylink::PtFileErrorPrompt) != Quaylink::ToAsk)
        return;

    // With nobody to ask the file is skipped: the list goes on and its result names the file
    // with this error, instead of a cancelled list that hides it.
    const int choice = SelectForRunningList(choices(caption, 2), true);
    if (choice < 0)
        return;
    script->SetPromptOption(Quaylink::PtFileErrorPrompt,
                            choice == kChoiceSkipAll ? Quaylink::ToSkip : Quaylink::ToAsk);
    m_Lists.ScriptRunner()->FileErrorReply(Quaylink::ToSkip);
}

void ListQuestions::OnDirFileMismatchPrompt()
{
    const uint64_t list = m_Lists.ListSerial();
    if (!IsAsking(list))
        return;
    const bool goOn =
        m_ChoicePrompter->Confirm(texts::kDirFileMismatch, [this, list] { return QuestionStillOpen(list); });
    if (!IsAsking(list))
        return;
    if (goOn) {
        m_Lists.ScriptRunner()->DirFileMismatchPromptReply(false);
        return;
    }
    // Stopping ends the list; the next transfer gets an engine of its own.
    m_Lists.ScriptRunner()->DirFileMismatchPromptReply(true);
    m_Lists.StopEngine();
}

} // namespace tyrserver
