#include "vxrapplication.h"

#include "childframe.h"
#include "mainframe.h"
#include "showwindow.h"
#include "vexroamapp.h"

#include "browser/vexroamdoc.h"
#include "common/displaytext.h"
#include "common/listitempath.h"
#include "common/listtext.h"
#include "common/messagerecord.h"
#include "common/messages.h"
#include "common/pathutil.h"
#include "common/regularfile.h"
#include "convert/conversionworkbooks.h"
#include "convert/fileconverter.h"
#include "overview/overviewdriver.h"
#include "platform/measreader/instrumentcodes.h"
#include "platform/measreader/projectfile.h"

#include <QMdiArea>
#include <QMdiSubWindow>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <string_view>
#include <utility>
#include <sys/stat.h>

using browser::CVexRoamDoc;
using convert::FileConverter;

namespace app {

namespace {

std::string lowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

/// The list text of elements @p first, first + 1, ... of @p list, each added with its own text.
std::string elementsFrom(const CMultiArray &list, int first)
{
    CMultiArray rest;
    for (int i = first; i < list.GetCount(); ++i)
        rest.Add(list.GetAt(i).ToString());
    return rest.ToString();
}

/// Why @p path names nothing the driver converts, said for a message; empty when it names a
/// file that can be read, or an item of the project file of its folder (a name without a known
/// extension). A file is named by its full path: a relative one would depend on the program's
/// working folder.
std::string whyNothingToConvert(const std::string &path)
{
    if (path.empty())
        return "no file was named";
    if (path.front() != '/')
        return "it is not a full path (a file is named by its full path)";
    const std::string why = common::WhyNoReadableFile(path);
    if (why.empty())
        return {};
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && errno == ENOENT &&
        GetFileClass(GetExtension(GetFileName(path))) == FileClassOther &&
        !FindProjectFile(GetParentFolder(path)).empty())
        return {};
    return why;
}

/// The messages one client's call has shown, in order, as shown.
using Told = std::vector<std::string>;

void addTold(Told &told, const std::vector<std::string> &texts)
{
    told.insert(told.end(), texts.begin(), texts.end());
}

/// Shows the error @p text of a client's call and adds it to @p told.
void tell(Told &told, const std::string &text)
{
    const common::MessageRecord record;
    ShowMessage(text, MB_OK | MB_ICONERROR);
    addTold(told, record.Texts());
}

/// Converts the file @p path names for a client; what was said goes to @p told. A path that
/// names nothing, or a file of which nothing is converted, is said so (a message, so also the
/// last result text): an empty result alone would read as success.
std::string convertNamed(FileConverter &converter, const std::string &path, bool toExcel, Told &told)
{
    if (const std::string why = whyNothingToConvert(path); !why.empty()) {
        tell(told, path.empty() ? std::string("No file was named: nothing was converted.")
                                : "Cannot convert " + common::DisplayText(path) + ": " + why + ".");
        return {};
    }
    const convert::ConversionOutcome outcome = converter.Run(path, toExcel);
    addTold(told, outcome.messages);
    if (outcome.saved.empty() && outcome.messages.empty()) {
        const int fileClass = GetFileClass(GetExtension(GetFileName(path)));
        const bool measurementName =
            fileClass == FileClassVbf || fileClass == FileClassVpf || fileClass == FileClassSdf;
        tell(told, "Nothing was converted from " + common::DisplayText(path) +
                       (measurementName ? ": it holds no measurement of a kind this program converts."
                                        : ": its name does not end in .vbf, .vpf or .sdf, and it names no item "
                                          "of a project file beside it."));
    }
    // The client reads the list text: written here, once.
    return outcome.ResultText();
}

/// The message for a name of a client's list that reading the list text would change (a
/// trailing blank, text after a closing brace or quote): such a name is refused, never taken
/// for the name it reads as.
std::string changedNameMessage(const std::string &start, const WrittenListItem &item,
                               const CMultiArray &element)
{
    return start + " \"" + common::DisplayText(item.written) + "\": list text reads it as \"" +
           common::DisplayText(ListItemPath(element)) +
           "\". In a list, write \"{\", \"}\", '\"', \",\" and \"\\\" in a name with a backslash "
           "before each; a name cannot end in a blank.";
}

} // namespace

CVxrApplication::CVxrApplication(CVexRoamApp &app) : m_app(app) {}

