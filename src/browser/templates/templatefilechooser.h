#pragma once

// The file dialogs of connection templates ("VexHaul Files (*.vxr)"), behind one function that
// tests replace.
//
// @code
//   std::string path = ChooseTemplateFile(window, TemplateDialog::Open, "");
//   if (!path.empty()) ...
// @endcode

#include <functional>
#include <string>

class QWidget;

namespace browser {

enum class TemplateDialog { Open, Save };

using TemplateFileChooser = std::function<std::string(QWidget *parent, TemplateDialog kind,
                                                      const std::string &suggested)>;

/// Asks for a template file; the empty text when the user cancelled.
///
/// @param suggested  the name or path the dialog starts with
/// @return an absolute path; a saved name without extension gets ".vxr"
std::string ChooseTemplateFile(QWidget *parent, TemplateDialog kind, const std::string &suggested);

/// Where the dialogs start: @p suggested when it is an absolute path, else @p suggested in the
/// template folder (the report templates' folder setting; the measurement folder while no
/// application has one). Never the process's current folder.
std::string TemplateDialogStart(const std::string &suggested);

/// Replaces the dialogs (tests); an empty function restores them.
void SetTemplateFileChooser(TemplateFileChooser chooser);

} // namespace browser
