#pragma once

// An instrument setup in memory, and its text file form (.vis).
//
// @code
//   overview::CVexSetup setup;                         // current mode GENERAL
//   setup.SetInt("Overview412", "m_TC", 3);
//   setup.SetBool("Overview412", "m_A_Leq", true);
//   overview::SetupFileResult saved = setup.Save("/home/u/a.vis", false);
//
//   overview::CVexSetup loaded;
//   if (loaded.Load("/home/u/a.vis", false))
//       int tc = loaded.GetInt("Overview412", "m_TC", 0);
// @endcode
//
// For each measurement mode the store keeps an ordered list of named sections, each an ordered
// list of named, typed values. Every set, get and test addresses the current mode only.
// Section and key names compare without regard to (ASCII) letter case; a stored name keeps the
// spelling of its first insertion and new names go to the end.
//
// @note Getters never fail: a missing section or key gives the caller's default. Save and Load
//       report every failure in their result, with a message text, and never throw.

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace overview {

class PathChooser;

/// One typed setup value. The text never holds surrounding quotes.
class CSetupValue {
public:
    static constexpr int kEmpty = 0;
    static constexpr int kBoolean = 2;
    static constexpr int kNumber = 3;
    static constexpr int kString = 4;

    /// The default value: the boolean false.
    CSetupValue() = default;
    /// A boolean: text "true" or "false".
    explicit CSetupValue(bool value);
    /// A number; its text follows the number-text rule (5 -> "5", 2.5 -> "2.500").
    explicit CSetupValue(double value);

    /// Makes the value a string holding @p text.
    void AssignString(const std::string &text);

    /// A boolean gives 1.0 or 0.0; any other type the decimal number at the start of its text
    /// (0.0 when the text does not begin with one).
    double AsDouble() const;
    /// A number is true when not 0; a boolean by its word ("true"/"on"); anything else only
    /// when its text is exactly "true".
    bool AsBool() const;
    /// Numbers compare by value (when either side is a number), booleans by meaning, anything
    /// else by exact text.
    bool Equals(const CSetupValue &other) const;

    /// The value as it stands after " = " in a setup file: strings in double quotes (inner
    /// quotes are not escaped), everything else as its text.
    std::string FileText() const;
    /// Sets text and type from the text after " = " in a setup file; returns the type.
    int Parse(std::string_view text);

    const std::string &Text() const { return m_Text; }
    int Type() const { return m_Type; }

private:
    std::string m_Text = "false";
    int m_Type = kBoolean;
};

/// One section: parallel lists of key names and values, in insertion order.
class CSetupSection {
public:
    /// The value of @p key, appending the key with the default value when it is missing.
    CSetupValue &operator[](const std::string &key);
    /// Index of @p key (searched from the last key back), or -1.
    int FindKey(const std::string &key) const;

    const std::vector<std::string> &Keys() const { return m_Keys; }
    const std::vector<CSetupValue> &Values() const { return m_Values; }

private:
    std::vector<std::string> m_Keys;
    std::vector<CSetupValue> m_Values;
};

/// One measurement mode: parallel lists of section names and sections, in insertion order.
class CSetupMode {
public:
    /// The section @p name, appending an empty one when it is missing.
    CSetupSection &operator[](const std::string &name);
    /// Index of section @p name (searched from the last section back), or -1.
    int FindSection(const std::string &name) const;

    const std::vector<std::string> &SectionNames() const { return m_SectionNames; }
    const std::vector<CSetupSection> &Sections() const { return m_Sections; }
    bool IsEmpty() const { return m_Sections.empty(); }

private:
    std::vector<std::string> m_SectionNames;
    std::vector<CSetupSection> m_Sections;
};

/// How a setup file operation ended.
enum class SetupFileStatus {
    Ok = 0,      ///< the file was written or read
    NoPath,      ///< no path given and none chosen (a cancelled file dialog): no file touched
    OpenFailed,  ///< the file (or its temporary sibling) could not be created or opened
    ReadFailed,  ///< an error while reading the file
    WriteFailed, ///< an error while writing or replacing the file; the old file is unchanged
};

/// Result of CVexSetup::Save and CVexSetup::Load: the status and, on a failure other than
/// NoPath, a message naming the file and the cause.
struct SetupFileResult {
    SetupFileStatus status = SetupFileStatus::Ok;
    std::string message;

    bool ok() const { return status == SetupFileStatus::Ok; }
    explicit operator bool() const { return ok(); }
};

/// Mode numbers of a setup.
namespace setupmode {
constexpr int LEVTIME = 0;
constexpr int REV = 1;
constexpr int POWER = 2;
constexpr int SURVEY = 3;
constexpr int STIPA = 4;
constexpr int FFT = 5;
constexpr int GENERAL = 6;
} // namespace setupmode

class CVexSetup {
public:
    /// No mode records, version "2.0", empty header, current mode GENERAL.
    CVexSetup() = default;

    /// Gives modes 0 to 6 an empty record each and makes GENERAL current; version and header
    /// stay.
    void Reset();

    /// Stores a copy of @p value under @p section / @p key of the current mode, creating the
    /// section and key at the end when missing. Always true.
    bool SetValue(const std::string &section, const std::string &key, const CSetupValue &value);
    bool SetString(const std::string &section, const std::string &key, const std::string &text);
    bool SetNumber(const std::string &section, const std::string &key, double value);
    bool SetInt(const std::string &section, const std::string &key, int value);
    bool SetBool(const std::string &section, const std::string &key, bool value);

    /// Copies the value into @p out when the current mode has it; false (and @p out untouched)
    /// otherwise. Creates nothing.
    bool Lookup(const std::string &section, const std::string &key, CSetupValue &out) const;
    bool Exists(const std::string &section, const std::string &key) const;
    double GetNumber(const std::string &section, const std::string &key, double def) const;
    /// GetNumber truncated toward zero, saturated to the int range.
    int GetInt(const std::string &section, const std::string &key, int def) const;
    /// The value's text whatever its type.
    std::string GetString(const std::string &section, const std::string &key, const std::string &def) const;
    bool GetBool(const std::string &section, const std::string &key, bool def) const;
    /// Key names of @p section joined by ","; with @p skipFalse keys whose value equals the
    /// boolean false are left out. Empty when the section is missing.
    std::string GetSectionKeys(const std::string &section, bool skipFalse) const;

    /// Mode number of a mode name (upper-cased, exact); anything else gives GENERAL.
    static int ModeFromName(const std::string &name);
    /// Name of a mode number; numbers other than 0 to 5 give "GENERAL".
    static std::string ModeName(int mode);

    /// The store as setup-file bytes (CR LF lines, a zero byte at the end).
    std::string Serialize() const;
    /// Reads setup-file bytes into the store; each mode the bytes have a block for is replaced,
    /// other modes stay. Rejects nothing.
    void Serialize(std::string_view bytes);

    /// Writes the store to @p path, replacing an existing file through a temporary file in the
    /// same folder. With an empty path and @p ask, @p chooser (or, when null, no chooser: the
    /// same as a cancelled dialog) asks for the file.
    SetupFileResult Save(std::string path, bool ask, PathChooser *chooser = nullptr);
    /// Resets the store, then reads @p path (chosen like Save's) into it; the header becomes the
    /// path. A store that holds an old-layout section "LT_Param" is converted afterwards.
    SetupFileResult Load(std::string path, bool ask, PathChooser *chooser = nullptr);
    /// Rebuilds an old-layout store ("LT_Param", "SETUP") in the present layout.
    void ConvertLegacySetup();

    const std::string &Version() const { return m_Version; }
    const std::string &Header() const { return m_Header; }
    int CurrentMode() const { return m_CurrentMode; }
    /// The record of @p mode, or null when it has none.
    const CSetupMode *Mode(int mode) const;

private:
    CSetupMode &currentRecord();
    const CSetupValue *find(const std::string &section, const std::string &key) const;

    std::map<int, CSetupMode> m_Modes;
    std::string m_Version = "2.0";
    std::string m_Header;
    int m_CurrentMode = setupmode::GENERAL;
};

/// Case-insensitive equality of section and key names.
bool SetupNameEquals(std::string_view a, std::string_view b);

/// A duration text in milliseconds: "250ms" -> 250, "0:01:30" -> 90000, "2" -> two hours.
/// Saturates at the int range.
int ParseDurationMs(const std::string &text);

} // namespace overview