CVxrApplication::Status CVxrApplication::ActiveDocument(CVexRoamDoc *&document)
{
    m_app.m_strLastResult = "OK";
    document = nullptr;
    CMainFrame *frame = m_app.GetMainWnd();
    // A hidden main window has no active window; its current one is the one it would activate.
    CChildFrame *child = frame ? qobject_cast<CChildFrame *>(frame->MdiArea()->currentSubWindow()) : nullptr;
    if (child == nullptr || child->GetDocument() == nullptr)
        return Status::Failed;
    document = child->GetDocument();
    return Status::Ok;
}

CVxrApplication::Status CVxrApplication::NewDocument(std::string &ids, CVexRoamDoc *&document)
{
    m_app.m_strLastResult = "OK";
    CMainFrame *frame = m_app.GetMainWnd();
    document = frame ? frame->OnFileNew() : nullptr;
    if (document == nullptr)
        return Status::Failed;
    ids = std::to_string(document->GetId());
    return Status::Ok;
}

CVxrApplication::Status CVxrApplication::OpenDocument(const std::string &filename, std::string &ids,
                                                      CVexRoamDoc *&document)
{
    m_app.m_strLastResult = "OK";
    CMainFrame *frame = m_app.GetMainWnd();
    document = frame ? frame->OpenDocumentFile(filename) : nullptr;
    if (document == nullptr)
        return Status::Failed;
    // A template handed over by a second start comes to the front of a visible program.
    if (frame->isVisible()) {
        frame->raise();
        frame->activateWindow();
    }
    ids = std::to_string(document->GetId());
    return Status::Ok;
}

bool CVxrApplication::OpenHandedOver(const std::string &filename)
{
    // The last result text belongs to the scripts that call the program: what the user's own
    // double-click does must not reach the next script's read.
    const std::string kept = m_app.m_strLastResult;
    CMainFrame *frame = m_app.GetMainWnd();
    CVexRoamDoc *document = frame ? frame->OpenDocumentFile(filename) : nullptr;
    m_app.m_strLastResult = kept;
    if (frame == nullptr)
        return false;
    // The user asked for the template: a program that a script keeps hidden shows its window,
    // and then stays when the script leaves.
    constexpr int kShowNormal = 1;
    if (!frame->isVisible())
        ShowWindowCommand(frame, kShowNormal);
    frame->raise();
    frame->activateWindow();
    return document != nullptr;
}

CVxrApplication::Status CVxrApplication::Document(const std::string &ids, CVexRoamDoc *&document)
{
    document = nullptr;
    if (CMainFrame *frame = m_app.GetMainWnd()) {
        for (CVexRoamDoc *open : frame->Documents()) {
            // Exact text: "01" names no document.
            if (std::to_string(open->GetId()) == ids) {
                document = open;
                break;
            }
        }
    }
    m_app.m_strLastResult = "OK";
    return document ? Status::Ok : Status::Failed;
}

void CVxrApplication::Show(int mode)
{
    m_app.m_strLastResult = "OK";
    CMainFrame *frame = m_app.GetMainWnd();
    if (frame == nullptr)
        return;
    ShowWindowCommand(frame, mode);
    if (mode == 0) {
        frame->lower();
    } else {
        frame->raise();
        frame->activateWindow();
    }
}

void CVxrApplication::ShowDocument(CVexRoamDoc *document, int mode)
{
    CMainFrame *frame = m_app.GetMainWnd();
    if (frame == nullptr || document == nullptr)
        return;
    for (QMdiSubWindow *window : frame->MdiArea()->subWindowList()) {
        auto *child = qobject_cast<CChildFrame *>(window);
        if (child == nullptr || child->GetDocument() != document)
            continue;
        ShowWindowCommand(child, mode);
        child->raise();
        child->repaint();
        for (QWidget *view : child->findChildren<QWidget *>(QString(), Qt::FindChildrenRecursively))
            view->update();
    }
}

void CVxrApplication::setClientInfo(const std::string &name, const std::string &other)
{
    m_app.m_strLastResult = "OK";
    m_app.m_strClientName = lowerCase(name);
    m_app.m_strClientInfo = other;
}

CVxrApplication::ConvertReply CVxrApplication::Convert(const ConvertCall &call)
{
    std::vector<std::string> told;
    ConvertReply reply = convertTelling(call, told);
    // One call may fail more than once (several files, several workbooks of one file): the
    // last result text then tells every failure, not only the last (which it holds already).
    if (told.size() > 1)
        m_app.m_strLastResult = common::JoinedMessages(told);
    return reply;
}

