#pragma once

// The six catalogue queries over a local copy of INDEX.DDT, and the size lookup the
// measurement copy uses. Every query reads the file afresh and keeps nothing.
//
// @code
//   tyrserver::Catalogue cat(log);   // log: where the queries write their lines
//   std::string groups = cat.GroupList(path);                 // "{name},{G1},{G2}"
//   std::string rows = cat.IndexList(path, "G1", "T1", deleted);
// @endcode
//
// Group, title and index arguments arrive escaped from the client and are unescaped by the
// caller (the Tyr object) before they reach these functions; names in result rows are escaped here.
// A missing copy answers "Could not open <path>"; a damaged catalogue answers from the records
// that can be read (an unknown version from none: the header record alone), and the group
// list, the cryptical-name and the group-title-index-date queries log the damage.

#include <cstdint>
#include <string>
#include <vector>

namespace tyrserver {

/// Where the queries write what they do (the transfer engine's log).
class CatalogueLog {
public:
    virtual ~CatalogueLog() = default;
    /// Adds @p line as a new line.
    virtual void append(const std::string &line) = 0;
    /// Replaces the whole log by @p text.
    virtual void replace(const std::string &text) = 0;
};

/// Cryptical names of measurements deleted while the program runs.
class DeletedList {
public:
    void add(const std::string &crypticalName);
    /// True when @p crypticalName was deleted (whole names compared, case-sensitive).
    bool contains(const std::string &crypticalName) const;

private:
    std::vector<std::string> m_names;
};

class Catalogue {
public:
    explicit Catalogue(CatalogueLog &log) : m_log(log) {}

    /// "{name}" and one record per distinct group of the complete, valid entries.
    std::string GroupList(const std::string &path);
    /// "{name}" and one record per distinct title of the valid entries of @p group.
    std::string TitleList(const std::string &path, const std::string &group);
    /// "{name,size}" and one row per valid, not deleted entry of @p group and @p title:
    /// "<index>_<yyyy-mm-dd_hh.mm.ss>" and the size in bytes.
    std::string IndexList(const std::string &path, const std::string &group, const std::string &title,
                          const DeletedList &deleted);
    /// The cryptical name of the valid entry with this group, title, index (leading decimal
    /// number of @p index) and date text "yyyy-mm-dd_hh.mm.ss"; the empty text when none.
    std::string CrypticalName(const std::string &path, const std::string &group, const std::string &title,
                              const std::string &index, const std::string &date);
    /// "{name}" and the record "<group>_<title>_<index>_<yyyy-mm-dd_hh.mm>" of the valid entry
    /// with this cryptical name.
    std::string MeasName(const std::string &path, const std::string &crypticalName);
    /// Group, title, index and date "yyyy-mm-dd_hh.mm" of the complete, valid entry with this
    /// cryptical name; all four empty when there is none.
    /// @return 0 when a non-empty group was found, else -1.
    int GroupTitleIndexDate(const std::string &path, const std::string &crypticalName, std::string &group,
                            std::string &title, std::string &index, std::string &date);
    /// Size in bytes of the valid entry with this cryptical name; 0 when none or unreadable.
    uint32_t MeasSize(const std::string &path, const std::string &crypticalName);

private:
    CatalogueLog &m_log;
};

} // namespace tyrserver
