#pragma once
// The text of one INI profile, held as its lines so that a change keeps every other line (comments,
// unknown lines, the order of sections and keys) as it was.
#include <string>
#include <utility>
#include <vector>

namespace vyxsup {

class IniText
{
public:
    typedef std::vector<std::pair<std::string, std::string> > KeyList;

    // The file's bytes: UTF-8 with or without a byte-order mark, or UTF-16 with one.
    void Parse(const std::string& bytes);
    // UTF-8 without a mark, lines ended by CR LF.
    std::string Serialize() const;

    // The first key of that name in the first section of that name.
    bool Get(const std::string& section, const std::string& key, std::string& value) const;
    void Put(const std::string& section, const std::string& key, const std::string& value);
    // Every key of that name in every section of that name; false when there was none.
    bool RemoveKey(const std::string& section, const std::string& key);
    bool RemoveSection(const std::string& section);
    // The keys of the first section of that name, in order (a key seen twice counts once).
    KeyList Keys(const std::string& section) const;

    // Names and values that a line can hold: no line breaks, a section without ']', a key
    // without '=' that does not begin with '[' or ';' and has no blanks at its ends.
    static bool IsValidSection(const std::string& section);
    static bool IsValidKey(const std::string& key);
    static bool IsValidValue(const std::string& value);

private:
    // Index of the first line of a section's body and one past its end; false when absent.
    bool FindSection(const std::string& section, size_t from, size_t& header, size_t& begin, size_t& end) const;

    std::vector<std::string> m_lines;
};

} // namespace vyxsup
