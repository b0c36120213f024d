#include "convert/savefilechooser.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace convert {

namespace {

SaveFileChooser &installedChooser()
{
    static SaveFileChooser chooser;
    return chooser;
}

// A modal save dialog that warns before replacing a file; cancelled when no GUI runs.
std::optional<std::string> chooseWithDialog(const SaveFileRequest &request)
{
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr)
        return std::nullopt;
    QFileDialog dialog(nullptr, QString(), QString::fromStdString(request.folder),
                       QString::fromStdString(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    dialog.selectFile(
        QDir(QString::fromStdString(request.folder)).filePath(QString::fromStdString(request.proposedName)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst().toStdString();
}

} // namespace

std::optional<std::string> ChooseSaveFile(const SaveFileRequest &request)
{
    const SaveFileChooser &chooser = installedChooser();
    return chooser ? chooser(request) : chooseWithDialog(request);
}

SaveFileChooser SetSaveFileChooser(SaveFileChooser chooser)
{
    SaveFileChooser previous = std::move(installedChooser());
    installedChooser() = std::move(chooser);
    return previous;
}

} // namespace convert
