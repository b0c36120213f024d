/*
 * Turns the codes of a measured function (network, time weighting, function) into display text and
 * back, and names object types. Making text tries the fixed names first, then the reverberation
 * names, and otherwise builds a level name from its parts. Reading text accepts three numbers or a
 * display name. The names are looked up in a table that is filled by the text-making method
 * itself, so a change to a name there also changes which texts can be read.
 */
#include "platform/measreader/measreader.h"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <map>

namespace {

// Letter of a network in a level name: "LAeq", "LCpeak", "Lfeq" (bands).
const char *networkLetter(int network)
{
    // The position in the table is the network code, so entries must keep their order. Code 5
    // gives "A"; a code outside the table gives "?".
    static const char *const letters[] = {"",  "U", "f",  "s",  "o",    "A",   "B",   "C", "D",
                                          "L", "Z", "DC", "Kb", "Wbxy", "Wbz", "Wbc", "Ha"};
    return network >= 0 && network < int(std::size(letters)) ? letters[network] : "?";
}

// Letter of a time weighting in a level name: "LAF(max)", "LAIeq".
std::string timeLetter(int timecon)
{
    // Also indexed by code: 2 gives "F". Code 0 and codes outside the table add nothing to the
    // name.
    static const char *const letters[] = {"",     "(1/16s)", "F",    "(1/4s)", "(1/2s)", "S",
                                          "(2s)", "(4s)",    "(8s)", "(16s)",  "I"};
    return timecon >= 0 && timecon < int(std::size(letters)) ? letters[timecon] : "";
}

// Names of the codes that are not levels of one network.
const char *plainName(int function, int network)
{
    switch (function) {
    case 8:
        return "Ovl";
    case 27:
        return "FFT";
    case 28:
        return "Tones";
    case 44:
        return "R'";
    case 45:
        return "R'ref";
    case 46:
        return "Dn";
    case 47:
        return "DnT";
    case 48:
        return "Dn,ref";
    case 49:
        return "DnT,ref";
    case 50:
        return "Ln";
    case 51:
        return "LnT";
    case 52:
        return "Ln,ref";
    case 53:
        return "LnT,ref";
    case 54:
        return "Cterms";
    case 55:
        return "k";
    case 56:
        return network == 1 ? "Power" : "Positions";
    case 57:
        return "STIPA";
    case 58:
        return "PosA";
    case 59:
        return "PosB";
    default:
        // Null tells ToString to build the name from its parts instead.
        return nullptr;
    }
}

std::string reverbName(int function, const std::vector<float> *pars)
{
    // Parameters come in pairs (start, end of the evaluation range, dB); code 24 takes the second.
    const size_t at = function == 24 ? 2 : 0;
    std::string suffix = function == 24 ? "(2)" : "";
    // Code 24 needs four values, code 23 only two; with fewer the name carries no number. With the
    // parameters -5, -25, -5, -35, code 23 gives "T20" and code 24 gives "T30(2)". The absolute
    // difference makes the order of start and end irrelevant.
    if (pars && pars->size() >= at + 2) {
        char text[32];
        std::snprintf(text, sizeof text, "T%.0f", double(std::abs((*pars)[at + 1] - (*pars)[at])));
        return text + suffix;
    }
    return "T" + suffix;
}

} // namespace

