// The text form of a CVexSetup (.vis): writing, the lenient reader, the old "LT_Param" layout.
//
// A file is a head ("@" + version, the header text, the current mode number), then per mode
// that holds sections a "!" + mode name line, each section as "[name]" followed by
// "key = value" lines and an empty line; CR LF line ends and one zero byte at the end.
#include "vexsetup.h"

#include "common/pathutil.h"
#include "overview/pathchooser.h"
#include "setupfile_p.h"
#include "setupnumber_p.h"

#include <algorithm>
#include <cstdint>

namespace overview {

using detail::LeadingDouble;
using detail::LeadingInt;
using detail::TruncateToInt;

namespace {

// Serialize() ends its lines with this pair, while splitLines() also accepts a bare LF.
constexpr const char *kCrLf = "\r\n";

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view trimBlanks(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool isAsciiLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Changes A to Z only, so bytes of non-ASCII text pass through unaltered and the locale has no
// influence.
std::string lowerAscii(std::string_view text)
{
    std::string lower(text);
    for (char &c : lower) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return lower;
}

/// Splits file bytes into lines: a line ends at LF (a CR before it is dropped) and its text at
/// its first zero byte. Bytes after the last LF form a last line when there are any.
std::vector<std::string> splitLines(std::string_view bytes)
{
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        size_t lf = bytes.find('\n');
        std::string_view line = bytes.substr(0, lf);
        // With no LF left, the whole remainder is consumed, which ends the loop. "a\r\nb" gives
        // the lines "a" and "b".
        bytes.remove_prefix(lf == std::string_view::npos ? bytes.size() : lf + 1);
        if (lf != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // The zero byte that ends a written file forms a last line of its own; the cut leaves it
        // empty, and the reader skips empty lines.
        if (size_t zero = line.find('\0'); zero != std::string_view::npos)
            line = line.substr(0, zero);
        lines.emplace_back(line);
    }
    return lines;
}

} // namespace

// --- values --------------------------------------------------------------------------------

std::string CSetupValue::FileText() const
{
    // The quotes keep the type across a save: a string 12 is written as "12" in quotes and read
    // back as a string, where a bare 12 would become a number.
    if (m_Type == kString)
        return '"' + m_Text + '"';
    return m_Text;
}

// Derives the type from the spelling, and the order of the tests matters: switch words first, then
// empty text, then numbers, with string as the fallback. Quoted "true" stays a string because its
// quotes are still part of the compared text.
int CSetupValue::Parse(std::string_view text)
{
    text = trimBlanks(text);
    std::string lower = lowerAscii(text);
    if (lower == "true" || lower == "false" || lower == "on" || lower == "off") {
        m_Text = lower;
        m_Type = kBoolean;
    } else if (text.empty()) {
        m_Text.clear();
        m_Type = kEmpty;
    } else if (text.find_first_of("\"'") == std::string_view::npos &&
               std::none_of(text.begin(), text.end(),
                            [](char c) { return isAsciiLetter(c) && c != 'e' && c != 'E'; })) {
        // Digits are not required, only the absence of quotes and of letters other than e and E.
        // So "-3.5e2" and "10:30" are both kept verbatim as numbers, while "5 ms" falls through to
        // string.
        m_Text = std::string(text);
        m_Type = kNumber;
    } else {
        if (text.front() == '"')
            text.remove_prefix(1);
        // Text that was a single quote is empty by now, so back() must not be called before this
        // check. At most one quote goes from each end; inner ones stay.
        if (!text.empty() && text.back() == '"')
            text.remove_suffix(1);
        m_Text = std::string(text);
        m_Type = kString;
    }
    return m_Type;
}

// --- writing and reading -------------------------------------------------------------------

std::string CVexSetup::Serialize() const
{
    std::string out = "@" + m_Version + kCrLf + m_Header + kCrLf + std::to_string(m_CurrentMode) + kCrLf;
    for (int number = setupmode::LEVTIME; number <= setupmode::GENERAL; ++number) {
        // A mode without content gets no "!" line.
        const CSetupMode *mode = Mode(number);
        if (!mode || mode->IsEmpty())
            continue;
        out += "!" + ModeName(number) + kCrLf;
        for (size_t s = 0; s < mode->Sections().size(); ++s) {
            const CSetupSection &section = mode->Sections()[s];
            out += "[" + mode->SectionNames()[s] + "]" + kCrLf;
            // Keys and values are parallel lists: index k must mean the same entry in both.
            for (size_t k = 0; k < section.Keys().size(); ++k)
                out += section.Keys()[k] + " = " + section.Values()[k].FileText() + kCrLf;
            out += kCrLf;
        }
    }
    out += '\0';
    return out;
}

// Replaces only the modes it meets and GENERAL, so a caller that wants nothing left from earlier
// content resets first, as Load() does.
void CVexSetup::Serialize(std::string_view bytes)
{
    std::vector<std::string> lines = splitLines(bytes);
    size_t next = 0;
    m_CurrentMode = setupmode::GENERAL;
    // During the loop m_CurrentMode names the block being collected, so the mode number from the
    // head waits here until the end.
    int modeToRestore = setupmode::GENERAL;
    // Stands for input without an "@" line; its first line is then read as ordinary content, and
    // m_Header keeps what the caller put there.
    m_Version = "1.0";
    if (!lines.empty() && !lines[0].empty() && lines[0][0] == '@') {
        m_Version = lines[0].substr(1);
        next = 1;
        if (next < lines.size())
            m_Header = lines[next++];
        if (next < lines.size()) {
            const std::string &modeLine = lines[next++];
            // An empty line or a negative number leaves GENERAL selected.
            if (!modeLine.empty()) {
                int mode = LeadingInt(modeLine);
                if (mode >= 0)
                    modeToRestore = mode;
            }
        }
    }

    // Each block is collected apart and then replaces the whole content of its mode.
    CSetupMode collecting;
    std::string sectionName;
    for (; next < lines.size(); ++next) {
        std::string_view line = trimBlanks(lines[next]);
        if (line.empty())
            continue;
        switch (line.front()) {
        case '!':
            // A "!" line closes the block before it, so the store must come before m_CurrentMode
            // changes. Lines ahead of the first "!" belong to GENERAL. The collector is then
            // assigned anew because a moved-from object has no dependable content.
            m_Modes[m_CurrentMode] = std::move(collecting);
            collecting = CSetupMode();
            m_CurrentMode = ModeFromName(std::string(line.substr(1)));
            break;
        // Such lines are dropped, so they do not survive a load followed by a save.
        case '#':
            break;
        case '[': {
            std::string rest(line.substr(1));
            sectionName = NextToken(rest, "]");
            break;
        }
        default: {
            std::string rest(line);
            // For "Gain = 1.5" the key is "Gain" after trimming, and Parse() receives the
            // remainder and trims its blanks itself.
            std::string key(trimBlanks(NextToken(rest, "=")));
            CSetupValue value;
            value.Parse(rest);
            collecting[sectionName][key] = value;
            break;
        }
        }
    }
    // No "!" follows the last block, so it is stored here.
    m_Modes[m_CurrentMode] = std::move(collecting);
    m_CurrentMode = modeToRestore;
}

// --- files ---------------------------------------------------------------------------------

namespace {

FileDialogRequest setupFileRequest(FileDialogRequest::Kind kind)
{
    FileDialogRequest request;
    request.kind = kind;
    request.filter = "Vexmoor Instrument Setup Files (*.vis)";
    request.defaultExtension = "vis";
    request.confirmOverwrite = kind == FileDialogRequest::Kind::Save;
    return request;
}

// Without a chooser the path stays empty, which Save() and Load() report as NoPath.
std::string askForPath(PathChooser *chooser, FileDialogRequest::Kind kind)
{
    return chooser ? chooser->choose(setupFileRequest(kind)) : std::string();
}

} // namespace

SetupFileResult CVexSetup::Save(std::string path, bool ask, PathChooser *chooser)
{
    // A given path wins: the dialog appears only for an empty path with ask set.
    if (path.empty() && ask)
        path = askForPath(chooser, FileDialogRequest::Kind::Save);
    if (path.empty())
        return {SetupFileStatus::NoPath, {}};
    return detail::WriteSetupFile(path, Serialize());
}

SetupFileResult CVexSetup::Load(std::string path, bool ask, PathChooser *chooser)
{
    // Runs before the path is known, so earlier content is gone even when the result is NoPath or
    // a read failure.
    Reset();
    if (path.empty() && ask)
        path = askForPath(chooser, FileDialogRequest::Kind::Open);
    // Serves as header text for files without a head; a header line in the file overwrites it.
    m_Header = path;
    SetupFileResult result{SetupFileStatus::NoPath, {}};
    if (!path.empty()) {
        std::string bytes;
        result = detail::ReadSetupFile(path, bytes);
        if (result)
            Serialize(bytes);
    }
    // Keys in this section mark the old layout, which can be tested only after parsing.
    if (!GetSectionKeys("LT_Param", false).empty())
        ConvertLegacySetup();
    return result;
}

void CVexSetup::ConvertLegacySetup()
{
    // The new values are gathered apart because the old ones are still being read from this
    // object; m_Modes may be cleared only after the last read.
    CVexSetup fresh;
    fresh.SetString("INSTRUMENT", "Type", "Vexmoor");
    // The Exists() tests keep absent settings absent instead of writing the defaults.
    if (Exists("SETUP", "Fullscale"))
        fresh.SetNumber("MICROPHONE", "Fullscale", GetInt("SETUP", "Fullscale", 0));
    if (Exists("SETUP", "Polarisation"))
        fresh.SetBool("MICROPHONE", "Polarisation", GetBool("SETUP", "Polarisation", false));
    if (Exists("SETUP", "StoMode"))
        fresh.SetString("FILE", "StoMode", GetString("SETUP", "StoMode", ""));
    std::string functions = GetSectionKeys("LT_Param", true);
    // The names cross here: GLOBAL's MeasPeriod comes from the old MeasTime, while PROFILE's comes
    // from the old MeasPeriod. Both sections share one function list.
    fresh.SetNumber("GLOBAL", "MeasPeriod", ParseDurationMs(GetString("SETUP", "MeasTime", "")));
    fresh.SetString("GLOBAL", "Funclist", functions);
    fresh.SetNumber("PROFILE", "MeasPeriod", ParseDurationMs(GetString("SETUP", "MeasPeriod", "")));
    fresh.SetString("PROFILE", "Funclist", functions);

    m_Modes.clear();
    Reset();
    // GENERAL alone is carried over; every other mode of the old setup is dropped.
    m_Modes[setupmode::GENERAL] = fresh.m_Modes[setupmode::GENERAL];
    m_Header.clear();
    m_CurrentMode = setupmode::GENERAL;
    m_Version = "2.0";
}

// Text containing "ms" is a plain count, so "250ms" gives 250. Anything else is read as
// hours:minutes:seconds: "01:02:03" is (1 * 60 + 2) * 60 + 3 = 3723 seconds, or 3723000.
int ParseDurationMs(const std::string &text)
{
    if (text.find("ms") != std::string::npos)
        return TruncateToInt(LeadingDouble(text));
    std::string rest = text;
    int64_t hours = LeadingInt(NextToken(rest, ":"));
    int64_t minutes = LeadingInt(NextToken(rest, ":"));
    int64_t seconds = LeadingInt(rest);
    // Computed wide and saturated, so "99999999" hours cannot overflow.
    double ms = ((static_cast<double>(hours) * 60 + minutes) * 60 + seconds) * 1000;
    // A 32-bit int of milliseconds ends at about 596 hours (2147483647 / 3600000), so longer
    // durations reach the limit.
    return TruncateToInt(ms);
}

} // namespace overview
