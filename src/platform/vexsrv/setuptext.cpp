/*
 * Converts between name/value pairs and one line of list text. Writing escapes each whole
 * "name=value" item; reading unescapes it, splits it and checks both halves.
 */
#include "platform/vexsrv/setuptext_p.h"

#include "common/listtext.h"
#include "platform/vexsrv/manifest_p.h"

namespace vexsrv {

namespace {

// A name has stricter rules than a value: a leading "[", ";" or "#" would read as a section or
// comment in an ini file. A value may be empty or contain "=".
bool IsSetupText(const std::string &text, bool name)
{
    if (text.find_first_of("\r\n") != std::string::npos || text.find('\0') != std::string::npos)
        return false;
    return !name || (!text.empty() && text.find('=') == std::string::npos && text[0] != '[' &&
                     text[0] != ';' && text[0] != '#' && Trimmed(text) == text);
}

} // namespace

std::string SetupText(const SetupValues &values)
{
    std::string out;
    for (const auto &[key, value] : values)
        out += (out.empty() ? "" : ",") + EscapeListText(key + "=" + value);
    return out;
}

bool ParseSetupText(const std::string &text, SetupValues &values, std::string &error)
{
    values.clear();
    const CMultiArray list(text);
    for (int i = 0; i < list.GetCount(); ++i) {
        const CMultiArray item = list.GetAt(i);
        const std::string pair = UnescapeListText(item.GetValue());
        // Only the first "=" splits: "a=b=c" gives "a" and "b=c". Without one the key stays empty
        // and is refused below.
        const auto equals = pair.find('=');
        const std::string key = equals == std::string::npos ? std::string() : pair.substr(0, equals);
        const std::string value = equals == std::string::npos ? std::string() : pair.substr(equals + 1);
        if (!item.IsValue() || !IsSetupText(key, true) || !IsSetupText(value, false)) {
            error = "Setup item " + std::to_string(i + 1) + " is no name=value pair";
            return false;
        }
        values.emplace_back(key, value);
    }
    return true;
}

} // namespace vexsrv