std::string CFunction::ToString(const std::vector<float> *percentiles, const std::vector<float> *reverbPars,
                                bool usePercentiles, int style) const
{
    // Comes before the level names, since these codes would otherwise end in the numbered fallback
    // below.
    if (const char *plain = plainName(m_Function, m_Network))
        return plain;
    if (m_Function == 23 || m_Function == 24)
        return reverbName(m_Function, reverbPars);
    const std::string level = std::string("L") + networkLetter(m_Network);
    const std::string tw = timeLetter(m_Timecon);
    char text[64];
    switch (m_Function) {
    case 0:
        return "";
    case 2:
        return level + tw + "eq";
    case 3:
        return level + tw + "(max)";
    case 4:
        return level + tw + "(min)";
    case 5:
        return level + tw + "(spl)";
    case 6:
        return level + tw + "E";
    case 7:
        // Peak names leave out the time weighting, so all time weightings of a network share one
        // text.
        return level + "peak";
    case 9:
        return level + tw + "(TM3)";
    case 10:
        return level + tw + "(TM5)";
    case 11:
        return level + "peak(w)";
    case 20:
        return level + tw + "(PDF)";
    default:
        break;
    }
    // These eight codes are percentile slots 0 to 7. Network 5, time weighting 2 and function 13
    // use slot 1: a value of 5 there gives "LAF5.0", and without a usable value the name is
    // "LAF(P2)", counted from 1.
    if (m_Function >= 12 && m_Function <= 19) {
        const size_t slot = size_t(m_Function - 12);
        if (usePercentiles && percentiles && slot < percentiles->size()) {
            std::snprintf(text, sizeof text, "%.1f", double((*percentiles)[slot]));
            return level + tw + text;
        }
        std::snprintf(text, sizeof text, "(P%zu)", slot + 1);
        return level + tw + text;
    }
    // A code without a name still gets a distinct text, such as "LAF(F21)" for function 21.
    std::snprintf(text, sizeof text, "F%d", m_Function);
    return level + tw + "(" + text + ")";
}

namespace {

// Reads exactly three whole numbers, with separators and braces skipped wherever they stand, so
// "{5, 2, 3}" and "5;2;3" read alike. On false the array may be partly filled and must not be
// used.
bool parseTriple(const std::string &text, int (&numbers)[3])
{
    int found = 0;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c == ' ' || c == ',' || c == ';' || c == '{' || c == '}' || c == '\t') {
            ++i;
            continue;
        }
        // A fourth number is refused here, before it could be stored past the end of the array.
        if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '-') || found == 3)
            return false;
        size_t end = i + 1;
        while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
            ++end;
        const std::string digits = text.substr(i, end - i);
        // A lone minus sign would make std::stoi throw, and the limit of six characters, sign
        // included, keeps the value within int.
        if (digits == "-" || digits.size() > 6)
            return false;
        numbers[found++] = std::stoi(digits);
        i = end;
    }
    return found == 3;
}

// Display text -> function, for every combination the names cover (built once).
const std::map<std::string, CFunction> &namedFunctions()
{
    static const std::map<std::string, CFunction> names = [] {
        std::map<std::string, CFunction> m;
        // The loops count down because each assignment replaces an earlier entry with the same
        // text. "LApeak" is written for time weightings 10 to 0 and so ends up with 0. The bounds
        // 16 and 10 are the last indexes of the two letter tables and must grow with them.
        for (int function = 59; function >= 1; --function)
            for (int timecon = 10; timecon >= 0; --timecon)
                for (int network = 16; network >= 0; --network) {
                    CFunction f(network, timecon, function);
                    m[f.ToString()] = f; // lower codes win where texts coincide
                }
        return m;
    }();
    return names;
}

} // namespace

CFunction::CFunction(const std::string &text)
{
    int numbers[3];
    // Numbers are taken as they are, without a range check; ToString copes with codes outside its
    // tables.
    if (parseTriple(text, numbers)) {
        m_Network = numbers[0];
        m_Timecon = numbers[1];
        m_Function = numbers[2];
        return;
    }
    const auto &names = namedFunctions();
    // The match is exact, including upper and lower case. A text that is not found assigns no
    // codes.
    if (auto it = names.find(text); it != names.end())
        *this = it->second;
}

std::string CA_Obj::ToString() const
{
    switch (m_Type) {
    case 0:
        return "GLOBAL";
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
        // The five report types carry their own code in the name, so type 3 gives "Report3".
        return "Report" + std::to_string(m_Type);
    case 6:
        return "PROFILE";
    case 7:
        return "EVENT";
    case 8:
        return "RECORD";
    case 9:
        return "Reverberation";
    case 10:
        return "Global Event";
    case 11:
        return "WEATHER";
    case 12:
        return "COMMENT";
    case 13:
        return "FFT";
    case 14:
        return "Pure-tone";
    case 15:
        return "BGN";
    case 16:
        return "Rating";
    default:
        return "Unknown";
    }
}
