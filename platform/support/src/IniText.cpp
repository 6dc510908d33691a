/*
 * Holds an INI file as a list of text lines and edits those lines directly, so comments, blank
 * lines and unknown text survive a change. Parse fills the list and Serialize turns it back into
 * bytes; reading or writing the file itself is left to the caller. Lookups and edits find a
 * section's line range with FindSection, then interpret each line in it with ParseKey. Line
 * indexes are valid only until the next insertion or erasure. Section and key names are compared
 * without regard to case.
 */
#include "IniText.h"
#include "SupportInternal.h"

#include <set>

namespace vyxsup {

namespace {

const char kBlanks[] = " \t";

std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos)
        return std::string();
    const size_t last = text.find_last_not_of(kBlanks);
    return text.substr(first, last - first + 1);
}

// "[name]" (blanks allowed around and inside the brackets' ends).
bool ParseHeader(const std::string& line, std::string& name)
{
    const std::string t = Trim(line);
    if (t.size() < 2 || t[0] != '[')
        return false;
    // Text after the first closing bracket is ignored, so "[a] x" is section "a".
    const size_t close = t.find(']');
    if (close == std::string::npos)
        return false;
    name = Trim(t.substr(1, close - 1));
    return true;
}

// "key=value"; a value wrapped in double quotes loses them (that is how blanks at its ends are kept).
bool ParseKey(const std::string& line, std::string& key, std::string* value)
{
    const std::string t = Trim(line);
    if (t.empty() || t[0] == ';' || t[0] == '[')
        return false;
    // The first equals sign splits the line, so "a=b=c" is key "a" with value "b=c".
    const size_t eq = t.find('=');
    if (eq == std::string::npos)
        return false;
    key = Trim(t.substr(0, eq));
    if (key.empty())
        return false;
    if (value) {
        std::string v = Trim(t.substr(eq + 1));
        // Removes one pair only; the size test keeps a lone quote as it is.
        if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
            v = v.substr(1, v.size() - 2);
        *value = v;
    }
    return true;
}

// The counterpart of ParseKey: quotes are added where reading back would otherwise change the
// value. A value already in quotes gets a second pair, because ParseKey takes one off.
std::string KeyLine(const std::string& key, const std::string& value)
{
    const bool quote = !value.empty() &&
        (strchr(kBlanks, value.front()) || strchr(kBlanks, value.back()) ||
         (value.size() >= 2 && value.front() == '"' && value.back() == '"'));
    return quote ? key + "=\"" + value + "\"" : key + "=" + value;
}

bool IsBlank(const std::string& line)
{
    return line.find_first_not_of(kBlanks) == std::string::npos;
}

} // namespace

// Replaces the current lines. A UTF-16 little-endian or UTF-8 byte order mark selects the decoding
// and is dropped; other input is taken as it is. An odd last byte of UTF-16 input is ignored.
void IniText::Parse(const std::string& bytes)
{
    std::string text;
    if (bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
        static_cast<unsigned char>(bytes[1]) == 0xFE) {
        const size_t units = (bytes.size() - 2) / 2;
        std::wstring wide(units, L'\0');
        if (units)
            memcpy(&wide[0], bytes.data() + 2, units * 2);
        text = WideToUtf8(wide);
    } else if (bytes.size() >= 3 && bytes.compare(0, 3, "\xEF\xBB\xBF") == 0) {
        text = bytes.substr(3);
    } else {
        text = bytes;
    }

    m_lines.clear();
    size_t pos = 0;
    // A final newline adds no empty line: "a\n" ends with pos equal to the size after one line.
    while (pos < text.size()) {
        size_t nl = text.find('\n', pos);
        if (nl == std::string::npos)
            nl = text.size();
        std::string line = text.substr(pos, nl - pos);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // A stray NUL (a damaged file) must not cut the rest of the line off later.
        for (char& c : line)
            if (c == '\0')
                c = ' ';
        m_lines.push_back(line);
        pos = nl + 1;
    }
}

// Each line ends in CRLF whatever the input used, and no byte order mark is written.
std::string IniText::Serialize() const
{
    std::string out;
    for (const std::string& line : m_lines) {
        out += line;
        out += "\r\n";
    }
    return out;
}

