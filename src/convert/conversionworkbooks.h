#pragma once

// The one skeleton every converter family's conversion runs in, and the workbooks it runs: the
// wait cursor and the busy indication for the whole conversion, the workbooks made in the
// request's kind and folder, the family's writers, the saves and the failure epilogue (the
// failure logged, the unsaved workbooks discarded, "File save error" shown).
//
// @code
//   CGenericWorkBook workbook;                          // the family's; it outlives the run
//   const ConversionWorkBooks::Steps steps{"reverberation workbook"};
//   std::vector<std::string> saved =
//       ConversionWorkBooks::Run(request, steps, [&](ConversionWorkBooks &books, ui::BusyIndication &busy) {
//           books.Open(workbook, measName, "_Reverberation");   // made, saved after the writers
//           ...                                                  // the sheets
//           return true;                                         // false: discard, save nothing
//       });
// @endcode
//
// A workbook opened here is saved when the writers are done, in the order opened, unless the
// writers saved it themselves (SaveNow) or left it (Drop); a save that fails ("File save error"
// was shown) leaves the workbooks after it unsaved.
//
// The skeleton makes no window: it says it is busy through the process-wide busy display
// (ui::busyDisplay()), which the program has the window side show, or which the command running
// the conversion holds quiet while its own progress window is the one busy indication.

#include "common/stringtable.h"

#include <functional>
#include <string>
#include <vector>

namespace ui {
class BusyIndication;
}

namespace convert {

class CGenericWorkBook;
struct ConversionRequest;

class ConversionWorkBooks {
public:
    /// How one family's conversion shows itself and ends when a writer fails.
    struct Steps {
        /// What the log names when a writer fails ("reverberation workbook").
        std::string what;
        /// The busy indication's caption and the seconds its bar takes (0: no running bar).
        unsigned busyTitle = IDS_CONVERTING_FILES;
        int busySeconds = 0;
        /// True: every failure of the writers is told ("File save error"). False: only a
        /// workbook that cannot be made is told; another failure is logged, and the workbooks
        /// saved before it stay the result.
        bool tellsEveryFailure = true;
    };
    /// The family's writers: fill the workbooks opened through @p books; false when nothing is
    /// to be saved (the workbooks not yet saved are discarded without a message).
    using Writers = std::function<bool(ConversionWorkBooks &books, ui::BusyIndication &busy)>;

    /// Runs one conversion: wait cursor and busy indication while it lasts, @p write, the saves of
    /// the workbooks still open, and when a writer throws the failure epilogue (logged, the
    /// unsaved workbooks discarded so no half-written sheet stays under their names, "File save
    /// error" as @p steps says). Every workbook opened is empty afterwards.
    ///
    /// @return the ConversionResult text of every workbook saved, in the order saved
    static std::vector<std::string> Run(const ConversionRequest &request, const Steps &steps,
                                        const Writers &write);

    /// Makes @p workbook a workbook of this conversion: created in the request's kind (or
    /// @p kind when not 0), in the request's folder, named @p baseName, to be saved with
    /// @p suffix after the writers.
    ///
    /// @note Excel kind: excel::AutomationError when no spreadsheet application can be had.
    void Open(CGenericWorkBook &workbook, const std::string &baseName, const std::string &suffix = {},
              int kind = 0);
    /// Saves @p workbook now (SaveWorkBook); it stays this conversion's and may take more sheets
    /// for another save, but is not saved again after the writers.
    ///
    /// @return false when the save failed ("File save error" was shown)
    bool SaveNow(CGenericWorkBook &workbook);
    /// Leaves @p workbook unsaved: emptied (CGenericWorkBook::Clear) and not saved after the
    /// writers.
    void Drop(CGenericWorkBook &workbook);

private:
    explicit ConversionWorkBooks(const ConversionRequest &request) : m_Request(request) {}

    struct Opened {
        CGenericWorkBook *workbook;
        std::string suffix;
        /// Still to be saved after the writers.
        bool isPending;
    };
    Opened *Find(CGenericWorkBook &workbook);
    /// Saves the pending workbooks in order until one fails.
    void SavePending();
    /// Discards the pending workbooks.
    void DiscardPending();
    /// Empties every workbook opened.
    void ClearAll();

    const ConversionRequest &m_Request;
    std::vector<Opened> m_Opened;
    std::vector<std::string> m_Saved;
};

/// The list text of @p results, one element each (what FileConverter::ConvertFile answers).
std::string ResultListText(const std::vector<std::string> &results);
/// @p result alone, or none when it is empty (a family's Convert of one workbook).
std::vector<std::string> SavedResults(const std::string &result);

} // namespace convert
