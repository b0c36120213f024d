#include "overview/overviewdialogdoor.h"

#include "common/appservices.h"
#include "common/messages.h"
#include "overview/dialogs/overviewdialog.h"

#include <QApplication>
#include <utility>

namespace overview {

namespace {

OverviewDialogRunner &InstalledRunner()
{
    static OverviewDialogRunner runner;
    return runner;
}

int RunQtDialog(OverviewDialogKind kind, std::vector<CFunction> &functions, int instrumentType)
{
    // Without a widget application, or in a program nobody sees (a hidden automation server),
    // there is no screen to ask on: the safe answer is Cancel.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) == nullptr ||
        !common::App().ShowsBusyWindows())
        return IDCANCEL;
    switch (kind) {
    case OverviewDialogKind::Dialog412:
        return OverViewDialog_412(&functions).DoModal();
    case OverviewDialogKind::Dialog415:
        return OverViewDialog_415(&functions, nullptr, instrumentType).DoModal();
    case OverviewDialogKind::Dialog423:
        return OverViewDialog_423(&functions).DoModal();
    }
    return IDCANCEL;
}

} // namespace

OverviewDialogRunner SetOverviewDialogRunner(OverviewDialogRunner runner)
{
    return std::exchange(InstalledRunner(), std::move(runner));
}

int RunOverviewDialog(OverviewDialogKind kind, std::vector<CFunction> &functions, int instrumentType)
{
    if (InstalledRunner())
        return InstalledRunner()(kind, functions, instrumentType);
    return RunQtDialog(kind, functions, instrumentType);
}

} // namespace overview
