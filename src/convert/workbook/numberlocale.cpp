/*
 * Takes the separators from Qt's system locale on every call, uncached, unless a process-wide
 * override replaces the whole struct.
 */
#include "numberlocale.h"

#include <QLocale>

namespace convert {

namespace {

std::optional<NumberLocale> g_override;

std::string utf8(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

} // namespace

NumberLocale UserNumberLocale()
{
    if (g_override)
        return *g_override;
    const QLocale system = QLocale::system();
    NumberLocale locale;
    std::string point = utf8(system.decimalPoint());
    // An empty text leaves the default "." in place.
    if (!point.empty())
        locale.decimalSeparator = std::move(point);
    // Decimals, leadingZero and negativeOrder keep their struct defaults.
    locale.thousandSeparator = utf8(system.groupSeparator());
    return locale;
}

void SetUserNumberLocale(std::optional<NumberLocale> locale)
{
    // A workbook copies the settings in Create, so it keeps the earlier ones until created again.
    g_override = std::move(locale);
}

} // namespace convert
