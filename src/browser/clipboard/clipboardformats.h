#pragma once

// The formats in which the browser exchanges files and texts with the clipboard and with drags,
// readable by other programs of the desktop:
//   "text/uri-list"                 the file list (file URLs, CR LF after each)
//   "text/plain"                    the name or path text, bytes as they are
//   kDropEffectMime                 the preferred drop effect, 4 bytes little-endian: 1 copy, 2 move
//   "x-special/gnome-copied-files"  "copy" or "cut", then one file URL a line (GNOME file managers)
//   "application/x-kde-cutselection" "1" for files that were cut (KDE file managers)
//
// @code
//   auto *data = new QMimeData;
//   SetFileList(*data, {"/home/u/a.vbf"}, kDropEffectMove);
//   SetTextBlock(*data, "{a.vbf}");
//   QApplication::clipboard()->setMimeData(data);
//   std::optional<std::vector<std::string>> files = FileListOf(QApplication::clipboard()->mimeData());
// @endcode

#include <QByteArray>
#include <QString>

#include <optional>
#include <string>
#include <vector>

class QMimeData;

namespace browser {

inline const QString kUriListMime = QStringLiteral("text/uri-list");
inline const QString kTextMime = QStringLiteral("text/plain");
inline const QString kDropEffectMime = QStringLiteral("application/x-qt-windows-mime;value=\"Preferred DropEffect\"");
inline const QString kGnomeCopiedFilesMime = QStringLiteral("x-special/gnome-copied-files");
inline const QString kKdeCutSelectionMime = QStringLiteral("application/x-kde-cutselection");

constexpr int kDropEffectNone = 0;
constexpr int kDropEffectCopy = 1;
constexpr int kDropEffectMove = 2;

/// The "text/uri-list" block of @p files.
QByteArray UriListBlock(const std::vector<std::string> &files);
/// The "x-special/gnome-copied-files" block: "cut" for a move, else "copy", then the URLs.
QByteArray GnomeCopiedFilesBlock(const std::vector<std::string> &files, int effect);
/// The four bytes of a drop effect.
QByteArray DropEffectBlock(int effect);

/// Offers @p files with the drop effect @p effect in every file-list format above.
void SetFileList(QMimeData &data, const std::vector<std::string> &files, int effect);
/// Offers @p text as "text/plain", byte for byte.
void SetTextBlock(QMimeData &data, const std::string &text);

/// The local files a data object offers ("text/uri-list", else the GNOME list); nullopt when it
/// offers no file list. URLs of other schemes or hosts are left out.
std::optional<std::vector<std::string>> FileListOf(const QMimeData *data);
/// The files of a "text/uri-list" or GNOME block (lines starting with "#" and the GNOME verb
/// skipped).
std::vector<std::string> FilesOfUriList(const QByteArray &block);
/// The drop effect a data object asks for: the drop-effect block, else "cut" in the GNOME list
/// or "1" in the KDE mark (move), else kDropEffectNone when none of them is offered.
int DropEffectOf(const QMimeData *data);

} // namespace browser
