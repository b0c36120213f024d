/*
 * Runs a modal save dialog filled from the request and returns the chosen path, or nothing when no
 * file was chosen.
 */
#include "browser/views/savefiledialog.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace browser {

std::optional<std::string> ChooseSaveFileWithDialog(const convert::SaveFileRequest &request)
{
    // The cast also gives null for a plain QCoreApplication, under which no widget may be made.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr)
        return std::nullopt;
    QFileDialog dialog(nullptr, QString(), QString::fromStdString(request.folder),
                       QString::fromStdString(request.filter));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    // An absolute proposed name passes through filePath unchanged; only a relative one is joined
    // to the folder.
    dialog.selectFile(
        QDir(QString::fromStdString(request.folder)).filePath(QString::fromStdString(request.proposedName)));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().constFirst().toStdString();
}

} // namespace browser
