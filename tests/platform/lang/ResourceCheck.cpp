// The resource check: the preprocessed script, the built library's templates and the ids the
// code uses.
#include "ResourceCheck.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <set>
#include <sstream>

namespace rescheck {

namespace {

// ---- tokens of a preprocessed resource script ----------------------------------------------------

enum TokenKind { Word, Number, String, Punct };

struct Token
{
    TokenKind kind;
    std::string text;
    std::string where;  // file:line
    int line;           // line of the preprocessed text, to tell what stands on one line
};

// Path characters belong to a word, so an unquoted file name such as res\app.ico stays one token.
bool IsWordChar(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '/' || c == '\\' || c == ':';
}

// Goes by the extension alone, in either case: "Main.RC2" counts, "windows.h" and a name without a
// dot do not.
bool IsResourceScript(const std::string& file)
{
    const size_t dot = file.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    std::string ext = file.substr(dot);
    for (char& c : ext)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return ext == ".rc" || ext == ".rc2" || ext == ".dlg";
}

// Splits the text; lines of the preprocessor ("# 12 "file"") set the place of what follows.
// With scriptsOnly, only what comes from resource scripts counts: the declarations that the
// system headers leave behind for C are no resources.
std::vector<Token> Tokenize(const std::string& text, bool scriptsOnly)
{
    std::vector<Token> tokens;
    std::string file = "<script>";
    // True until the first marker, so text before it is kept even with scriptsOnly.
    bool keep = true;
    int fileLine = 1, line = 0;
    size_t i = 0;
    const size_t n = text.size();
    bool lineStart = true;
    while (i < n) {
        const char c = text[i];
        if (c == '\n') {
            ++i;
            // line counts the lines of the text itself, while fileLine is set anew by each marker;
            // tokens of different files can share a fileLine but not a line.
            ++line;
            ++fileLine;
            lineStart = true;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (lineStart && c == '#') {
            // # <line> "file" [flags], or a directive the compiler keeps (#pragma): one line.
            const size_t end = text.find('\n', i);
            const std::string directive = text.substr(i, end == std::string::npos ? std::string::npos : end - i);
            int markerLine = 0;
            char name[1024] = "";
            // Both marker forms are accepted. Other directives fail the two scans and are skipped
            // without changing the place.
            if (std::sscanf(directive.c_str(), "# %d \"%1023[^\"]\"", &markerLine, name) == 2 ||
                std::sscanf(directive.c_str(), "#line %d \"%1023[^\"]\"", &markerLine, name) == 2) {
                file = name;
                fileLine = markerLine - 1;  // the newline below moves to markerLine
                keep = !scriptsOnly || IsResourceScript(file);
            }
            // Stops on the newline, not past it, so that the newline branch above does the
            // counting.
            i = end == std::string::npos ? n : end;
            continue;
        }
        lineStart = false;
        Token t;
        t.where = file + ":" + std::to_string(fileLine);
        t.line = line;
        // The L of a wide text is dropped, so L"a" and "a" give the same token.
        if (c == '"' || ((c == 'L' || c == 'l') && i + 1 < n && text[i + 1] == '"')) {
            if (c != '"')
                ++i;
            ++i;
            std::string s;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {  // "" is a quote in a resource text
                        s += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                // An escape is kept as written, backslash and character both. Taking the pair
                // together keeps \" from ending the text.
                if (text[i] == '\\' && i + 1 < n) {
                    s += text[i];
                    ++i;
                }
                // A text may run over several lines; without this count the places of all later
                // tokens would be too low.
                if (text[i] == '\n') {
                    ++line;
                    ++fileLine;
                }
                s += text[i++];
            }
            t.kind = String;
            t.text = s;
        } else if (std::isdigit(static_cast<unsigned char>(c))) {
            size_t j = i;
            // Letters are taken along for hexadecimal digits and suffixes, as in 0x10L;
            // ParseNumber decides later whether the whole is a number.
            while (j < n && std::isalnum(static_cast<unsigned char>(text[j])))
                ++j;
            t.kind = Number;
            t.text = text.substr(i, j - i);
            i = j;
        } else if (IsWordChar(c)) {
            size_t j = i;
            while (j < n && IsWordChar(text[j]))
                ++j;
            t.kind = Word;
            t.text = text.substr(i, j - i);
            i = j;
        } else {
            t.kind = Punct;
            t.text = std::string(1, c);
            ++i;
        }
        // Tokens of other files are still read through, because the line counts and the ends of
        // texts depend on it; they are just not stored.
        if (keep)
            tokens.push_back(t);
    }
    return tokens;
}

std::string Upper(std::string s)
{
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

bool IsBegin(const Token& t)
{
    return (t.kind == Word && Upper(t.text) == "BEGIN") || (t.kind == Punct && t.text == "{");
}

bool IsEnd(const Token& t)
{
    return (t.kind == Word && Upper(t.text) == "END") || (t.kind == Punct && t.text == "}");
}

// Drops the suffixes, then lets the prefix choose the base: "0x10L" is 16 and "010" is 8. A suffix
// alone or trailing characters, as in "12ab", make it fail and leave value untouched.
bool ParseNumber(const std::string& text, long& value)
{
    std::string s = text;
    while (!s.empty() && (s.back() == 'L' || s.back() == 'l' || s.back() == 'U' || s.back() == 'u'))
        s.pop_back();
    if (s.empty())
        return false;
    char* end = nullptr;
    const unsigned long v = std::strtoul(s.c_str(), &end, 0);
    if (!end || *end)
        return false;
    // Values above the range of long wrap on Windows: 0xFFFFFFFF becomes -1.
    value = static_cast<long>(v);
    return true;
}

// A small expression over tokens [pos, end): primary (op primary)*.
class Expression
{
public:
    Expression(const std::vector<Token>& tokens, size_t pos, size_t end) : m_t(tokens), m_pos(pos), m_end(end) {}

    bool Evaluate(long& value)
    {
        if (!Sum(value))
            return false;
        return true;
    }
    // The first token not used. Callers go on from here, or compare it with the end to find
    // leftovers.
    size_t Position() const { return m_pos; }

private:
    // One number, a signed or complemented primary, or a sum in parentheses, which leads back into
    // Sum. A word is no primary, so names that the preprocessor left in place make the evaluation
    // fail.
    bool Primary(long& value)
    {
        if (m_pos >= m_end)
            return false;
        const Token& t = m_t[m_pos];
        if (t.kind == Number) {
            ++m_pos;
            return ParseNumber(t.text, value);
        }
        if (t.kind == Punct && (t.text == "-" || t.text == "~" || t.text == "+")) {
            ++m_pos;
            long inner = 0;
            if (!Primary(inner))
                return false;
            value = t.text == "-" ? -inner : t.text == "~" ? ~inner : inner;
            return true;
        }
        if (t.kind == Punct && t.text == "(") {
            ++m_pos;
            if (!Sum(value) || m_pos >= m_end || m_t[m_pos].text != ")")
                return false;
            ++m_pos;
            return true;
        }
        return false;
    }

    bool Sum(long& value)
    {
        if (!Primary(value))
            return false;
        // The three operators have equal rank and work from left to right: 100 - 10 + 5 is (100 -
        // 10) + 5 = 95. Another token ends the sum without an error, which lets a comma or a text
        // follow an id.
        while (m_pos < m_end && m_t[m_pos].kind == Punct &&
               (m_t[m_pos].text == "+" || m_t[m_pos].text == "-" || m_t[m_pos].text == "|")) {
            const std::string op = m_t[m_pos].text;
            ++m_pos;
            long rhs = 0;
            if (!Primary(rhs))
                return false;
            value = op == "+" ? value + rhs : op == "-" ? value - rhs : (value | rhs);
        }
        return true;
    }

    // Held by reference: the token list must outlive the expression.
    const std::vector<Token>& m_t;
    size_t m_pos;
    size_t m_end;
};

// The kinds of resources, as the library stores them.
std::string KindOf(const std::string& type)
{
    // Old and extended forms share a name here, so a DIALOG and a DIALOGEX with the same id and
    // language count as repeated.
    const std::string t = Upper(type);
    if (t == "DIALOGEX")
        return "DIALOG";
    if (t == "MENUEX")
        return "MENU";
    if (t == "24")
        return "MANIFEST";
    return t;
}

// Types whose statement goes on to a BEGIN block even when something follows the type on its line,
// as the coordinates of a dialog do.
bool IsBlockType(const std::string& kind)
{
    static const char* const kinds[] = {"DIALOG", "MENU", "ACCELERATORS", "VERSIONINFO", "TOOLBAR", "DLGINIT"};
    for (const char* k : kinds)
        if (kind == k)
            return true;
    return false;
}

std::string LanguageText(unsigned language)
{
    char text[16];
    std::snprintf(text, sizeof(text), "0x%04X", language);
    return text;
}

// Remembers where each resource was first defined and reports every later one with the same kind,
// name and language. The findings pointer must be set before Add is called.
struct Seen
{
    std::map<std::string, std::string> first;  // key -> where
    std::vector<Finding>* findings;
    size_t repeated = 0;

    void Add(const std::string& kind, const std::string& name, unsigned language, const std::string& where)
    {
        // For example "DIALOG 101 0x0409"; the same id in another language or of another kind
        // gives another key and is no repeat.
        const std::string key = kind + " " + name + " " + LanguageText(language);
        auto it = first.find(key);
        if (it == first.end()) {
            first[key] = where;
            return;
        }
        ++repeated;
        findings->push_back({where, "a second " + kind + " resource with id " + name + " (language " +
                                        LanguageText(language) + "); the first is at " + it->second});
    }
};

// LANGUAGE primary, sub at tokens[pos]; moves pos past it.
bool ReadLanguage(const std::vector<Token>& t, size_t& pos, unsigned& language)
{
    // Starts after the word LANGUAGE. pos and language change only when both numbers were read, so
    // after a failure the caller has to move on itself.
    Expression primary(t, pos + 1, t.size());
    long p = 0, s = 0;
    if (!primary.Evaluate(p))
        return false;
    size_t at = primary.Position();
    if (at < t.size() && t[at].text == ",")
        ++at;
    Expression sub(t, at, t.size());
    if (!sub.Evaluate(s))
        return false;
    language = static_cast<unsigned>(MAKELANGID(p, s));
    pos = sub.Position();
    return true;
}

// Skips from a block's BEGIN to past its END.
size_t SkipBlock(const std::vector<Token>& t, size_t pos)
{
    // Blocks can nest, as popups in a menu do, so only the END that brings the depth back to 0
    // finishes. Without it the result is the end of the tokens.
    int depth = 0;
    for (; pos < t.size(); ++pos) {
        if (IsBegin(t[pos]))
            ++depth;
        else if (IsEnd(t[pos]) && --depth == 0)
            return pos + 1;
    }
    return pos;
}

bool IsLanguage(const Token& t)
{
    return t.kind == Word && Upper(t.text) == "LANGUAGE";
}

} // namespace

bool EvaluateExpression(const std::string& text, long& value)
{
    // The text has no markers, so its tokens belong to "<script>", which is no resource script;
    // with scriptsOnly set, a marker would decide what is kept.
    const std::vector<Token> tokens = Tokenize(text, false);
    if (tokens.empty())
        return false;
    Expression e(tokens, 0, tokens.size());
    // Leftover tokens make it fail: "10 + 5" gives 15, but "10 5" is no expression.
    return e.Evaluate(value) && e.Position() == tokens.size();
}

Macros ParseMacros(const std::string& defines)
{
    Macros macros;
    std::istringstream in(defines);
    std::string line;
    while (std::getline(in, line)) {
        if (line.compare(0, 8, "#define ") != 0)
            continue;
        // The name starts at 8, the length of "#define ". In "#define IDS_A 101" the blank is
        // found at 13, so the name has 5 characters and the value starts at 14.
        const size_t nameEnd = line.find_first_of(" (", 8);
        if (nameEnd == std::string::npos || line[nameEnd] == '(')
            continue;  // function-like, or defined empty
        long value = 0;
        // Macros whose value is a text, a type or another name do not evaluate and are left out. A
        // later definition of the same name replaces the earlier one.
        if (EvaluateExpression(line.substr(nameEnd + 1), value))
            macros[line.substr(8, nameEnd - 8)] = value;
    }
    return macros;
}

// Walks the tokens one statement at a time: LANGUAGE, STRINGTABLE, or a name with a type. Each
// branch leaves pos behind its statement, and the contents of blocks other than text tables are
// skipped unread.
std::vector<Finding> CheckScript(const std::string& preprocessed, Counts* counts)
{
    std::vector<Finding> findings;
    const std::vector<Token> t = Tokenize(preprocessed, true);
    Seen seen;
    seen.findings = &findings;
    // A LANGUAGE statement between resources changes this for all that follow; one inside a
    // statement's header goes into a copy and holds for that statement alone.
    unsigned language = MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL);
    size_t pos = 0;
    while (pos < t.size()) {
        if (IsLanguage(t[pos])) {
            if (!ReadLanguage(t, pos, language)) {
                findings.push_back({t[pos].where, "a LANGUAGE statement that cannot be read"});
                // ReadLanguage left pos where it was, so this step is what keeps the loop from
                // standing still.
                ++pos;
            }
            continue;
        }
        if (t[pos].kind == Word && Upper(t[pos].text) == "STRINGTABLE") {
            unsigned tableLanguage = language;
            ++pos;
            while (pos < t.size() && !IsBegin(t[pos])) {
                // A successful read has already moved pos, possibly onto BEGIN, so the loop
                // condition must be tested again before another token is passed over.
                if (IsLanguage(t[pos]) && ReadLanguage(t, pos, tableLanguage))
                    continue;
                ++pos;
            }
            ++pos;  // BEGIN
            while (pos < t.size() && !IsEnd(t[pos])) {
                // An entry is an id expression, an optional comma and any number of text tokens;
                // adjacent ones count as a single entry.
                Expression id(t, pos, t.size());
                long value = 0;
                const std::string where = t[pos].where;
                if (!id.Evaluate(value)) {
                    findings.push_back({where, "a text entry whose id is not a number: " + t[pos].text});
                    // Passes one token and tries again, so one bad entry can give several findings
                    // but the loop still reaches END.
                    ++pos;
                    continue;
                }
                pos = id.Position();
                if (pos < t.size() && t[pos].text == ",")
                    ++pos;
                while (pos < t.size() && t[pos].kind == String)
                    ++pos;
                // Each text counts as a resource of its own, with the table's language and the
                // place of its id.
                seen.Add("STRING", std::to_string(value), tableLanguage, where);
            }
            ++pos;  // END
            continue;
        }
        // name TYPE ...
        if (pos + 1 >= t.size()) {
            findings.push_back({t[pos].where, "a statement that is not a resource: " + t[pos].text});
            break;
        }
        const std::string where = t[pos].where;
        std::string name;
        Expression id(t, pos, t.size());
        long value = 0;
        size_t typePos = pos + 1;
        // A numeric name may be an expression: 100 + 1 is stored as 101, and the type is looked
        // for behind it. If it cannot be evaluated, the type is taken from the next token.
        if (t[pos].kind != Word && id.Evaluate(value)) {
            name = std::to_string(value);
            typePos = id.Position();
        } else {
            // Upper case makes names equal regardless of case, and the quotes keep a name apart
            // from a number with the same characters.
            name = "\"" + Upper(t[pos].text) + "\"";
        }
        if (typePos >= t.size()) {
            findings.push_back({where, "a resource without a type: " + name});
            break;
        }
        const Token& type = t[typePos];
        const std::string kind = KindOf(type.text);
        pos = typePos + 1;
        unsigned resourceLanguage = language;
        // Compared by the line of the preprocessed text, so a type at the end of its line is not
        // joined with what stands on the next one.
        const bool sameLine = pos < t.size() && t[pos].line == type.line;
        // For example, 5 ICON "a.ico" ends with its line, while 5 RCDATA with BEGIN on the next
        // line takes the block branch.
        if (sameLine && !IsBegin(t[pos]) && !IsBlockType(kind)) {
            // name TYPE file: the rest of the line.
            const int line = t[pos].line;
            while (pos < t.size() && t[pos].line == line)
                ++pos;
        } else {
            // Passes the header lines, such as STYLE or CAPTION, up to BEGIN and picks up a
            // LANGUAGE among them.
            while (pos < t.size() && !IsBegin(t[pos])) {
                if (IsLanguage(t[pos]) && ReadLanguage(t, pos, resourceLanguage))
                    continue;
                ++pos;
            }
            pos = SkipBlock(t, pos);
        }
        seen.Add(kind, name, resourceLanguage, where);
    }
    // The map holds each key once, so the repeats are added back to count every definition. The
    // total is added to what counts already holds, so several scripts can share one.
    if (counts)
        counts->resources += seen.first.size() + seen.repeated;
    return findings;
}

// ---- dialog templates ------------------------------------------------------------------------------

namespace {

// Reads template data in order within its size. The first read or skip past the end clears m_ok,
// and later reads give 0, so a caller can read a whole structure and test Ok once afterwards.
class Reader
{
public:
    Reader(const void* data, DWORD size) : m_p(static_cast<const BYTE*>(data)), m_size(size) {}
    bool Ok() const { return m_ok; }
    WORD Word()
    {
        WORD w = 0;
        Read(&w, sizeof(w));
        return w;
    }
    DWORD Dword()
    {
        DWORD d = 0;
        Read(&d, sizeof(d));
        return d;
    }
    void Skip(DWORD n)
    {
        if (m_pos + n > m_size)
            m_ok = false;
        else
            m_pos += n;
    }
    // A number or a text: 0x0000 (none), 0xFFFF and an ordinal, or a terminated text.
    void SkipNameOrOrdinal()
    {
        const WORD first = Word();
        if (first == 0x0000)
            return;
        if (first == 0xFFFF) {
            Word();
            return;
        }
        SkipText();
    }
    void SkipText()
    {
        // Also ends on truncated data, where Word returns 0.
        while (m_ok && Word() != 0) {
        }
    }
    // Offsets count from the start of the data: at 18 it skips (4 - 2) % 4 = 2 bytes, at 20 none.
    // The outer % 4 turns the 4 of an aligned position into 0.
    void AlignDword() { Skip((4 - m_pos % 4) % 4); }  // the resource itself starts aligned

private:
    void Read(void* out, DWORD n)
    {
        if (!m_ok || m_pos + n > m_size) {
            m_ok = false;
            return;
        }
        std::memcpy(out, m_p + m_pos, n);
        m_pos += n;
    }
    const BYTE* m_p;
    DWORD m_size;
    DWORD m_pos = 0;
    bool m_ok = true;
};

// Ordinals become plain numbers and names are quoted, as in the script's findings; characters
// outside ASCII show as '?'.
std::string NameText(LPCWSTR name)
{
    if (IS_INTRESOURCE(name))
        return std::to_string(reinterpret_cast<ULONG_PTR>(name));
    std::string s = "\"";
    for (const wchar_t* p = name; *p; ++p)
        s += *p < 128 ? static_cast<char>(*p) : '?';
    return s + "\"";
}

// Passed through the enumeration callbacks as a LONG_PTR. allControls may be null when the ids are
// not wanted.
struct TemplateVisit
{
    std::vector<Finding>* findings;
    std::set<DWORD>* allControls;
    size_t templates;
};

// Called for each language of a dialog, so every translation is checked as its own template. It
// returns TRUE even after a finding, because FALSE would end the enumeration.
BOOL CALLBACK OnLanguage(HMODULE library, LPCWSTR type, LPCWSTR name, WORD language, LONG_PTR param)
{
    TemplateVisit* visit = reinterpret_cast<TemplateVisit*>(param);
    ++visit->templates;
    const std::string where = "DIALOG " + NameText(name) + " (language " + LanguageText(language) + ")";
    HRSRC found = FindResourceExW(library, type, name, language);
    HGLOBAL loaded = found ? LoadResource(library, found) : NULL;
    const void* data = loaded ? LockResource(loaded) : NULL;
    std::vector<DWORD> ids;
    if (!data || !TemplateControlIds(data, SizeofResource(library, found), ids)) {
        visit->findings->push_back({where, "the template cannot be read"});
        return TRUE;
    }
    // New for each template: the same id in two dialogs or two languages is no repeat.
    std::set<DWORD> seen;
    for (DWORD id : ids) {
        // The old template form stores ids in 16 bits and the extended one in 32, so -1 arrives as
        // either value.
        if (id == 0xFFFF || id == 0xFFFFFFFF)
            continue;  // IDC_STATIC
        if (!seen.insert(id).second)
            visit->findings->push_back({where, "two controls with id " + std::to_string(id)});
        if (visit->allControls)
            visit->allControls->insert(id);
    }
    return TRUE;
}

BOOL CALLBACK OnDialog(HMODULE library, LPCWSTR type, LPWSTR name, LONG_PTR param)
{
    EnumResourceLanguagesW(library, type, name, OnLanguage, param);
    return TRUE;
}

std::vector<Finding> VisitTemplates(HMODULE library, std::set<DWORD>* allControls, Counts* counts)
{
    std::vector<Finding> findings;
    // Lives on the stack, which is enough because the enumeration is finished when
    // EnumResourceNamesW returns.
    TemplateVisit visit = {&findings, allControls, 0};
    EnumResourceNamesW(library, RT_DIALOG, OnDialog, reinterpret_cast<LONG_PTR>(&visit));
    if (counts)
        counts->templates += visit.templates;
    return findings;
}

} // namespace

// Walks a dialog template in memory, header first and then each control, and appends the ids to
// the list. The list must be empty on entry, since its size is compared with the template's
// control count at the end.
bool TemplateControlIds(const void* data, DWORD size, std::vector<DWORD>& ids)
{
    Reader r(data, size);
    const WORD version = r.Word();
    const WORD signature = r.Word();
    // An extended template starts with the words 1 and 0xFFFF. In the old form the same four bytes
    // are the style: 0x0040 and 0x80C8 make 0x80C80040.
    const bool extended = version == 1 && signature == 0xFFFF;
    DWORD style = 0;
    WORD count = 0;
    if (extended) {
        r.Dword();          // help id
        r.Dword();          // extended style
        style = r.Dword();
    } else {
        style = MAKELONG(version, signature);
        r.Dword();          // extended style
    }
    count = r.Word();
    r.Skip(4 * sizeof(short));  // x, y, cx, cy
    r.SkipNameOrOrdinal();      // menu
    r.SkipNameOrOrdinal();      // class
    r.SkipText();               // title
    // The font fields follow the title only in templates with a font style, and their length
    // varies with the face name; a wrong step here would shift all controls.
    if (style & (DS_SETFONT | DS_SHELLFONT)) {
        r.Word();               // point size
        if (extended) {
            r.Word();           // weight
            r.Skip(2);          // italic, character set
        }
        r.SkipText();           // face
    }
    for (WORD i = 0; i < count && r.Ok(); ++i) {
        // Controls start on a DWORD boundary, while the texts before them can end on any even
        // offset.
        r.AlignDword();
        DWORD id = 0;
        if (extended) {
            r.Dword();          // help id
            r.Dword();          // extended style
            r.Dword();          // style
            r.Skip(4 * sizeof(short));
            id = r.Dword();
        } else {
            r.Dword();          // style
            r.Dword();          // extended style
            r.Skip(4 * sizeof(short));
            id = r.Word();
        }
        r.SkipNameOrOrdinal();  // class
        r.SkipNameOrOrdinal();  // title
        const WORD extra = r.Word();
        // The creation data: in the old form its size counts the size word itself.
        r.Skip(extended ? extra : (extra >= sizeof(WORD) ? extra - sizeof(WORD) : extra));
        // A control cut off by the end of the data adds no id, which makes the comparison with
        // count fail as well.
        if (r.Ok())
            ids.push_back(id);
    }
    return r.Ok() && ids.size() == count;
}

std::vector<Finding> CheckTemplates(HMODULE library, Counts* counts)
{
    return VisitTemplates(library, nullptr, counts);
}

// ---- the ids the code uses ---------------------------------------------------------------------------

std::vector<std::string> UsedNames(const std::string& source)
{
    static const char* const prefixes[] = {"IDS_", "IDD_", "IDC_", "IDB_", "IDI_", "IDR_"};
    // Names in order of use, repeats included. Those in comments and in quoted texts are passed
    // over.
    std::vector<std::string> names;
    const size_t n = source.size();
    size_t i = 0;
    while (i < n) {
        const char c = source[i];
        if (c == '/' && i + 1 < n && source[i + 1] == '/') {
            // The newline itself is left for the main loop; a comment that runs to the end of the
            // source finishes the scan.
            i = source.find('\n', i);
            if (i == std::string::npos)
                break;
            continue;
        }
        if (c == '/' && i + 1 < n && source[i + 1] == '*') {
            i = source.find("*/", i + 2);
            if (i == std::string::npos)
                break;
            i += 2;
            continue;
        }
        if (c == '"' || c == '\'') {
            // A backslash takes the next character with it, so an escaped quote does not end the
            // text.
            for (++i; i < n && source[i] != c; ++i)
                if (source[i] == '\\')
                    ++i;
            ++i;
            continue;
        }
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            // Takes the whole identifier before testing its start, so MY_IDS_TEXT does not count
            // as IDS_TEXT.
            size_t j = i;
            while (j < n && (std::isalnum(static_cast<unsigned char>(source[j])) || source[j] == '_'))
                ++j;
            const std::string word = source.substr(i, j - i);
            for (const char* p : prefixes)
                if (word.size() > 4 && word.compare(0, 4, p) == 0)
                    names.push_back(word);
            i = j;
            continue;
        }
        ++i;
    }
    return names;
}

namespace {

std::string Narrow(const std::wstring& s)
{
    std::string out;
    for (wchar_t c : s)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// Adds the source files of a folder and its subfolders to the list. A folder that cannot be listed
// adds nothing and raises no error.
void ListSources(const std::wstring& folder, std::vector<std::wstring>& files)
{
    WIN32_FIND_DATAW data;
    HANDLE h = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (h == INVALID_HANDLE_VALUE)
        return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..")
            continue;
        const std::wstring path = folder + L"\\" + name;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            // Junctions and links to folders are not followed; one that points back up the tree
            // would make the recursion endless.
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
                ListSources(path, files);
            continue;
        }
        const size_t dot = name.find_last_of(L'.');
        const std::wstring ext = dot == std::wstring::npos ? L"" : name.substr(dot);
        if (ext == L".cpp" || ext == L".h" || ext == L".inl")
            files.push_back(path);
    } while (FindNextFileW(h, &data));
    FindClose(h);
}

bool HasString(HMODULE library, long id)
{
    const UINT value = static_cast<UINT>(id);
    // The cast turns a negative id into a large value, so this one test rejects both ends: -1
    // becomes 0xFFFFFFFF.
    if (value > 0xFFFF)
        return false;
    const WCHAR* text = NULL;
    // With no buffer LoadString answers the text's length and where it lies.
    return LoadStringW(library, value, reinterpret_cast<LPWSTR>(&text), 0) > 0;
}

bool HasResource(HMODULE library, LPCWSTR type, long id)
{
    // The range is tested first because MAKEINTRESOURCEW keeps only 16 bits: 0x10065 would be
    // looked up as 0x65.
    return id > 0 && id <= 0xFFFF && FindResourceW(library, MAKEINTRESOURCEW(id), type) != NULL;
}

BOOL CALLBACK OnType(HMODULE, LPWSTR type, LONG_PTR param)
{
    std::vector<std::wstring>* types = reinterpret_cast<std::vector<std::wstring>*>(param);
    // A numbered type becomes text such as "#10", a form FindResourceW reads as the number, so
    // numbered and named types fit in one list. Names are copied because the pointer belongs to
    // the enumeration.
    types->push_back(IS_INTRESOURCE(type) ? L"#" + std::to_wstring(reinterpret_cast<ULONG_PTR>(type)) : std::wstring(type));
    return TRUE;
}

bool HasAnyResource(HMODULE library, long id)
{
    std::vector<std::wstring> types;
    EnumResourceTypesW(library, OnType, reinterpret_cast<LONG_PTR>(&types));
    // An IDR_ id can stand for a menu, a toolbar or data of a custom type, so each type in the
    // library is tried.
    for (const std::wstring& type : types)
        if (HasResource(library, type.c_str(), id))
            return true;
    return false;
}

} // namespace

