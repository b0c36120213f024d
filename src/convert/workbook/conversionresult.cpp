#include "conversionresult.h"

#include "common/fileops.h"
#include "common/listtext.h"

namespace convert {

namespace {

/// The part of @p text before the last @p mark, or all of it when there is none.
std::string beforeLast(const std::string &text, char mark)
{
    const std::size_t at = text.rfind(mark);
    return at == std::string::npos ? text : text.substr(0, at);
}

/// The part of @p text after the last @p mark, or all of it when there is none.
std::string afterLast(const std::string &text, char mark)
{
    const std::size_t at = text.rfind(mark);
    return at == std::string::npos ? text : text.substr(at + 1);
}

} // namespace

ConversionResult ConversionResult::FromSavePath(const std::string &path, const std::string &extension,
                                                std::vector<std::string> sheetFiles)
{
    ConversionResult r;
    const std::string suffix = "." + extension;
    r.m_Stem = path;
    if (r.m_Stem.size() >= suffix.size() &&
        r.m_Stem.compare(r.m_Stem.size() - suffix.size(), suffix.size(), suffix) == 0)
        r.m_Stem.resize(r.m_Stem.size() - suffix.size());
    r.m_Folder = beforeLast(r.m_Stem, '/');
    const std::string name = afterLast(r.m_Stem, '/');
    r.m_BaseName = beforeLast(name, '_');
    r.m_LastName = afterLast(name, '_');
    r.m_Extension = extension;
    r.m_SheetFiles = std::move(sheetFiles);
    return r;
}

std::string ConversionResult::ToString() const
{
    CMultiArray description;
    description[0].Parse(EscapeListText(m_Stem));
    description[1].Parse(EscapeListText(m_Folder));
    description[2].Parse(EscapeListText(m_BaseName));
    description[3].Parse(EscapeListText(m_LastName));
    description[4].Parse(m_Extension);
    if (m_SheetFiles.empty()) {
        description[5].Parse("{}");
    } else {
        for (const std::string &file : m_SheetFiles)
            description[5].Add(EscapeListText(file));
    }
    return description.ToString();
}

namespace {

/// Adds the files that the ConversionResult @p result names and that exist to @p files.
void AddExistingFiles(const CMultiArray &result, std::vector<std::string> &files)
{
    auto addIfThere = [&files](const std::string &path) {
        if (FileExists(path))
            files.push_back(path);
    };
    addIfThere(UnescapeListText(result.GetAt(0).GetValue()) + "." + result.GetAt(4).GetValue());
    CMultiArray sheets = result.GetAt(5);
    for (int s = 0; s < sheets.GetCount(); ++s)
        addIfThere(UnescapeListText(sheets.GetAt(s).GetValue()));
}

} // namespace

std::vector<std::string> ConversionResult::ExistingFiles(const std::string &results)
{
    std::vector<std::string> files;
    CMultiArray list(results);
    for (int i = 0; i < list.GetCount(); ++i)
        AddExistingFiles(list.GetAt(i), files);
    return files;
}

std::vector<std::string> ConversionResult::ExistingFiles(const std::vector<std::string> &results)
{
    std::vector<std::string> files;
    for (const std::string &result : results)
        AddExistingFiles(CMultiArray(result), files);
    return files;
}

} // namespace convert
