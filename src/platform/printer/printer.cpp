/*
 * Passes printing calls on to C functions of the printing module, which module() opens on first
 * use at the path ModuleIn picks. ProgramPrinter makes the printer object once and hands out the
 * same one afterwards. When the module cannot be opened, the forwarded calls give null or false,
 * or do nothing.
 */
#include "printer.h"

#include "platform/ondemand/ondemand.h"

#include <QPrinter>

#include <filesystem>
#include <memory>
#include <system_error>

namespace printer {

namespace {

namespace fs = std::filesystem;

std::string programFolder()
{
    std::error_code ec;
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : program.parent_path().string();
}

ondemand::SharedLibrary &module()
{
    static ondemand::SharedLibrary library(ModuleIn(programFolder()).c_str());
    return library;
}

/// The function @p name of the module, loaded; null when the module cannot be opened.
template <typename Function> Function *moduleFunction(const char *name, std::string &error)
{
    // Function() ends the program when the library is not open, so Load() goes first and turns
    // that case into null.
    if (!module().Load(error))
        return nullptr;
    // Nothing checks this cast: the type a caller names must match the function's definition in
    // printmodule.cpp.
    return reinterpret_cast<Function *>(module().Function(name));
}

} // namespace

std::string ModuleIn(const std::string &folder)
{
    std::error_code ec;
    const fs::path installed = fs::path(folder) / VEXHAUL_MODULES_FROM_PROGRAM / kModuleName;
    // The copy beside the program wins. With the error code, is_regular_file does not throw, so a
    // candidate that cannot be examined counts as absent.
    for (const fs::path &candidate : {fs::path(folder) / kModuleName, installed}) {
        if (fs::is_regular_file(candidate, ec))
            return candidate.lexically_normal().string();
    }
    return installed.lexically_normal().string();
}

QPrinter *ProgramPrinter(std::string &error)
{
    // Made once and kept for the run; it is left to the end of the process, when the module
    // that made it may be gone.
    static QPrinter *printer = nullptr;
    // After a failure the pointer stays null, so the next call asks again and gets the reason too.
    if (printer == nullptr) {
        if (auto *make = moduleFunction<QPrinter *()>("vexhaul_print_new_printer", error))
            printer = make();
    }
    return printer;
}

bool RunPrintDialog(QWidget *parent, QPrinter &printer)
{
    std::string error;
    auto *run = moduleFunction<bool(QWidget *, QPrinter *)>("vexhaul_print_run_print_dialog", error);
    return run != nullptr && run(parent, &printer);
}

bool RunPageSetupDialog(QWidget *parent, QPrinter &printer)
{
    std::string error;
    auto *run = moduleFunction<bool(QWidget *, QPrinter *)>("vexhaul_print_run_page_setup", error);
    return run != nullptr && run(parent, &printer);
}

void PrintAllPages(QPrinter &printer)
{
    std::string error;
    if (auto *set = moduleFunction<void(QPrinter *)>("vexhaul_print_all_pages", error))
        set(&printer);
}

bool HasDefaultPrinter(std::string &error)
{
    auto *query = moduleFunction<bool()>("vexhaul_print_has_default_printer", error);
    return query != nullptr && query();
}

QPagedPaintDevice *PaintDevice(QPrinter &printer)
{
    return &printer;
}

} // namespace printer
