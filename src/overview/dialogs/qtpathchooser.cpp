/*
 * Maps the request onto a dialog built anew for each call, blocks until it closes, and returns one
 * path or an empty string.
 */
#include "qtpathchooser.h"

#include <QFileDialog>
#include <QStringList>

namespace overview {

std::string QtPathChooser::choose(const FileDialogRequest &request)
{
    QFileDialog dialog(m_parent);
    bool isSave = request.kind == FileDialogRequest::Kind::Save;
    dialog.setAcceptMode(isSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // AnyFile lets a save name a file that does not exist yet, which ExistingFile would refuse.
    dialog.setFileMode(isSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(QString::fromStdString(request.filter));
    // With suffix "vis", a typed "setup" comes back as "setup.vis".
    dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
    dialog.setOption(QFileDialog::DontConfirmOverwrite, !request.confirmOverwrite);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? std::string() : files.first().toStdString();
}

} // namespace overview
