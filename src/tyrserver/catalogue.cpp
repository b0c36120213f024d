/*
 * Answers queries about the measurements recorded in a catalogue file. Each query opens the file
 * anew through load, walks its records in file order and builds either a brace-text list, with a
 * header record first, or a single value. Nothing is cached between calls, so a changed file shows
 * at the next query. The text queries return the failure text in place of an answer when the file
 * cannot be opened, and log the answers they do build.
 */
#include "catalogue.h"

#include "bracetext.h"
#include "indexddt.h"
#include "tyrtexts.h"

#include "platform/ui/ui.h"

#include <algorithm>

namespace tyrserver {

namespace {

// How the queries report a file they cannot use.
enum class LogFailure { Never, OpenOnly, Always };

// ok means that the records may be searched, not that the file is intact: a damaged file has ok
// set as well.
struct Loaded {
    bool ok = false;
    std::string failure; ///< the query's answer when not ok
    DDTFile file;
};

// logFailure governs the messages for a file that cannot be opened and for a damaged one. An empty
// path is answered without a log line, whatever the mode.
Loaded load(const std::string &path, CatalogueLog &log, LogFailure logFailure)
{
    Loaded l;
    if (path.empty()) {
        l.failure = texts::kNoIndexDDT;
        return l;
    }
    DDTFile::Status status = l.file.Open(path);
    switch (status) {
    case DDTFile::Status::Ok:
        l.ok = true;
        return l;
    case DDTFile::Status::OpenFailed:
        l.failure = texts::kCouldNotOpen + path;
        if (logFailure != LogFailure::Never)
            log.append(l.failure);
        return l;
    case DDTFile::Status::UnknownVersion:
        // An unknown version is logged and shown in a prompt in every mode, even Never. It then
        // falls through, so with Always a second log line names the path.
        log.append(texts::kInvalidDDTVersion);
        ui::prompter().show({texts::kInvalidDDTVersion, "TyrServer", ui::Icon::Error, ui::Buttons::Ok});
        [[fallthrough]];
    case DDTFile::Status::ShortHeader:
    case DDTFile::Status::WrongCount:
    case DDTFile::Status::Truncated:
        // A damaged catalogue is told, and its readable records still answer (none for an
        // unknown version: the answer is then its header record alone).
        if (logFailure == LogFailure::Always)
            log.append(Format(texts::kInvalidFile, path.c_str()));
        l.ok = true;
        return l;
    }
    return l;
}

bool contains(const std::vector<std::string> &list, const std::string &value)
{
    return std::find(list.begin(), list.end(), value) != list.end();
}

// Gives, for example, "2024-03-05_07.08.09". IndexList shows this form and CrypticalName compares
// against it, so both have to change together.
std::string dateWithSeconds(const DDTRecord &r)
{
    return Format("%04d-%02d-%02d_%02d.%02d.%02d", r.year, r.month, r.day, r.hour, r.minute, r.second);
}

} // namespace

// Repeated names are kept, which makes no difference to contains.
void DeletedList::add(const std::string &crypticalName)
{
    m_names.push_back(crypticalName);
}

bool DeletedList::contains(const std::string &crypticalName) const
{
    return std::find(m_names.begin(), m_names.end(), crypticalName) != m_names.end();
}

std::string Catalogue::GroupList(const std::string &path)
{
    Loaded l = load(path, m_log, LogFailure::Always);
    if (!l.ok)
        return l.failure;
    std::string result = "{name}";
    // Holds the raw names, since they are compared with raw record fields; escaping is applied
    // only to the result. Groups A, B, A give "{name},{A},{B}", in order of first appearance.
    std::vector<std::string> groups;
    for (const DDTRecord &r : l.file.records()) {
        if (r.isValid() && r.isComplete() && !contains(groups, r.group)) {
            groups.push_back(r.group);
            result += ",{" + EscapeBraceText(r.group) + "}";
        }
    }
    m_log.append(result);
    return result;
}

std::string Catalogue::TitleList(const std::string &path, const std::string &group)
{
    Loaded l = load(path, m_log, LogFailure::Never);
    if (!l.ok)
        return l.failure;
    std::string result = "{name}";
    std::vector<std::string> titles;
    for (const DDTRecord &r : l.file.records()) {
        // Unlike GroupList, this does not ask for isComplete, so a title can be listed whose group
        // GroupList leaves out.
        if (r.isValid() && r.group == group && !contains(titles, r.title)) {
            titles.push_back(r.title);
            result += ",{" + EscapeBraceText(r.title) + "}";
        }
    }
    m_log.append(result);
    return result;
}

std::string Catalogue::IndexList(const std::string &path, const std::string &group, const std::string &title,
                                 const DeletedList &deleted)
{
    Loaded l = load(path, m_log, LogFailure::OpenOnly);
    if (!l.ok)
        return l.failure;
    std::string result = "{name,size}";
    for (const DDTRecord &r : l.file.records()) {
        if (r.isValid() && r.group == group && r.title == title && !deleted.contains(r.crypticalName)) {
            // A record with index 3 and size 1200 gives a row such as
            // "{3_2024-03-05_07.08.09,1200}". The index and date in it are the values
            // CrypticalName searches by.
            std::string name = Format("%d_", r.index) + dateWithSeconds(r);
            result += ",{" + EscapeBraceText(name) + "," + std::to_string(r.size) + "}";
        }
    }
    m_log.append(result);
    return result;
}

std::string Catalogue::CrypticalName(const std::string &path, const std::string &group, const std::string &title,
                                     const std::string &index, const std::string &date)
{
    Loaded l = load(path, m_log, LogFailure::Always);
    if (!l.ok)
        return l.failure;
    // Only the leading digits count, so "3_x" means 3, and text without digits means index 0.
    int64_t wantedIndex = LeadingNumber(index);
    std::string result;
    for (const DDTRecord &r : l.file.records()) {
        // The date is compared as text, so it must have the seconds and the leading zeros. The
        // first match wins, and without one the answer is empty.
        if (r.group == group && r.title == title && r.index == wantedIndex && dateWithSeconds(r) == date &&
            r.isValid()) {
            result = r.crypticalName;
            break;
        }
    }
    m_log.append(result);
    return result;
}

std::string Catalogue::MeasName(const std::string &path, const std::string &crypticalName)
{
    Loaded l = load(path, m_log, LogFailure::OpenOnly);
    if (!l.ok)
        return l.failure;
    std::string result = "{name}";
    for (const DDTRecord &r : l.file.records()) {
        if (r.crypticalName == crypticalName && r.isValid()) {
            // The date here stops at the minutes, unlike the one in IndexList. An unknown name
            // leaves the header record alone as the answer.
            result += ",{" + r.group + "_" + r.title + "_" +
                      Format("%d_%04d-%02d-%02d_%02d.%02d", r.index, r.year, r.month, r.day, r.hour, r.minute) +
                      "}";
            break;
        }
    }
    m_log.append(result);
    return result;
}

int Catalogue::GroupTitleIndexDate(const std::string &path, const std::string &crypticalName, std::string &group,
                                   std::string &title, std::string &index, std::string &date)
{
    // Cleared before loading, so the caller's old values do not survive a failure.
    group.clear();
    title.clear();
    index.clear();
    date.clear();
    Loaded l = load(path, m_log, LogFailure::Always);
    if (!l.ok)
        return kResultError;
    for (const DDTRecord &r : l.file.records()) {
        if (r.crypticalName == crypticalName && r.isValid() && r.isComplete()) {
            group = r.group;
            title = r.title;
            index = Format("%d", r.index);
            date = Format("%04d-%02d-%02d_%02d.%02d", r.year, r.month, r.day, r.hour, r.minute);
            break;
        }
    }
    // This replaces the log text where the other queries append to it. Without a match the four
    // values are empty and the text is "___".
    m_log.replace(group + "_" + title + "_" + index + "_" + date);
    // The group decides the result, so a matching record with an empty group counts as not found.
    return group.empty() ? kResultError : kResultOk;
}

// 0 stands for a file that cannot be opened, for an unknown name and for a recorded size of zero
// alike. The answer itself is not logged.
uint32_t Catalogue::MeasSize(const std::string &path, const std::string &crypticalName)
{
    Loaded l = load(path, m_log, LogFailure::OpenOnly);
    if (!l.ok)
        return 0;
    for (const DDTRecord &r : l.file.records())
        if (r.crypticalName == crypticalName && r.isValid())
            return r.size;
    return 0;
}

} // namespace tyrserver
