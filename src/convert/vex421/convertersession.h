#pragma once

// The request skeleton that every entry point of Vex421Convert follows: open the reader into
// the converter for one request and delete it on every way out, compose the workbook's base
// name from the measurement's name parts, save a workbook without letting a save failure end
// the request (a failed request discards it instead: CGenericWorkBook::Discard), and empty the
// workbook afterwards. Also the overload mark and duration text the converters and overviews
// write alike.
//
// @code
//   ReaderSession session(m_pReader);
//   if (!session.Open(folder + "/" + file, OpenMessages::WithCode))
//       return {};                                    // the message was shown
//   CGenericWorkBook &book = m_WorkBooks[0];
//   WorkBookClearer clearer(book);                    // Clear() on every way out
//   book.Create(kind);
//   book.m_Folder = folder;
//   book.m_BaseName = ComposeMeasName(*m_pReader, "GLOBAL");
//   ...
//   results.Add(SaveWorkBook(book, ""));               // "File save error" on failure
// @endcode

#include "platform/measreader/measreader.h"

#include <memory>
#include <string>

class CGenericWorkBook;

/// Which texts a reader that cannot be opened shows.
enum class OpenMessages {
    /// "Error %d connecting file interface" with the reader's code.
    WithCode,
    /// "Error connecting file interface" whatever the reader reports.
    Plain,
};

/// Owns the opening of a converter's reader for one request: the reader is deleted and the
/// converter's slot emptied when the session ends, also when an exception leaves the request.
class ReaderSession {
public:
    explicit ReaderSession(std::unique_ptr<FileInterface_T> &slot) : m_Slot(slot) {}
    ~ReaderSession() { m_Slot.reset(); }
    ReaderSession(const ReaderSession &) = delete;
    ReaderSession &operator=(const ReaderSession &) = delete;

    /// Opens @p path into the slot.
    ///
    /// @return false when the file cannot be opened; the message was shown (ShowMessage) and
    ///         the slot is empty
    bool Open(const std::string &path, OpenMessages messages);

private:
    std::unique_ptr<FileInterface_T> &m_Slot;
};

/// Empties a workbook (CGenericWorkBook::Clear) when the scope ends, however it ends.
class WorkBookClearer {
public:
    explicit WorkBookClearer(CGenericWorkBook &workbook) : m_WorkBook(workbook) {}
    ~WorkBookClearer();
    WorkBookClearer(const WorkBookClearer &) = delete;
    WorkBookClearer &operator=(const WorkBookClearer &) = delete;

private:
    CGenericWorkBook &m_WorkBook;
};

/// @p folder without trailing '/' (a lone "/" stays).
std::string TrimTrailingSeparators(std::string folder);

/// Makes @p name usable as a file name: '\\' becomes '_', ':' becomes '.', and every other
/// character that IsValidFileNameChar rejects (the path separator among them) becomes '_'.
std::string SanitizeMeasName(std::string name);

/// The measurement name of a workbook: each non-empty name part of the reader followed by "_",
/// then @p tail; the result made usable as a file name (SanitizeMeasName).
///
/// @param reader        the open reader (GetMeasName)
/// @param tail          e.g. "GLOBAL" or "Ch2-GLOBAL"; may be empty
/// @param dropFinalUnderscore  drop a final "_" (left when @p tail is empty)
std::string ComposeMeasName(const FileInterface_T &reader, const std::string &tail,
                            bool dropFinalUnderscore = true);

/// True when the selected report object holds at least one marker of the overload type.
bool HasOverloadMarker(FileInterface_T &reader);

/// "(h:m:s.ms)" of @p duration, without leading zeros.
std::string UnpaddedDurationText(const dur_t &duration);

/// Saves @p workbook as m_Folder + "/" + m_BaseName (its blanks and full stops made underscores)
/// + @p suffix + its extension.
///
/// @return the ConversionResult text; the empty text when the save failed, after showing
///         "File save error"
std::string SaveWorkBook(CGenericWorkBook &workbook, const std::string &suffix);

/// True when at least one sheet of the overview @p workbook has its file. Otherwise the
/// overview holds nothing: this shows why (no data in the selected files, or the sheets that
/// could not be written), discards the workbook and returns false, so no empty workbook is
/// saved and reported.
bool OverviewHoldsSheets(CGenericWorkBook &workbook);