// Collects the control ids of all dialogs, then looks up every resource name found in the sources.
// A name is checked only when it has a value in libraryMacros and is not in systemMacros; the
// prefix decides where its number must exist.
std::vector<Finding> CheckUsedIds(HMODULE library, const Macros& libraryMacros, const Macros& systemMacros,
                                  const std::vector<std::wstring>& sourceFolders, Counts* counts)
{
    std::vector<Finding> findings;
    std::set<DWORD> controls;
    // The findings of this pass are dropped, as CheckTemplates reports them; only the control ids
    // are wanted. They are pooled, so an IDC_ name passes when any dialog has its number.
    VisitTemplates(library, &controls, nullptr);
    std::vector<std::wstring> files;
    for (const std::wstring& folder : sourceFolders)
        ListSources(folder, files);
    std::set<std::string> reported;
    for (const std::wstring& file : files) {
        std::ifstream in(file.c_str(), std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        for (const std::string& name : UsedNames(text.str())) {
            // Tested first, so a name defined on both sides counts as the system's and is not
            // looked up.
            if (systemMacros.count(name))
                continue;  // Windows' or the window layer's own
            auto it = libraryMacros.find(name);
            if (it == libraryMacros.end())
                continue;  // not a number of this library
            const long id = it->second;
            // Counts uses, not different names: three uses of one id add 3.
            if (counts)
                ++counts->usedIds;
            bool found = false;
            const std::string prefix = name.substr(0, 4);
            if (prefix == "IDS_")
                found = HasString(library, id);
            else if (prefix == "IDD_")
                found = HasResource(library, RT_DIALOG, id);
            else if (prefix == "IDC_")
                found = (id >= 0 && controls.count(static_cast<DWORD>(id))) || HasResource(library, RT_GROUP_CURSOR, id);
            else if (prefix == "IDB_")
                found = HasResource(library, RT_BITMAP, id);
            else if (prefix == "IDI_")
                found = HasResource(library, RT_GROUP_ICON, id);
            else
                found = HasAnyResource(library, id);
            // The set is touched only for a missing id, and it limits each name to one finding,
            // placed at the first file that uses it.
            if (!found && reported.insert(name).second)
                findings.push_back({Narrow(file), name + " (" + std::to_string(id) + ") is used by the code but the library has no such " +
                                                      (prefix == "IDS_" ? "text" : prefix == "IDD_" ? "template" :
                                                       prefix == "IDC_" ? "control or cursor" : prefix == "IDB_" ? "bitmap" :
                                                       prefix == "IDI_" ? "icon" : "resource")});
        }
    }
    return findings;
}

} // namespace rescheck
