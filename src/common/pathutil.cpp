#include "pathutil.h"

#include <algorithm>
#include <cctype>
#include <cstring>

using common::kPathSeparator;

std::string GetFileName(const std::string &path)
{
    size_t slash = path.rfind(kPathSeparator);
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string GetFileNamePart(const std::string &path)
{
    size_t slash = path.rfind(kPathSeparator);
    return slash == std::string::npos ? std::string() : path.substr(slash + 1);
}

std::string GetExtension(const std::string &path)
{
    size_t dot = path.rfind('.');
    return dot == std::string::npos ? std::string() : path.substr(dot + 1);
}

std::string GetBaseName(const std::string &path)
{
    return GetFileNamePart(StripExtension(path));
}

std::string StripExtension(const std::string &path)
{
    size_t dot = path.rfind('.');
    return dot == std::string::npos ? path : path.substr(0, dot);
}

std::string GetParentFolder(const std::string &path)
{
    size_t slash = path.rfind(kPathSeparator);
    return slash == std::string::npos ? path : path.substr(0, slash);
}

std::string common::JoinPath(const std::string &folder, const std::string &name)
{
    if (folder.empty() || folder.back() == kPathSeparator)
        return folder + name;
    return folder + kPathSeparator + name;
}

std::string common::NameExtension(const std::string &path)
{
    return GetExtension(GetFileName(path));
}

int CopyToBuffer(char *buffer, const std::string &text, int size)
{
    if (buffer == nullptr || size <= 0)
        return 0;
    size_t count = std::min(static_cast<size_t>(size - 1), text.size());
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<int>(count);
}

FileClass GetFileClass(const std::string &ext)
{
    std::string key = ext.substr(0, 4);
    for (char &c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    struct Entry {
        const char *ext;
        FileClass fileClass;
    };
    static constexpr Entry kClasses[] = {
        {"vbf", FileClassVbf},    {"par", FileClassPar},  {"prn", FileClassPrn},   {"sdf", FileClassSdf},
        {"txt", FileClassText},   {"ini", FileClassText}, {"xls", FileClassExcel}, {"xlsm", FileClassExcel},
        {"xlsx", FileClassExcel}, {"vpf", FileClassVpf},  {"vdf", FileClassVdf},   {"wav", FileClassWav},
    };
    for (const Entry &e : kClasses) {
        if (key == e.ext)
            return e.fileClass;
    }
    return FileClassOther;
}

namespace {

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

} // namespace

std::string NextToken(std::string &text, const std::string &delimiters)
{
    size_t begin = 0;
    while (begin < text.size() && isSpaceOrTab(text[begin]))
        ++begin;
    size_t cut = text.find_first_of(delimiters, begin);
    std::string token;
    if (cut == std::string::npos) {
        token = text.substr(begin);
        text.clear();
    } else {
        token = text.substr(begin, cut - begin);
        text.erase(0, cut + 1);
    }
    size_t first = 0;
    while (first < token.size() && std::isspace(static_cast<unsigned char>(token[first])))
        ++first;
    token.erase(0, first);
    return token;
}

std::string LastToken(std::string &text, const std::string &delimiters)
{
    std::reverse(text.begin(), text.end());
    std::string token = NextToken(text, delimiters);
    std::reverse(text.begin(), text.end());
    std::reverse(token.begin(), token.end());
    return token;
}
