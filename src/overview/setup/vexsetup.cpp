/*
 * Holds setup values in memory as mode, section and key, each level found by a case-insensitive
 * name search. Setters go through currentRecord and the two operator[] functions, which create
 * what is missing; getters go through find, which creates nothing and lets them fall back to the
 * caller's default. A value is stored as text plus a type, and numbers and booleans are worked out
 * from that text at each request.
 */
#include "vexsetup.h"

#include "setupnumber_p.h"

#include <array>

namespace overview {

using detail::LeadingDouble;
using detail::NumberText;
using detail::TruncateToInt;

namespace {

// Handles ASCII letters only and ignores the locale, so names match the same way on every machine;
// other bytes pass through unchanged.
char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

char upperAscii(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// The order must follow the setupmode numbers, because ModeFromName returns an index into this
// table and ModeName reads it by mode number.
constexpr std::array<const char *, 7> kModeNames = {"LEVTIME", "REV", "POWER",  "SURVEY",
                                                    "STIPA",   "FFT", "GENERAL"};

/// Index of @p name in @p names, searching from the last entry back; -1 when missing.
int findName(const std::vector<std::string> &names, const std::string &name)
{
    // Should a name occur twice, the later entry wins.
    for (int i = static_cast<int>(names.size()) - 1; i >= 0; --i) {
        if (SetupNameEquals(names[i], name))
            return i;
    }
    return -1;
}

} // namespace

bool SetupNameEquals(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    }
    return true;
}

// --- CSetupValue ---------------------------------------------------------------------------

CSetupValue::CSetupValue(bool value) : m_Text(value ? "true" : "false"), m_Type(kBoolean) {}

// Only the text is kept, so a fraction is rounded to three decimals for good: 2.34567 becomes
// "2.346", and 0.0004 becomes "0.000", which reads back as 0.
CSetupValue::CSetupValue(double value) : m_Text(NumberText(value)), m_Type(kNumber) {}

void CSetupValue::AssignString(const std::string &text)
{
    m_Text = text;
    m_Type = kString;
}

double CSetupValue::AsDouble() const
{
    // Booleans need their own branch, since the words "true" and "false" would both parse as 0.0.
    if (m_Type == kBoolean)
        return AsBool() ? 1.0 : 0.0;
    return LeadingDouble(m_Text);
}

bool CSetupValue::AsBool() const
{
    // The type decides what the same text means: "on" is true for a boolean but false for a
    // string, and a string "1" is false while the number 1 is true.
    switch (m_Type) {
    case kNumber:
        return AsDouble() != 0.0;
    case kBoolean:
        return m_Text == "true" || m_Text == "on";
    default:
        return m_Text == "true";
    }
}

bool CSetupValue::Equals(const CSetupValue &other) const
{
    // One numeric side is enough to compare as numbers. The number 0 therefore equals the boolean
    // false, and also a string such as "abc", which reads as 0.0.
    if (m_Type == kNumber || other.m_Type == kNumber)
        return AsDouble() == other.AsDouble();
    if (m_Type == kBoolean && other.m_Type == kBoolean)
        return AsBool() == other.AsBool();
    // Also reached for a boolean against a string, so the boolean false equals the string "false"
    // but not an empty string.
    return m_Text == other.m_Text;
}

// --- CSetupSection, CSetupMode ---------------------------------------------------------------

CSetupValue &CSetupSection::operator[](const std::string &key)
{
    // The returned reference points into the vector, so adding another key can invalidate it.
    int i = FindKey(key);
    if (i >= 0)
        return m_Values[i];
    // Both lists must grow together, because an index found in m_Keys is used directly in
    // m_Values.
    m_Keys.push_back(key);
    m_Values.emplace_back();
    return m_Values.back();
}

int CSetupSection::FindKey(const std::string &key) const
{
    return findName(m_Keys, key);
}

CSetupSection &CSetupMode::operator[](const std::string &name)
{
    int i = FindSection(name);
    if (i >= 0)
        return m_Sections[i];
    // Names and sections grow in step, as keys and values do; a new section can invalidate
    // references to earlier ones.
    m_SectionNames.push_back(name);
    m_Sections.emplace_back();
    return m_Sections.back();
}

int CSetupMode::FindSection(const std::string &name) const
{
    return findName(m_SectionNames, name);
}

// --- CVexSetup -----------------------------------------------------------------------------

void CVexSetup::Reset()
{
    // Assigning a fresh record both creates missing modes and empties existing ones.
    for (int mode = setupmode::LEVTIME; mode <= setupmode::GENERAL; ++mode)
        m_Modes[mode] = CSetupMode();
    m_CurrentMode = setupmode::GENERAL;
}

CSetupMode &CVexSetup::currentRecord()
{
    // The map's operator[] adds an empty record when the mode has none, so setters work on a new
    // store without a Reset.
    return m_Modes[m_CurrentMode];
}

const CSetupMode *CVexSetup::Mode(int mode) const
{
    auto it = m_Modes.find(mode);
    return it == m_Modes.end() ? nullptr : &it->second;
}

// Returns a pointer into the store, or null when mode, section or key is missing. It stays usable
// only until the store changes, so callers copy or convert at once.
const CSetupValue *CVexSetup::find(const std::string &section, const std::string &key) const
{
    const CSetupMode *mode = Mode(m_CurrentMode);
    if (!mode)
        return nullptr;
    int s = mode->FindSection(section);
    if (s < 0)
        return nullptr;
    const CSetupSection &sec = mode->Sections()[s];
    int k = sec.FindKey(key);
    return k < 0 ? nullptr : &sec.Values()[k];
}

bool CVexSetup::SetValue(const std::string &section, const std::string &key, const CSetupValue &value)
{
    // Each lookup creates its level when missing; an existing key keeps its place and spelling and
    // only its value changes.
    currentRecord()[section][key] = value;
    return true;
}

bool CVexSetup::SetString(const std::string &section, const std::string &key, const std::string &text)
{
    CSetupValue value;
    value.AssignString(text);
    return SetValue(section, key, value);
}

bool CVexSetup::SetNumber(const std::string &section, const std::string &key, double value)
{
    return SetValue(section, key, CSetupValue(value));
}

bool CVexSetup::SetInt(const std::string &section, const std::string &key, int value)
{
    return SetNumber(section, key, static_cast<double>(value));
}

bool CVexSetup::SetBool(const std::string &section, const std::string &key, bool value)
{
    return SetValue(section, key, CSetupValue(value));
}

bool CVexSetup::Lookup(const std::string &section, const std::string &key, CSetupValue &out) const
{
    const CSetupValue *value = find(section, key);
    if (!value)
        return false;
    out = *value;
    return true;
}

bool CVexSetup::Exists(const std::string &section, const std::string &key) const
{
    return find(section, key) != nullptr;
}

double CVexSetup::GetNumber(const std::string &section, const std::string &key, double def) const
{
    const CSetupValue *value = find(section, key);
    return value ? value->AsDouble() : def;
}

int CVexSetup::GetInt(const std::string &section, const std::string &key, int def) const
{
    // The default takes the same route through double, which holds every 32-bit int exactly, so it
    // comes back unchanged.
    return TruncateToInt(GetNumber(section, key, static_cast<double>(def)));
}

std::string CVexSetup::GetString(const std::string &section, const std::string &key,
                                 const std::string &def) const
{
    const CSetupValue *value = find(section, key);
    return value ? value->Text() : def;
}

bool CVexSetup::GetBool(const std::string &section, const std::string &key, bool def) const
{
    const CSetupValue *value = find(section, key);
    return value ? value->AsBool() : def;
}

std::string CVexSetup::GetSectionKeys(const std::string &section, bool skipFalse) const
{
    const CSetupMode *mode = Mode(m_CurrentMode);
    if (!mode)
        return {};
    int s = mode->FindSection(section);
    if (s < 0)
        return {};
    const CSetupSection &sec = mode->Sections()[s];
    // A default-constructed value is the boolean false, the yardstick for skipFalse.
    const CSetupValue falseValue;
    std::string keys;
    for (size_t i = 0; i < sec.Keys().size(); ++i) {
        // Equals decides what counts as false: with a = true, b = number 0, c = string "false" and
        // d = an empty string, the result is "a,d".
        if (skipFalse && sec.Values()[i].Equals(falseValue))
            continue;
        if (!keys.empty())
            keys += ',';
        keys += sec.Keys()[i];
    }
    return keys;
}

int CVexSetup::ModeFromName(const std::string &name)
{
    std::string upper(name);
    for (char &c : upper)
        c = upperAscii(c);
    // The whole name must match after upper-casing, so "fft" gives 5 while "FFT " with a trailing
    // blank falls through to GENERAL.
    for (size_t mode = 0; mode < kModeNames.size(); ++mode) {
        if (upper == kModeNames[mode])
            return static_cast<int>(mode);
    }
    return setupmode::GENERAL;
}

std::string CVexSetup::ModeName(int mode)
{
    // The range check keeps negative and too large numbers from indexing outside the table.
    if (mode >= setupmode::LEVTIME && mode < setupmode::GENERAL)
        return kModeNames[mode];
    return kModeNames[setupmode::GENERAL];
}

} // namespace overview
