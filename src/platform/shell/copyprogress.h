#pragma once

// The progress window of a long file operation: the operation's title, the item being worked
// on, a running bar and Cancel. It appears only when the operation has lasted half a second,
// so short copies show nothing, and only while a QApplication runs.
//
// @code
//   shell::CopyProgress progress("Copying files");
//   for (const std::string &file : files) {
//       if (!progress.Step(file))
//           break;                      // the user pressed Cancel
//       ...
//   }
// @endcode
//
// While it is up the window is modal, so nothing else of the program takes input meanwhile.

#include <QElapsedTimer>

#include <memory>
#include <string>

class QProgressDialog;

namespace shell {

class CopyProgress {
public:
    explicit CopyProgress(std::string title);
    ~CopyProgress();
    CopyProgress(const CopyProgress &) = delete;
    CopyProgress &operator=(const CopyProgress &) = delete;

    /// Reports that @p item is being worked on; false once the user has cancelled.
    bool Step(const std::string &item);

private:
    std::string m_title;
    QElapsedTimer m_started;
    QElapsedTimer m_lastEvents;
    std::unique_ptr<QProgressDialog> m_dialog;
    bool m_cancelled = false;
};

} // namespace shell
