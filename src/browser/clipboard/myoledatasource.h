#pragma once

// The data the browser hands to the clipboard or to a drag when the selection holds items of an
// instrument: the name text at once, the file list only when a receiver asks for it. Then the
// items are downloaded into the transfer folder (BrowserDocument::DownloadItems) and the list names
// the local copies.
//
// @code
//   auto *data = new CMyOleDataSource(document);            // after the selection was built
//   data->DelayRenderFileList(CMyOleDataSource::Clipboard, instrumentNodeId);
//   SetTextBlock(*data, document->MakeReportListBlock());
//   QApplication::clipboard()->setMimeData(data);            // the clipboard owns it
// @endcode
//
// The selection and the instrument are kept when the data is made, so a later selection or
// another listed instrument never changes what a paste fetches. The download runs on the
// user-interface thread at the first request; later requests get the same list until a file it
// names has gone (pasted copies leave the transfer folder), which fetches them again. Nothing is
// rendered while the program quits, after the document or the instrument has gone, or, for a
// drag, while a mouse button is still down.

#include "common/fileid.h"
#include "instrument/download.h"

#include <QMimeData>
#include <QPointer>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace browser {

class BrowserDocument;

class CMyOleDataSource : public QMimeData {
    Q_OBJECT
public:
    enum Mode { Clipboard, Drag };

    explicit CMyOleDataSource(BrowserDocument *document);
    ~CMyOleDataSource() override;

    /// Offers the file list for rendering on request: the document's copy list and report list
    /// as they are now (kept here), fetched from the instrument of tree node @p node.
    void DelayRenderFileList(Mode mode, int64_t node);

    QStringList formats() const override;
    bool hasFormat(const QString &mimeType) const override;

    /// Refuses all rendering from now on (the program is quitting); false lets it run again.
    static void SetQuitting(bool quitting);
    static bool Quitting();

protected:
    QVariant retrieveData(const QString &mimeType, QMetaType type) const override;

private:
    /// A drag's request: refused while a mouse button is down, else the download; nothing when
    /// it fails.
    bool OnRenderData() const;
    /// The clipboard's request: the download, then whatever arrived.
    bool OnRenderFormat() const;
    /// Downloads the kept selection; not succeeded, with nothing arrived, when the document or
    /// the instrument has gone.
    instrument::DownloadResult Download() const;

    QPointer<BrowserDocument> m_document;
    Mode m_mode = Clipboard;
    bool m_delayed = false;
    int64_t m_node = 0;
    FileIdList m_copyList;
    std::vector<std::string> m_reportList;
    mutable std::optional<std::vector<std::string>> m_files;
};

} // namespace browser