CVxrApplication::ConvertReply CVxrApplication::convertTelling(const ConvertCall &call,
                                                              std::vector<std::string> &told)
{
    const std::string &filename = call.filename;
    ConvertReply reply;
    std::string &resultName = reply.resultName;
    // ConverFile keeps the function names' case from the text as given; the later members read
    // the lower-cased text only and take their functions separately.
    const CMultiArray asGiven(call.reportType);
    const CMultiArray lower(lowerCase(call.reportType));
    m_app.m_strLastResult = "OK";
    const bool listOk = call.funcList ? (!lower.IsValue() && lower.GetCount() == 2)
                                      : (!asGiven.IsValue() && asGiven.GetCount() >= 2);
    if (!listOk)
        return {Status::Failed, {}};

    const bool toExcel = lower.GetAt(1).ToString() == "excel";
    FileConverter converter;
    if (lower.GetAt(0).ToString() == "overview") {
        const CMultiArray files(filename);
        const std::string functions = call.funcList ? *call.funcList : elementsFrom(asGiven, 2);
        if (!files.IsValue() && files.GetCount() == 0)
            return {Status::Failed, {}};
        // Every name, the output folder's too, is taken as the conversions take them; a name
        // that reading would change stops the overview before anything is read.
        const std::vector<WrittenListItem> written = ReadWrittenListItems(filename);
        for (std::size_t i = 0; i < written.size(); ++i) {
            if (!written[i].readWhole) {
                tell(told, changedNameMessage("No overview was made: the name", written[i],
                                              files.GetAt(static_cast<int>(i))));
                return reply;
            }
        }
        const std::string folder = ListItemPath(files.GetAt(0));
        std::vector<std::string> names;
        for (int i = files.GetCount() > 1 ? 1 : 0; i < files.GetCount(); ++i)
            names.push_back(ListItemPath(files.GetAt(i)));
        const convert::ConversionOutcome outcome =
            overview::OverviewDriver().Run(folder, names, functions, toExcel, call.showDialog);
        addTold(told, outcome.messages);
        resultName = outcome.ResultText();
        return reply;
    }
    if (call.funcList) {
        // The whole text is one path, taken as it stands.
        resultName = convertNamed(converter, filename, toExcel, told);
        return reply;
    }
    // Each file is converted; only the last one's result is returned.
    const CMultiArray files(filename);
    const std::vector<WrittenListItem> written = ReadWrittenListItems(filename);
    if (files.GetCount() == 0)
        convertNamed(converter, std::string(), toExcel, told);
    for (int i = 0; i < files.GetCount(); ++i) {
        // A list of many files takes long: the other clients are answered between two files.
        m_app.AnswerWaitingCalls();
        const CMultiArray element = files.GetAt(i);
        if (static_cast<std::size_t>(i) < written.size() && !written[static_cast<std::size_t>(i)].readWhole) {
            tell(told, changedNameMessage("Cannot convert", written[static_cast<std::size_t>(i)], element));
            resultName.clear();
            continue;
        }
        resultName = convertNamed(converter, ListItemPath(element), toExcel, told);
    }
    return reply;
}

int CVxrApplication::GetEmbrace()
{
    return m_app.m_bSeparate ? 1 : 0;
}

void CVxrApplication::PutEmbrace(int value)
{
    m_app.m_strLastResult = "OK";
    m_app.m_bSeparate = value != 0;
}

int CVxrApplication::GetOptionKalder()
{
    return m_app.m_bOptionKalder;
}

void CVxrApplication::PutOptionKalder(int value)
{
    m_app.m_strLastResult = "OK";
    m_app.SetOptionKalder(static_cast<std::uint8_t>(value & 0xFF));
}

std::string CVxrApplication::GetDecimals()
{
    return m_app.m_strDecimals;
}

void CVxrApplication::PutDecimals(const std::string &value)
{
    m_app.m_strLastResult = "OK";
    m_app.m_strDecimals = value;
}

std::string CVxrApplication::GetSeparator()
{
    return m_app.m_strSeparatorType;
}

void CVxrApplication::PutSeparator(const std::string &value)
{
    m_app.m_strLastResult = "OK";
    m_app.m_strSeparatorType = value;
}

std::string CVxrApplication::LastResult()
{
    return TakeLastResult(m_app.m_strLastResult);
}

std::string CVxrApplication::TakeLastResult(std::string &text)
{
    return std::exchange(text, std::string(kOK));
}

} // namespace app
