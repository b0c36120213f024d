#pragma once

// The file dialogs of the overview code, behind one small interface so the logic runs headless.
//
// @code
//   overview::ScriptedPathChooser chooser;
//   chooser.push("/tmp/a.vis");                   // the next dialog "chooses" this file
//   setup.Save("", true, &chooser);
// @endcode
//
// QtPathChooser (dialogs/qtpathchooser.h) shows a real QFileDialog; NoPathChooser answers like a
// cancelled dialog; ScriptedPathChooser answers from a queue and records every request.

#include <deque>
#include <string>
#include <vector>

namespace overview {

/// What a file dialog is asked for.
struct FileDialogRequest {
    enum class Kind { Open, Save };
    Kind kind = Kind::Open;
    /// Filter text, e.g. "Vexmoor Instrument Setup Files (*.vis)".
    std::string filter;
    /// Extension added to a typed name that has none, without the dot ("vis").
    std::string defaultExtension;
    /// Save dialogs ask before replacing an existing file.
    bool confirmOverwrite = false;
};

class PathChooser {
public:
    virtual ~PathChooser() = default;
    /// Asks for a file; returns its absolute path, or the empty text when the user cancelled.
    virtual std::string choose(const FileDialogRequest &request) = 0;
};

/// Answers every request like a cancelled dialog (no screen, nobody to ask).
class NoPathChooser : public PathChooser {
public:
    std::string choose(const FileDialogRequest &) override { return {}; }
};

/// Answers from a queue (an empty queue answers like Cancel) and records the requests.
class ScriptedPathChooser : public PathChooser {
public:
    void push(std::string path) { m_answers.push_back(std::move(path)); }
    std::string choose(const FileDialogRequest &request) override
    {
        m_requests.push_back(request);
        if (m_answers.empty())
            return {};
        std::string path = std::move(m_answers.front());
        m_answers.pop_front();
        return path;
    }
    const std::vector<FileDialogRequest> &requests() const { return m_requests; }

private:
    std::deque<std::string> m_answers;
    std::vector<FileDialogRequest> m_requests;
};

} // namespace overview
