#include "myoledatasource.h"

#include "browser/clipboardformats.h"
#include "browser/vexroamdoc.h"
#include "common/appservices.h"
#include "common/fileops.h"
#include "instrument/vexinstrument.h"

#include <QGuiApplication>

#include <algorithm>

namespace {

bool g_quitting = false;

} // namespace

CMyOleDataSource::CMyOleDataSource(CVexRoamDoc *document) : m_document(document) {}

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
        m_copyList = m_document->m_CopyList;
        m_reportList = m_document->m_ReportList;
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
    if (!Download())
        return false;
    std::vector<std::string> files;
    if (!m_document->MakeDropFiles(files))
        return false;
    m_files = std::move(files);
    return true;
}

bool CMyOleDataSource::OnRenderFormat() const
{
    if (Quitting() || !m_document)
        return false;
    WaitCursor wait;
    Download();
    // What arrived is offered, also after a failure; an empty list when nothing did.
    std::vector<std::string> files;
    m_document->MakeDropFiles(files);
    m_files = std::move(files);
    return true;
}

bool CMyOleDataSource::Download() const
{
    if (Quitting() || !m_document)
        return false;
    CVexRoamDoc &document = *m_document;
    std::shared_ptr<CVexInstrument> instrument = document.Instruments().Find(m_node);
    document.m_CopyList = m_copyList;
    document.m_ReportList = m_reportList;
    if (!instrument) {
        // The instrument was disconnected since the copy: nothing can be fetched.
        document.m_CopyList.clear();
        return false;
    }
    // The items are fetched from the instrument they were copied from, whichever is listed now;
    // the listed one is given back afterwards unless it was disconnected meanwhile.
    int64_t listed = 0;
    for (const InstrumentNode &node : document.Instruments().Snapshot()) {
        if (node.instrument.get() == document.m_pConnection)
            listed = node.id;
    }
    document.m_pConnection = instrument.get();
    const bool done = document.DownloadFiles(CVexRoamDoc::kFileListFormat);
    if (document.m_pConnection == instrument.get())
        document.m_pConnection = document.Instruments().Find(listed).get();
    return done;
}
