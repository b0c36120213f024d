#pragma once

// The file dialogs of the overview code on screen: a modal QFileDialog.
//
// @code
//   overview::QtPathChooser chooser(dialog);         // modal over the overview dialog
//   overview::FileDialogRequest request;
//   request.kind = overview::FileDialogRequest::Kind::Save;
//   request.filter = "Vexmoor Instrument Setup Files (*.vis)";
//   request.defaultExtension = "vis";
//   const std::string path = chooser.choose(request); // empty: cancelled
// @endcode

#include "overview/pathchooser.h"

class QWidget;

namespace overview {

class QtPathChooser : public PathChooser {
public:
    /// @param parent  the window the dialog is modal over (not owned; may be null)
    explicit QtPathChooser(QWidget *parent = nullptr) : m_parent(parent) {}
    std::string choose(const FileDialogRequest &request) override;

private:
    QWidget *m_parent;
};

} // namespace overview