// Finds the first matching header at or after from. Its keys lie in [begin, end), where end is the
// next header of whatever name or the end of the list. The outputs are set only when true is
// returned.
bool IniText::FindSection(const std::string& section, size_t from, size_t& header, size_t& begin, size_t& end) const
{
    for (size_t i = from; i < m_lines.size(); ++i) {
        std::string name;
        if (!ParseHeader(m_lines[i], name) || !EqualNoCase(name, section))
            continue;
        header = i;
        begin = i + 1;
        end = begin;
        std::string other;
        while (end < m_lines.size() && !ParseHeader(m_lines[end], other))
            ++end;
        return true;
    }
    return false;
}

// Only the first section of that name is searched, and the first matching key wins. Use value only
// when true is returned, since each key line passed on the way overwrites it.
bool IniText::Get(const std::string& section, const std::string& key, std::string& value) const
{
    size_t header, begin, end;
    if (!FindSection(section, 0, header, begin, end))
        return false;
    for (size_t i = begin; i < end; ++i) {
        std::string name;
        if (ParseKey(m_lines[i], name, &value) && EqualNoCase(name, key))
            return true;
    }
    return false;
}

void IniText::Put(const std::string& section, const std::string& key, const std::string& value)
{
    size_t header, begin, end;
    if (!FindSection(section, 0, header, begin, end)) {
        if (!m_lines.empty() && !IsBlank(m_lines.back()))
            m_lines.push_back(std::string());
        m_lines.push_back("[" + section + "]");
        m_lines.push_back(KeyLine(key, value));
        return;
    }
    for (size_t i = begin; i < end; ++i) {
        std::string name;
        if (ParseKey(m_lines[i], name, NULL) && EqualNoCase(name, key)) {
            // Keeps the spelling of the key found in the file, not the caller's.
            m_lines[i] = KeyLine(name, value);
            return;
        }
    }
    // After the section's last non-blank line, so the blank line before the next section stays.
    size_t at = end;
    // If the section's lines are a key at 1 and a blank at 2, end is 3 and the new key goes in at
    // 2.
    while (at > begin && IsBlank(m_lines[at - 1]))
        --at;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at), KeyLine(key, value));
}

// Goes through every section of that name and removes repeated keys too; otherwise a later
// duplicate would become the value Get returns.
bool IniText::RemoveKey(const std::string& section, const std::string& key)
{
    bool removed = false;
    size_t header, begin, end;
    size_t from = 0;
    while (FindSection(section, from, header, begin, end)) {
        for (size_t i = begin; i < end;) {
            std::string name;
            if (ParseKey(m_lines[i], name, NULL) && EqualNoCase(name, key)) {
                // The next line moves into index i, so i stays and end shrinks by one.
                m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(i));
                --end;
                removed = true;
            } else {
                ++i;
            }
        }
        from = end;
    }
    return removed;
}

bool IniText::RemoveSection(const std::string& section)
{
    bool removed = false;
    size_t header, begin, end;
    // Erasing shifts the indexes, so the search starts again from the top. Each pass removes at
    // least the header, so the loop ends.
    while (FindSection(section, 0, header, begin, end)) {
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(header),
                      m_lines.begin() + static_cast<std::ptrdiff_t>(end));
        removed = true;
    }
    return removed;
}

IniText::KeyList IniText::Keys(const std::string& section) const
{
    KeyList keys;
    std::set<std::string> seen;
    size_t header, begin, end;
    if (!FindSection(section, 0, header, begin, end))
        return keys;
    for (size_t i = begin; i < end; ++i) {
        std::string name, value;
        if (!ParseKey(m_lines[i], name, &value))
            continue;
        // The first occurrence wins, as in Get, and the list follows file order.
        if (seen.insert(LowerAscii(name)).second)
            keys.push_back(KeyList::value_type(name, value));
    }
    return keys;
}

// Accepts only names that ParseHeader would read back unchanged: a bracket would end the name
// early, a line break would split the header, and outer blanks would be trimmed.
bool IniText::IsValidSection(const std::string& section)
{
    return !section.empty() && section.find_first_of("]\r\n") == std::string::npos &&
           Trim(section) == section;
}

// A leading "[" or ";" would make ParseKey skip the line, and an equals sign would cut the key
// short.
bool IniText::IsValidKey(const std::string& key)
{
    return !key.empty() && key.find_first_of("=\r\n") == std::string::npos && key[0] != '[' &&
           key[0] != ';' && Trim(key) == key;
}

// Only line breaks are refused; KeyLine takes care of outer blanks and quotes.
bool IniText::IsValidValue(const std::string& value)
{
    return value.find_first_of("\r\n") == std::string::npos;
}

} // namespace vyxsup
