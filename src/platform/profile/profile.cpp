/*
 * Reads and writes typed values in an INI file through QSettings, each addressed as section/key.
 * The setters first compare the new value's text with the stored one through holds() and skip an
 * equal one, which leaves nothing for sync() to write. They report no failure themselves;
 * problem() tells of it, after a sync() has tried the write.
 */
#include "profile.h"

#include <QSettings>
#include <QString>
#include <cstdlib>

namespace profile {

namespace {

QString keyOf(const std::string &section, const std::string &key)
{
    return QString::fromStdString(section) + QLatin1Char('/') + QString::fromStdString(key);
}

} // namespace

Profile::Profile(const std::string &iniPath)
    : m_path(iniPath), m_settings(std::make_unique<QSettings>(QString::fromStdString(iniPath), QSettings::IniFormat))
{
}

// Defined here because destroying the unique_ptr needs the full QSettings type, which the header
// only forward declares.
Profile::~Profile() = default;

std::string Profile::defaultPath()
{
    std::string base;
    // A variable that is set but empty counts as unset. With neither variable the path is
    // /tmp/Vexmoor/VexHaul.ini.
    if (const char *xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg)
        base = xdg;
    else if (const char *home = std::getenv("HOME"); home && *home)
        base = std::string(home) + "/.config";
    else
        base = "/tmp";
    return base + "/Vexmoor/VexHaul.ini";
}

int Profile::getInt(const std::string &section, const std::string &key, int def) const
{
    QVariant v = m_settings->value(keyOf(section, key));
    if (!v.isValid())
        return def;
    bool ok = false;
    // " 12 " gives 12; "12.5", an empty text or a number too large for int gives the default.
    int n = v.toString().trimmed().toInt(&ok);
    return ok ? n : def;
}

bool Profile::holds(const QString &key, const QString &text) const
{
    // Values read from the file are texts; values set in this run keep their type (a number
    // is written as its decimal text).
    const QVariant stored = m_settings->value(key);
    // A missing key also reads as an empty text. The type test tells the two apart, so storing ""
    // under a new key is not skipped.
    const int type = stored.typeId();
    return (type == QMetaType::QString || type == QMetaType::Int) && stored.toString() == text;
}

void Profile::setInt(const std::string &section, const std::string &key, int value)
{
    const QString k = keyOf(section, key);
    if (!holds(k, QString::number(value)))
        m_settings->setValue(k, value);
}

std::string Profile::getString(const std::string &section, const std::string &key, const std::string &def) const
{
    QVariant v = m_settings->value(keyOf(section, key));
    return v.isValid() ? v.toString().toStdString() : def;
}

void Profile::setString(const std::string &section, const std::string &key, const std::string &value)
{
    const QString k = keyOf(section, key);
    const QString text = QString::fromStdString(value);
    if (!holds(k, text))
        m_settings->setValue(k, text);
}

bool Profile::contains(const std::string &section, const std::string &key) const
{
    return m_settings->contains(keyOf(section, key));
}

void Profile::remove(const std::string &section, const std::string &key)
{
    const QString k = keyOf(section, key);
    // Asked first, so that removing a missing key leaves no change pending.
    if (m_settings->contains(k))
        m_settings->remove(k);
}

void Profile::sync()
{
    m_settings->sync();
}

std::string Profile::problem() const
{
    switch (m_settings->status()) {
    case QSettings::NoError:
        return {};
    case QSettings::AccessError:
        return "cannot be read or written";
    case QSettings::FormatError:
        return "is not a valid settings file";
    }
    return "cannot be used";
}

} // namespace profile
