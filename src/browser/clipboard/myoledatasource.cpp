#include "myoledatasource.h"

#include "browser/clipboard/clipboardformats.h"
#include "browser/views/browserdocument.h"
#include "common/appservices.h"
#include "common/fileops.h"
#include "instrument/vexinstrument.h"

#include <QGuiApplication>

#include <algorithm>

using common::WaitCursor;
using instrument::CVexInstrument;
using instrument::DownloadResult;

namespace browser {

namespace {

bool g_quitting = false;

} // namespace

CMyOleDataSource::CMyOleDataSource(BrowserDocument *document) : m_document(document) {}

CMyOleDataSource::~CMyOleDataSource() = default;

void CMyOleDataSource::SetQuitting(bool quitting)
{
    g_quitting = quitting;
}

bool CMyOleDataSource::Quitting()
{
    return g_quitting || QCoreApplication::closingDown();
}

void CMyOleDataSource::DelayRenderFileList(Mode mode, int64_t node)
{
    m_mode = mode;
    m_node = node;
    m_delayed = true;
    m_files.reset();
    if (m_document) {
        m_copyList = m_document->CopyList();
        m_reportList = m_document->ReportList();
    }
}

QStringList CMyOleDataSource::formats() const
{
    QStringList list = QMimeData::formats();
    if (m_delayed) {
        for (const QString &format : {kUriListMime, kGnomeCopiedFilesMime}) {
            if (!list.contains(format))
                list.prepend(format);
        }
    }
    return list;
}

bool CMyOleDataSource::hasFormat(const QString &mimeType) const
{
    return formats().contains(mimeType);
}

QVariant CMyOleDataSource::retrieveData(const QString &mimeType, QMetaType type) const
{
    if (!m_delayed || (mimeType != kUriListMime && mimeType != kGnomeCopiedFilesMime))
        return QMimeData::retrieveData(mimeType, type);
    // The list is made again when a file it names is gone (a paste removed the downloaded copies
    // from the transfer folder); otherwise every request gets the same list.
    const bool stale = m_files && std::any_of(m_files->begin(), m_files->end(),
                                              [](const std::string &file) { return !FileExists(file) && !IsDirectory(file); });
    if (!m_files || stale) {
        const bool rendered = m_mode == Drag ? OnRenderData() : OnRenderFormat();
        if (!rendered)
            return QVariant();
    }
    if (mimeType == kUriListMime)
        return UriListBlock(*m_files);
    return GnomeCopiedFilesBlock(*m_files, kDropEffectCopy);
}

bool CMyOleDataSource::OnRenderData() const
{
    // Asked during the drag, before the drop: nothing, and no download starts.
    if (QGuiApplication::mouseButtons() & (Qt::LeftButton | Qt::RightButton))
        return false;
    const DownloadResult result = Download();
    if (!result)
        return false;
    std::vector<std::string> files;
    if (!BrowserDocument::MakeDropFiles(result.arrived, files))
        return false;
    m_files = std::move(files);
    return true;
}

bool CMyOleDataSource::OnRenderFormat() const
{
    if (Quitting() || !m_document)
        return false;
    WaitCursor wait;
    const DownloadResult result = Download();
    // What arrived is offered, also after a failure; an empty list when nothing did.
    std::vector<std::string> files;
    BrowserDocument::MakeDropFiles(result.arrived, files);
    m_files = std::move(files);
    return true;
}

DownloadResult CMyOleDataSource::Download() const
{
    DownloadResult nothing;
    nothing.succeeded = false;
    if (Quitting() || !m_document)
        return nothing;
    // The items are fetched from the instrument they were copied from, whichever is listed now;
    // one disconnected since the copy can fetch nothing.
    const std::shared_ptr<CVexInstrument> instrument = m_document->Instruments().Find(m_node);
    if (!instrument)
        return nothing;
    return m_document->DownloadItems(instrument.get(), {m_copyList, m_reportList});
}

} // namespace browser
