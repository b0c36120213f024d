#pragma once

// The file dialogs of the overview code on screen: a modal QFileDialog.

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
