#include "numberlocale.h"

#include <QLocale>

namespace {

std::optional<NumberLocale> g_override;

} // namespace

NumberLocale UserNumberLocale()
{
    if (g_override)
        return *g_override;
    const QLocale system = QLocale::system();
    NumberLocale locale;
    locale.decimalSeparator = system.decimalPoint().toStdString();
    locale.thousandSeparator = system.groupSeparator().toStdString();
    if (locale.decimalSeparator.empty())
        locale.decimalSeparator = ".";
    return locale;
}

void SetUserNumberLocale(std::optional<NumberLocale> locale)
{
    g_override = std::move(locale);
}
