// The printing module (libvexhaul-print.so): the calls of Qt's print support that printer.cpp
// makes, as C functions the program looks up when it opens the module.

#include <QPageSetupDialog>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>

extern "C" {

__attribute__((visibility("default"))) QPrinter *vexhaul_print_new_printer()
{
    return new QPrinter(QPrinter::HighResolution);
}

__attribute__((visibility("default"))) bool vexhaul_print_run_print_dialog(QWidget *parent, QPrinter *printer)
{
    QPrintDialog dialog(printer, parent);
    dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
    dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
    return dialog.exec() == QDialog::Accepted;
}

__attribute__((visibility("default"))) bool vexhaul_print_run_page_setup(QWidget *parent, QPrinter *printer)
{
    QPageSetupDialog dialog(printer, parent);
    return dialog.exec() == QDialog::Accepted;
}

__attribute__((visibility("default"))) void vexhaul_print_all_pages(QPrinter *printer)
{
    printer->setPrintRange(QPrinter::AllPages);
}

__attribute__((visibility("default"))) bool vexhaul_print_has_default_printer()
{
    return !QPrinterInfo::defaultPrinter().isNull();
}

} // extern "C"
