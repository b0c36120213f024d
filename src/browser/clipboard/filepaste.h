#pragma once

// What the tree's and the list's paste and drop have in common: taking the file list and the
// drop effect of a data object, and bringing the files into a PC folder by copy or move.
//
// @code
//   PastedFiles pasted = TakeFileList(nullptr);            // the clipboard
//   if (pasted.hasList)
//       PasteFileList(pasted, "/home/u/Measurements");
// @endcode

#include <string>
#include <vector>

class QMimeData;

namespace browser {

struct PastedFiles {
    /// The data object offered a file list (it may still be empty).
    bool hasList = false;
    std::vector<std::string> files;
    /// kDropEffectCopy unless the data asks for another effect.
    int effect = 1;
    /// Entries that name nothing on this computer (another scheme, another host, a relative
    /// name), as listed.
    std::vector<std::string> notLocal;
};

/// The file list and drop effect of @p data; nullptr: of the clipboard. Asking for the list is
/// what makes a delayed list download its instrument items.
PastedFiles TakeFileList(const QMimeData *data);

/// Copies the files into the existing folder @p destination, or moves them when the effect is
/// a move (a source goes only once its copy is complete). Afterwards downloaded copies in the
/// transfer folder are removed when the OptionCache setting is on. Nothing happens when
/// @p destination is not an existing folder.
///
/// Every entry that can be pasted is; one message names the entries that could not, each with
/// its reason (a move whose source stayed says that the copy was made), and says so when the
/// data named nothing that could be pasted.
void PasteFileList(const PastedFiles &pasted, const std::string &destination);

} // namespace browser
