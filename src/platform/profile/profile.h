#pragma once

// The settings file: a QSettings INI file standing in for the registry profile.
//
// @code
//   Profile profile(Profile::defaultPath());
//   int tc = profile.getInt("Overview_412", "m_TC", 0);
//   profile.setInt("Overview_412", "m_TC", 1);
// @endcode
//
// Registry sections become INI groups of the same name; values are stored as text and read
// back typed. A value set to what the file already holds (the same text) changes nothing, so
// sync() writes the file only when something in it changes. No other folder touches QSettings.

#include <memory>
#include <string>

class QSettings;
class QString;

namespace profile {

class Profile {
public:
    /// Opens (or will create on first write) the INI file at @p iniPath.
    explicit Profile(const std::string &iniPath);
    ~Profile();
    Profile(const Profile &) = delete;
    Profile &operator=(const Profile &) = delete;

    /// $XDG_CONFIG_HOME/Vexmoor/VexHaul.ini ($HOME/.config when XDG_CONFIG_HOME is unset).
    static std::string defaultPath();

    /// The stored integer, or @p def when the key is missing or its text is not a number.
    int getInt(const std::string &section, const std::string &key, int def) const;
    /// Stores @p value (nothing when the file holds it already); a failed write is ignored.
    void setInt(const std::string &section, const std::string &key, int value);
    /// The stored text, or @p def when the key is missing.
    std::string getString(const std::string &section, const std::string &key, const std::string &def) const;
    /// Stores @p value (nothing when the file holds it already).
    void setString(const std::string &section, const std::string &key, const std::string &value);
    bool contains(const std::string &section, const std::string &key) const;
    void remove(const std::string &section, const std::string &key);
    /// Writes pending changes to disk; without any it writes nothing.
    void sync();
    /// What is wrong with the file: "" when nothing is, else why it cannot be read or written
    /// ("cannot be read or written", "is not a valid settings file").
    std::string problem() const;

    const std::string &path() const { return m_path; }

private:
    /// True when @p key holds the text @p text.
    bool holds(const QString &key, const QString &text) const;

    std::string m_path;
    std::unique_ptr<QSettings> m_settings;
};

} // namespace profile
