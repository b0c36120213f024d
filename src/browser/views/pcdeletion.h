#pragma once

// Deleting PC entries from the browser, as the list's and the tree's Delete do: the entries
// go to the trash with the files that belong to the deleted files (their companions: the
// outputs of their conversion beside them and, with OptionDeleteWav, their recordings folder),
// after one question that names everything that goes and where.
//
// @code
//   const PcDeletion deletion({"/home/u/Meas/M1.vbf", "/home/u/Meas/Old"});
//   if (deletion.Ask())      // "Move these 3 items to the trash?\nFolder: /home/u/Meas\n\n..."
//       deletion.Run();
// @endcode

#include <string>
#include <vector>

namespace browser {

class PcDeletion {
public:
    /// An entry that goes with a deleted file: a companion file beside it or its recordings
    /// folder.
    struct Companion {
        std::string owner; ///< the deleted file it belongs to
        std::string path;
        bool isFolder = false;
    };

    /// The deletion of @p paths (PC paths, as they are on disk); the companions are found now,
    /// before anything goes.
    explicit PcDeletion(const std::vector<std::string> &paths);

    /// The question naming every entry that goes, the companions with their files, and the
    /// folder; empty when nothing is to go.
    std::string Question() const;
    /// Shows the question (Yes and No); true for Yes. False without asking when nothing is to go.
    bool Ask() const;
    /// Moves the entries to the trash (the desktop's own reports for those that cannot go), then,
    /// silently, the companions of the files that went.
    void Run() const;

private:
    std::vector<std::string> m_selected;
    std::vector<std::string> m_files;
    std::vector<std::string> m_folders;
    std::vector<Companion> m_companions;
};

} // namespace browser
