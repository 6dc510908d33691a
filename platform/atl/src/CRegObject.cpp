// The registrar: preprocessing, parsing and applying registry scripts.
#include <statreg.h>
#include <wchar.h>
#include <memory>

namespace ATL {

namespace {

// Applies registry scripts in three passes: Expand fills in %name% replacements, Parser reads the
// result through Lexer into a tree of RegRoot and RegKeyNode, and Applier walks the tree to write
// or remove keys. CRegObject takes a script from a string or a module resource and runs the passes
// in Apply. Parsing ends before the registry is touched, so a syntax error changes nothing there.
// Registration stops at the first failure and deletes the keys it created; unregistration carries
// on and returns the first failure. The switch below sends HKCR to the current user's classes.
bool g_bPerUser = false;

// The bytes in data are already in the form the registry stores, terminators included, so SetValue
// passes them on without looking at the type.
struct RegValue
{
    std::wstring name;          // empty for the key's default value
    DWORD type = REG_SZ;
    std::vector<BYTE> data;
};

// The parser lets at most one of the three flags be set. A key without a flag is created on
// registration and removed on unregistration if no subkeys are left. bNoRemove keeps the key on
// unregistration. bForceRemove deletes the whole tree both before creating the key and on
// unregistration. bDelete deletes the tree on registration and is passed over on unregistration.
struct RegKeyNode
{
    std::wstring name;
    bool bNoRemove = false;
    bool bForceRemove = false;
    bool bDelete = false;
    // Tells a key written without '=' from one whose default value is an empty text. RegisterKeys
    // leaves an existing default value alone when this is false.
    bool bHasDefault = false;
    RegValue defaultValue;
    std::vector<RegValue> values;
    std::vector<RegKeyNode> keys;
};

// An empty basePath tells Applier to work on hkey directly, with no base key to open or close.
struct RegRoot
{
    HKEY hkey = NULL;           // the predefined key the script's paths start from
    std::wstring basePath;      // below hkey (HKCR per user: Software\Classes)
    std::wstring label;         // for messages
    std::vector<RegKeyNode> keys;
};

// The buffer is fixed, so a message longer than 1023 characters is cut. _vsnwprintf writes no
// terminator when the text fills the count, hence the zero stored in the last element.
std::wstring Printf(LPCWSTR fmt, ...)
{
    wchar_t buf[1024];
    va_list args;
    va_start(args, fmt);
    _vsnwprintf(buf, 1023, fmt, args);
    va_end(args);
    buf[1023] = 0;
    return buf;
}

// --- Replacement -----------------------------------------------------------------------------

bool Expand(const std::wstring& in, const std::vector<std::pair<std::wstring, std::wstring>>& map,
            std::wstring& out, std::wstring& error)
{
    out.clear();
    out.reserve(in.size());
    // Counts lines of the script as it was passed in, before replacements can add lines of their
    // own.
    int line = 1;
    for (size_t i = 0; i < in.size(); ++i) {
        const wchar_t c = in[i];
        if (c == L'\n')
            ++line;
        if (c != L'%') {
            out += c;
            continue;
        }
        // A doubled percent sign stands for one: 100%% gives 100%. The test has to come before the
        // name search, which would take the pair for an empty name.
        if (i + 1 < in.size() && in[i + 1] == L'%') {
            out += L'%';
            ++i;
            continue;
        }
        // Stopping at a line end keeps a stray % from pairing with one further down. It also means
        // that no newline is jumped over, so the line count stays right.
        const size_t close = in.find_first_of(L"%\r\n", i + 1);
        if (close == std::wstring::npos || in[close] != L'%') {
            error = Printf(L"line %d: a '%%' starts a replacement name that is not closed (write %%%% for a percent sign)", line);
            return false;
        }
        const std::wstring name = in.substr(i + 1, close - i - 1);
        const std::wstring* value = NULL;
        // Names compare without regard to case, and the search ends at the first match: of two
        // entries with the same name, the one added earlier counts.
        for (const auto& entry : map) {
            if (_wcsicmp(entry.first.c_str(), name.c_str()) == 0) {
                value = &entry.second;
                break;
            }
        }
        if (value == NULL) {
            error = Printf(L"line %d: unknown replacement %%%s%%", line, name.c_str());
            return false;
        }
        // The inserted text is not scanned again, so a % inside a replacement value is copied as
        // it is.
        out += *value;
        // The loop's ++i then steps past the closing %. In a%X%b, i goes from 1 to 3 and the next
        // character read is b at 4.
        i = close;
    }
    return true;
}

// --- Tokens ----------------------------------------------------------------------------------

enum TokenKind { TokEnd, TokWord, TokQuoted, TokOpen, TokClose, TokEquals };

// line is where the token starts, so errors about a quoted text that spans lines name the line of
// its opening quote.
struct Token
{
    TokenKind kind = TokEnd;
    std::wstring text;
    int line = 0;
};

// Splits the expanded script into tokens, with one token of look-ahead. An unquoted word runs to
// the next white space, so Key{ is one word and not a key followed by a brace.
class Lexer
{
public:
    explicit Lexer(const std::wstring& text) : m_text(text) {}

    // A peeked token is handed out first, so a Next that follows a successful Peek cannot fail.
    // ParseBody relies on this where it ignores the result.
    bool Next(Token& tok, std::wstring& error)
    {
        if (m_havePeek) {
            tok = m_peek;
            m_havePeek = false;
            return true;
        }
        return Read(tok, error);
    }
    // The flag is set after Read has succeeded, so a failed read leaves nothing buffered. Repeated
    // calls give the same token until Next takes it.
    bool Peek(Token& tok, std::wstring& error)
    {
        if (!m_havePeek) {
            if (!Read(m_peek, error))
                return false;
            m_havePeek = true;
        }
        tok = m_peek;
        return true;
    }

private:
    // U+FEFF counts as white space so that a byte-order mark at the start of a script passed as a
    // string does not become part of the first word.
    static bool IsSpace(wchar_t c) { return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n' || c == 0xFEFF; }

    // The end of the text is a success with TokEnd, and stays so on further calls. The one failure
    // is a quoted text that is still open at the end.
    bool Read(Token& tok, std::wstring& error)
    {
        while (m_pos < m_text.size() && IsSpace(m_text[m_pos])) {
            if (m_text[m_pos] == L'\n')
                ++m_line;
            ++m_pos;
        }
        tok.line = m_line;
        tok.text.clear();
        if (m_pos >= m_text.size()) {
            tok.kind = TokEnd;
            return true;
        }
        if (m_text[m_pos] == L'\'') {
            ++m_pos;
            for (;;) {
                if (m_pos >= m_text.size()) {
                    error = Printf(L"line %d: a quoted text is not closed", tok.line);
                    return false;
                }
                const wchar_t c = m_text[m_pos++];
                if (c == L'\'') {
                    // Two quotes in a row inside quoted text stand for one: 'it''s' gives it's. A
                    // quote followed by something else ends the text.
                    if (m_pos < m_text.size() && m_text[m_pos] == L'\'') {
                        tok.text += L'\'';
                        ++m_pos;
                        continue;
                    }
                    break;
                }
                // Quoted text may span lines and keeps its newlines. They must be counted here
                // too, or the line numbers of later tokens would fall behind.
                if (c == L'\n')
                    ++m_line;
                tok.text += c;
            }
            tok.kind = TokQuoted;
            return true;
        }
        // A quote has its special meaning at the start of a token; inside a word it is an ordinary
        // character, so a'b is one word of three characters.
        while (m_pos < m_text.size() && !IsSpace(m_text[m_pos]))
            tok.text += m_text[m_pos++];
        if (tok.text == L"{")
            tok.kind = TokOpen;
        else if (tok.text == L"}")
            tok.kind = TokClose;
        else if (tok.text == L"=")
            tok.kind = TokEquals;
        else
            tok.kind = TokWord;
        return true;
    }

    // A reference, not a copy: the text must outlive the lexer. Apply meets this by declaring the
    // expanded text before the parser.
    const std::wstring& m_text;
    size_t m_pos = 0;
    int m_line = 1;
    bool m_havePeek = false;
    Token m_peek;
};

// --- Parser ----------------------------------------------------------------------------------

bool IsWord(const Token& tok, LPCWSTR word)
{
    // Quoted tokens do not match, so a key can be called 'Delete' or 'val' by quoting its name.
    return tok.kind == TokWord && _wcsicmp(tok.text.c_str(), word) == 0;
}

// For words and quoted texts the result points into tok, so it must be used before that token
// changes or goes away.
LPCWSTR Describe(const Token& tok)
{
    switch (tok.kind) {
    case TokEnd: return L"the end of the script";
    case TokOpen: return L"'{'";
    case TokClose: return L"'}'";
    case TokEquals: return L"'='";
    default: return tok.text.c_str();
    }
}

// Recursive descent over scripts such as HKCR { Name = s 'text' { val Count = d 5 } }. Parse reads
// the roots, ParseBody calls itself for nested keys, and ParseValue turns a type letter and its
// data into bytes. These three return false with error set, and their callers pass the failure
// straight up.
class Parser
{
public:
    Parser(const std::wstring& text, bool bPerUser) : m_lex(text), m_bPerUser(bPerUser) {}

    // Roots are appended in script order, and a root written twice gives two entries. An empty
    // script succeeds with no roots. After a failure, roots may hold those read before the error,
    // so the caller must not apply them.
    bool Parse(std::vector<RegRoot>& roots, std::wstring& error)
    {
        for (;;) {
            Token tok;
            if (!m_lex.Next(tok, error))
                return false;
            if (tok.kind == TokEnd)
                return true;
            RegRoot root;
            if (!RootOf(tok, root)) {
                error = Printf(L"line %d: expected a root key (HKCR, HKCU, HKLM, HKU, HKCC), found %s", tok.line, Describe(tok));
                return false;
            }
            Token open;
            if (!m_lex.Next(open, error))
                return false;
            if (open.kind != TokOpen) {
                error = Printf(L"line %d: expected '{' after %s, found %s", open.line, tok.text.c_str(), Describe(open));
                return false;
            }
            // NULL makes ParseBody refuse val entries at this level, because RegRoot has nowhere
            // to keep them.
            if (!ParseBody(root.keys, NULL, error))
                return false;
            roots.push_back(std::move(root));
        }
    }

private:
    bool RootOf(const Token& tok, RegRoot& root)
    {
        if (tok.kind != TokWord)
            return false;
        static const struct { LPCWSTR shortName; LPCWSTR longName; HKEY hkey; } names[] = {
            { L"HKCR", L"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT },
            { L"HKCU", L"HKEY_CURRENT_USER", HKEY_CURRENT_USER },
            { L"HKLM", L"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE },
            { L"HKU", L"HKEY_USERS", HKEY_USERS },
            { L"HKCC", L"HKEY_CURRENT_CONFIG", HKEY_CURRENT_CONFIG },
        };
        for (const auto& n : names) {
            if (_wcsicmp(tok.text.c_str(), n.shortName) == 0 || _wcsicmp(tok.text.c_str(), n.longName) == 0) {
                root.hkey = n.hkey;
                root.label = n.shortName;
                // Per user, HKCR alone is redirected; the other roots in the same script keep
                // their own hives. The label changes as well, so that messages name the place
                // really written to.
                if (n.hkey == HKEY_CLASSES_ROOT && m_bPerUser) {
                    root.hkey = HKEY_CURRENT_USER;
                    root.basePath = L"Software\\Classes";
                    root.label = L"HKCU\\Software\\Classes";
                }
                return true;
            }
        }
        return false;
    }

    // Reads entries up to the closing brace. values is NULL directly under a root key.
    bool ParseBody(std::vector<RegKeyNode>& keys, std::vector<RegValue>* values, std::wstring& error)
    {
        for (;;) {
            Token tok;
            if (!m_lex.Next(tok, error))
                return false;
            if (tok.kind == TokClose)
                return true;
            if (tok.kind == TokEnd) {
                error = Printf(L"line %d: a '{' is not closed", tok.line);
                return false;
            }
            RegKeyNode key;
            bool bFlag = false;
            // Takes flags in whatever order they come and stops with tok on the first token that
            // is not one, normally the key name.
            for (;;) {
                if (IsWord(tok, L"NoRemove"))
                    key.bNoRemove = true;
                else if (IsWord(tok, L"ForceRemove"))
                    key.bForceRemove = true;
                else if (IsWord(tok, L"Delete"))
                    key.bDelete = true;
                else
                    break;
                bFlag = true;
                if (!m_lex.Next(tok, error))
                    return false;
            }
            // After a flag, val is no longer a keyword: NoRemove val describes a key called val.
            if (!bFlag && IsWord(tok, L"val")) {
                if (values == NULL) {
                    error = Printf(L"line %d: a named value cannot stand directly under a root key", tok.line);
                    return false;
                }
                Token name;
                if (!m_lex.Next(name, error))
                    return false;
                if (name.kind != TokWord && name.kind != TokQuoted) {
                    error = Printf(L"line %d: expected the name of a value after 'val', found %s", name.line, Describe(name));
                    return false;
                }
                Token eq;
                if (!m_lex.Next(eq, error))
                    return false;
                if (eq.kind != TokEquals) {
                    error = Printf(L"line %d: expected '=' after value name %s, found %s", eq.line, name.text.c_str(), Describe(eq));
                    return false;
                }
                RegValue value;
                value.name = name.text;
                if (!ParseValue(value, error))
                    return false;
                values->push_back(std::move(value));
                continue;
            }
            if (tok.kind != TokWord && tok.kind != TokQuoted) {
                error = Printf(L"line %d: expected a key name, found %s", tok.line, Describe(tok));
                return false;
            }
            // RegOpenKeyExW takes an empty subkey name to mean the parent itself, so with
            // ForceRemove or Delete an empty name would make DeleteTree clear out the parent's
            // subkeys.
            if (tok.text.empty()) {
                error = Printf(L"line %d: a key name is empty", tok.line);
                return false;
            }
            // Writing the same flag twice sets one field and passes; two different flags add up to
            // 2 and are refused. Applier tests the flags in a fixed order and depends on there
            // being no mix.
            if ((key.bNoRemove ? 1 : 0) + (key.bForceRemove ? 1 : 0) + (key.bDelete ? 1 : 0) > 1) {
                error = Printf(L"line %d: key %s has more than one of NoRemove, ForceRemove and Delete", tok.line, tok.text.c_str());
                return false;
            }
            key.name = tok.text;
            // Both '=' and '{' are optional after a key name. The next token is only peeked at,
            // since it may already belong to the next entry or close this body.
            Token next;
            if (!m_lex.Peek(next, error))
                return false;
            if (next.kind == TokEquals) {
                m_lex.Next(next, error);
                if (!ParseValue(key.defaultValue, error))
                    return false;
                key.bHasDefault = true;
                // Looks ahead again, because a default value may be followed by a body, as in Name
                // = s 'x' { ... }.
                if (!m_lex.Peek(next, error))
                    return false;
            }
            if (next.kind == TokOpen) {
                m_lex.Next(next, error);
                if (!ParseBody(key.keys, &key.values, error))
                    return false;
            }
            keys.push_back(std::move(key));
        }
    }

    // Both tokens are read and the data checked before the type is, so missing data is reported
    // even when the type is unknown as well.
    bool ParseValue(RegValue& value, std::wstring& error)
    {
        Token type;
        if (!m_lex.Next(type, error))
            return false;
        Token data;
        if (!m_lex.Next(data, error))
            return false;
        if (data.kind != TokQuoted && data.kind != TokWord) {
            error = Printf(L"line %d: expected the data of a value, found %s", data.line, Describe(data));
            return false;
        }
        if (IsWord(type, L"s") || IsWord(type, L"e")) {
            value.type = IsWord(type, L"s") ? REG_SZ : REG_EXPAND_SZ;
            if (data.kind != TokQuoted)
                return Fail(error, data, L"a text value must be quoted");
            // The extra element stores the terminating zero that registry strings carry: 'ab'
            // becomes 3 characters or 6 bytes, and '' becomes 2 bytes.
            const BYTE* p = reinterpret_cast<const BYTE*>(data.text.c_str());
            value.data.assign(p, p + (data.text.size() + 1) * sizeof(wchar_t));
            return true;
        }
        if (IsWord(type, L"d")) {
            value.type = REG_DWORD;
            const std::wstring& t = data.text;
            unsigned long long n = 0;
            size_t i = 0;
            int base = 10;
            // The prefix needs at least one digit after it. A bare 0x is therefore read as decimal
            // and refused at the x.
            if (t.size() > 2 && t[0] == L'0' && (t[1] == L'x' || t[1] == L'X')) {
                base = 16;
                i = 2;
            }
            // Reached for an empty quoted text, which would otherwise be stored as 0.
            if (i >= t.size())
                return Fail(error, data, L"a number is expected");
            for (; i < t.size(); ++i) {
                int digit;
                const wchar_t c = t[i];
                if (c >= L'0' && c <= L'9')
                    digit = c - L'0';
                else if (base == 16 && c >= L'a' && c <= L'f')
                    digit = c - L'a' + 10;
                else if (base == 16 && c >= L'A' && c <= L'F')
                    digit = c - L'A' + 10;
                else
                    return Fail(error, data, L"not a number");
                // Checking after each digit keeps n within 32 bits before the next multiplication,
                // so the 64-bit sum cannot wrap however long the text is. For 4294967296 the last
                // step gives 429496729 * 10 + 6, one above the limit, and fails; 0x1F gives 1 * 16
                // + 15 = 31.
                n = n * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
                if (n > 0xFFFFFFFFull)
                    return Fail(error, data, L"the number does not fit 32 bits");
            }
            const DWORD d = static_cast<DWORD>(n);
            const BYTE* p = reinterpret_cast<const BYTE*>(&d);
            value.data.assign(p, p + sizeof(d));
            return true;
        }
        if (IsWord(type, L"b")) {
            value.type = REG_BINARY;
            if (data.kind != TokQuoted)
                return Fail(error, data, L"binary data must be quoted");
            const std::wstring& t = data.text;
            if (t.size() % 2 != 0)
                return Fail(error, data, L"binary data needs two hexadecimal digits per byte");
            // Two digits make a byte, the high one first: '0A1F' gives the bytes 10 and 31. The
            // even length checked above keeps t[k] in range, and an empty text gives a value with
            // no bytes.
            for (size_t i = 0; i < t.size(); i += 2) {
                int b = 0;
                for (size_t k = i; k < i + 2; ++k) {
                    const wchar_t c = t[k];
                    int digit;
                    if (c >= L'0' && c <= L'9')
                        digit = c - L'0';
                    else if (c >= L'a' && c <= L'f')
                        digit = c - L'a' + 10;
                    else if (c >= L'A' && c <= L'F')
                        digit = c - L'A' + 10;
                    else
                        return Fail(error, data, L"binary data holds a character that is not a hexadecimal digit");
                    b = b * 16 + digit;
                }
                value.data.push_back(static_cast<BYTE>(b));
            }
            return true;
        }
        if (IsWord(type, L"m")) {
            value.type = REG_MULTI_SZ;
            if (data.kind != TokQuoted)
                return Fail(error, data, L"a multi-string value must be quoted");
            // The texts are separated by the two characters \0; the list ends with an empty text.
            std::wstring list;
            const std::wstring& t = data.text;
            // For 'one\0two' the list becomes one, zero, two; the steps after the loop add the
            // zero that ends two and the one that ends the list, 9 characters in all.
            for (size_t i = 0; i < t.size(); ++i) {
                if (t[i] == L'\\' && i + 1 < t.size() && t[i + 1] == L'0') {
                    list += L'\0';
                    ++i;
                } else {
                    list += t[i];
                }
            }
            // A text that already ends with \0 gets just the closing zero. An empty text gets
            // both, so the data still ends with two zeros.
            if (list.empty() || list.back() != L'\0')
                list += L'\0';
            list += L'\0';
            const BYTE* p = reinterpret_cast<const BYTE*>(list.data());
            value.data.assign(p, p + list.size() * sizeof(wchar_t));
            return true;
        }
        error = Printf(L"line %d: unknown value type %s (expected s, e, d, b or m)", type.line, Describe(type));
        return false;
    }

    // Returns false so that callers can report and leave in one statement.
    static bool Fail(std::wstring& error, const Token& at, LPCWSTR what)
    {
        error = Printf(L"line %d: %s: %s", at.line, what, at.text.c_str());
        return false;
    }

    Lexer m_lex;
    bool m_bPerUser;
};

// --- Applying --------------------------------------------------------------------------------

std::wstring Win32Text(LONG rc)
{
    wchar_t* msg = NULL;
    // System messages may hold inserts such as %1, and no arguments are passed for them, so
    // inserts must be ignored. The call allocates the buffer, which LocalFree releases; if it
    // finds no text, msg stays NULL and the number is reported alone.
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, NULL,
                   static_cast<DWORD>(rc), 0, reinterpret_cast<LPWSTR>(&msg), 0, NULL);
    std::wstring text = msg ? msg : L"";
    if (msg)
        LocalFree(msg);
    // System messages end with a line break, which would split the one-line error text.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' '))
        text.pop_back();
    return Printf(L"error %ld %s", rc, text.c_str());
}

// Deletes a key with all its subkeys. ERROR_FILE_NOT_FOUND when it does not exist.
LONG DeleteTree(HKEY hParent, const std::wstring& name)
{
    HKEY hKey = NULL;
    LONG rc = RegOpenKeyExW(hParent, name.c_str(), 0, KEY_READ | KEY_WRITE, &hKey);
    if (rc != ERROR_SUCCESS)
        return rc;
    // RegDeleteKeyW refuses a key that has subkeys, so these go first. The index stays 0 because a
    // deletion moves the next subkey into that place; counting up would skip some. Leaving on a
    // failed deletion is what keeps the loop from meeting the same subkey forever.
    for (;;) {
        wchar_t sub[256];
        // Must be set again on each pass, as the call overwrites it with the length of the name.
        // Key names have at most 255 characters, so 256 leaves room for the terminator.
        DWORD cch = 256;
        rc = RegEnumKeyExW(hKey, 0, sub, &cch, NULL, NULL, NULL, NULL);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS) {
            RegCloseKey(hKey);
            return rc;
        }
        rc = DeleteTree(hKey, sub);
        if (rc != ERROR_SUCCESS) {
            RegCloseKey(hKey);
            return rc;
        }
    }
    // Closed before the deletion, because a deleted key lingers while handles to it are open, and
    // RegisterKeys may create the same name right after.
    RegCloseKey(hKey);
    return RegDeleteKeyW(hParent, name.c_str());
}

// Made for a single run: m_created and m_firstFailure are not reset between calls, so Apply
// creates a new object each time.
class Applier
{
public:
    explicit Applier(std::wstring& error) : m_error(error) {}

    // Applies the roots in script order and stops at the first failure. The handles opened on the
    // way are closed before the rollback starts, since open ones would delay the deletions.
    HRESULT Register(const std::vector<RegRoot>& roots)
    {
        HRESULT hr = S_OK;
        for (const RegRoot& root : roots) {
            HKEY hBase = root.hkey;
            bool bClose = false;
            if (!root.basePath.empty()) {
                DWORD disp = 0;
                LONG rc = RegCreateKeyExW(root.hkey, root.basePath.c_str(), 0, NULL, REG_OPTION_NON_VOLATILE,
                                          KEY_READ | KEY_WRITE, NULL, &hBase, &disp);
                if (rc != ERROR_SUCCESS) {
                    hr = Failed(rc, L"opening", root.label);
                    break;
                }
                bClose = true;
                // The base key joins the rollback list only if this call made it; an existing
                // Software\Classes must never be deleted as a whole.
                if (disp == REG_CREATED_NEW_KEY)
                    m_created.push_back(std::make_pair(root.hkey, root.basePath));
            }
            hr = RegisterKeys(root, hBase, root.basePath, root.label, root.keys);
            if (bClose)
                RegCloseKey(hBase);
            if (FAILED(hr))
                break;
        }
        // The results of DeleteTree are dropped here, so m_error and hr keep describing the
        // failure that caused the rollback. A key that is already gone does no harm.
        if (FAILED(hr)) {
            // Remove what this registration created, newest first (a created key's subkeys are ours too).
            for (auto it = m_created.rbegin(); it != m_created.rend(); ++it)
                DeleteTree(it->first, it->second);
        }
        return hr;
    }

    // Goes on after failures to remove as much as it can. m_error and the returned code both
    // describe the first one.
    HRESULT Unregister(const std::vector<RegRoot>& roots)
    {
        for (const RegRoot& root : roots) {
            HKEY hBase = root.hkey;
            if (!root.basePath.empty()) {
                LONG rc = RegOpenKeyExW(root.hkey, root.basePath.c_str(), 0, KEY_READ | KEY_WRITE, &hBase);
                // Without the base key there is nothing below it to remove, so this is not a
                // failure.
                if (rc == ERROR_FILE_NOT_FOUND)
                    continue;
                if (rc != ERROR_SUCCESS) {
                    Note(Failed(rc, L"opening", root.label));
                    continue;
                }
            }
            UnregisterKeys(hBase, root.label, root.keys);
            // Differs from root.hkey just when a base key was opened above; predefined keys are
            // not closed.
            if (hBase != root.hkey)
                RegCloseKey(hBase);
        }
        return m_firstFailure;
    }

private:
    // Creates the keys at one level and calls itself for the next, parents before children. hKey
    // is closed on failure too, before the error is passed up.
    HRESULT RegisterKeys(const RegRoot& root, HKEY hParent, const std::wstring& parentPath,
                         const std::wstring& label, const std::vector<RegKeyNode>& keys)
    {
        for (const RegKeyNode& key : keys) {
            // path starts at root.hkey and serves the rollback, while where is for messages. For a
            // key Foo under per-user HKCR they are Software\Classes\Foo and
            // HKCU\Software\Classes\Foo.
            const std::wstring path = parentPath.empty() ? key.name : parentPath + L"\\" + key.name;
            const std::wstring where = label + L"\\" + key.name;
            // A missing key is fine for both flags. ForceRemove goes on to create the key afresh;
            // Delete ends here, so a body written under such a key has no effect.
            if (key.bDelete || key.bForceRemove) {
                LONG rc = DeleteTree(hParent, key.name);
                if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
                    return Failed(rc, L"deleting", where);
                if (key.bDelete)
                    continue;
            }
            HKEY hKey = NULL;
            DWORD disp = 0;
            LONG rc = RegCreateKeyExW(hParent, key.name.c_str(), 0, NULL, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE,
                                      NULL, &hKey, &disp);
            if (rc != ERROR_SUCCESS)
                return Failed(rc, L"creating", where);
            // Keys that existed before are left out, so the rollback cannot delete them. The path
            // is stored rather than the handle, which is closed long before the list is used.
            if (disp == REG_CREATED_NEW_KEY)
                m_created.push_back(std::make_pair(root.hkey, path));
            HRESULT hr = S_OK;
            if (key.bHasDefault)
                hr = SetValue(hKey, key.defaultValue, where);
            for (size_t i = 0; SUCCEEDED(hr) && i < key.values.size(); ++i)
                hr = SetValue(hKey, key.values[i], where);
            if (SUCCEEDED(hr))
                hr = RegisterKeys(root, hKey, path, where, key.keys);
            RegCloseKey(hKey);
            if (FAILED(hr))
                return hr;
        }
        return S_OK;
    }

    // An empty name stands for the key's default value, which the registry call takes as NULL.
    // Empty binary data is passed as NULL with size 0.
    HRESULT SetValue(HKEY hKey, const RegValue& value, const std::wstring& where)
    {
        LONG rc = RegSetValueExW(hKey, value.name.empty() ? NULL : value.name.c_str(), 0, value.type,
                                 value.data.empty() ? NULL : value.data.data(), static_cast<DWORD>(value.data.size()));
        if (rc != ERROR_SUCCESS)
            return Failed(rc, L"setting a value of", where + (value.name.empty() ? L"" : L" (" + value.name + L")"));
        return S_OK;
    }

    // Returns nothing because failures go to Note and the walk continues with the next key.
    void UnregisterKeys(HKEY hParent, const std::wstring& label, const std::vector<RegKeyNode>& keys)
    {
        for (const RegKeyNode& key : keys) {
            const std::wstring where = label + L"\\" + key.name;
            // The key was deleted on registration, so there is nothing of it to take back.
            if (key.bDelete)
                continue;
            if (key.bForceRemove) {
                LONG rc = DeleteTree(hParent, key.name);
                if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
                    Note(Failed(rc, L"deleting", where));
                continue;
            }
            HKEY hKey = NULL;
            LONG rc = RegOpenKeyExW(hParent, key.name.c_str(), 0, KEY_READ | KEY_WRITE, &hKey);
            if (rc == ERROR_FILE_NOT_FOUND)
                continue;
            if (rc != ERROR_SUCCESS) {
                Note(Failed(rc, L"opening", where));
                continue;
            }
            // Subkeys go first, so that the count taken below shows what is left after the
            // script's own keys are removed.
            UnregisterKeys(hKey, where, key.keys);
            // Named values are deleted one by one because the key itself may stay, either by
            // NoRemove or because of other subkeys.
            for (const RegValue& value : key.values) {
                rc = RegDeleteValueW(hKey, value.name.c_str());
                if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
                    Note(Failed(rc, L"deleting a value of", where + L" (" + value.name + L")"));
            }
            DWORD subkeys = 0;
            // Has to run while the handle is open. The result is looked at after the NoRemove
            // test, as a key that stays does not need the count.
            rc = RegQueryInfoKeyW(hKey, NULL, NULL, NULL, &subkeys, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
            RegCloseKey(hKey);
            if (key.bNoRemove)
                continue;
            if (rc != ERROR_SUCCESS) {
                Note(Failed(rc, L"reading", where));
                continue;
            }
            // Subkeys left at this point were not removed by the script, perhaps because others
            // added them, and they keep the key alive. Values left in the key do not: they go with
            // it.
            if (subkeys == 0) {
                rc = RegDeleteKeyW(hParent, key.name.c_str());
                if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
                    Note(Failed(rc, L"deleting", where));
            }
        }
    }

    // Keeps the first message, which usually names the cause, and still returns the code of the
    // current failure. rc must not be ERROR_SUCCESS, which would turn into S_OK.
    HRESULT Failed(LONG rc, LPCWSTR what, const std::wstring& where)
    {
        const std::wstring text = Printf(L"%s %s failed: %s", what, where.c_str(), Win32Text(rc).c_str());
        if (m_error.empty())
            m_error = text;
        return HRESULT_FROM_WIN32(static_cast<DWORD>(rc));
    }
    // Later failures do not replace the first, so the code matches the text kept by Failed.
    void Note(HRESULT hr)
    {
        if (SUCCEEDED(m_firstFailure))
            m_firstFailure = hr;
    }

    std::wstring& m_error;
    // Keys created in this run, parents before their children. Walking it backwards removes
    // children first.
    std::vector<std::pair<HKEY, std::wstring>> m_created;
    HRESULT m_firstFailure = S_OK;
};

// Script text of a resource: UTF-16 (with or without byte-order mark), UTF-8 with its mark, or
// the ANSI code page.
std::wstring DecodeScript(const BYTE* p, DWORD size)
{
    std::wstring text;
    if (size >= 2 && p[0] == 0xFF && p[1] == 0xFE) {
        text.assign(reinterpret_cast<const wchar_t*>(p + 2), (size - 2) / 2);
    } else if (size >= 2 && p[0] != 0 && p[1] == 0) {
        // Without a mark, a zero second byte is taken as little-endian UTF-16 whose first
        // character is below U+0100, as with H stored as 48 00.
        text.assign(reinterpret_cast<const wchar_t*>(p), size / 2);
    } else {
        UINT cp = CP_ACP;
        if (size >= 3 && p[0] == 0xEF && p[1] == 0xBB && p[2] == 0xBF) {
            cp = CP_UTF8;
            p += 3;
            size -= 3;
        }
        // The first call measures, the second converts. With the size given, n counts no
        // terminator; an empty resource gives 0 and an empty script.
        const int n = MultiByteToWideChar(cp, 0, reinterpret_cast<LPCSTR>(p), static_cast<int>(size), NULL, 0);
        if (n > 0) {
            text.resize(static_cast<size_t>(n));
            MultiByteToWideChar(cp, 0, reinterpret_cast<LPCSTR>(p), static_cast<int>(size), &text[0], n);
        }
    }
    // Resource data may end with a terminator or padding. The lexer does not treat a zero as white
    // space, so it would otherwise turn up as a word after the script.
    const size_t nul = text.find(L'\0');
    if (nul != std::wstring::npos)
        text.resize(nul);
    return text;
}

} // namespace

// A NULL item is stored as an empty text, so the name is known to Expand and vanishes from the
// script. Entries are appended without looking for an earlier one of the same name.
HRESULT STDMETHODCALLTYPE CRegObject::AddReplacement(LPCOLESTR key, LPCOLESTR item)
{
    if (key == NULL || *key == 0)
        return E_INVALIDARG;
    try {
        m_map.push_back(std::make_pair(std::wstring(key), std::wstring(item ? item : L"")));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CRegObject::ClearReplacements()
{
    m_map.clear();
    return S_OK;
}

// Finds the same entry as Expand would: the first match, without regard to case. The pointer leads
// into m_map and must not be used after the map changes.
LPCOLESTR CRegObject::StrFromMap(LPCOLESTR key) const
{
    if (key == NULL)
        return NULL;
    for (const auto& entry : m_map) {
        if (_wcsicmp(entry.first.c_str(), key) == 0)
            return entry.second.c_str();
    }
    return NULL;
}

// Errors in the script give DISP_E_EXCEPTION with the details in m_error; registry failures give
// the converted Win32 code. The replacements are kept, so further scripts can use them until
// ClearReplacements.
HRESULT CRegObject::Apply(const std::wstring& script, bool bRegister)
{
    m_error.clear();
    try {
        std::wstring text;
        if (!Expand(script, m_map, text, m_error))
            return DISP_E_EXCEPTION;
        bool bPerUser = false;
        // Read once per run, so one script is treated alike throughout. Unregistering needs the
        // same setting as registering did, or HKCR keys are looked for in the other place.
        AtlGetPerUserRegistration(&bPerUser);
        std::vector<RegRoot> roots;
        Parser parser(text, bPerUser);
        if (!parser.Parse(roots, m_error))
            return DISP_E_EXCEPTION;
        Applier applier(m_error);
        return bRegister ? applier.Register(roots) : applier.Unregister(roots);
    } catch (const std::bad_alloc&) {
        m_error = L"out of memory";
        return E_OUTOFMEMORY;
    }
}

HRESULT CRegObject::StringRegister(LPCOLESTR data)
{
    if (data == NULL)
        return E_INVALIDARG;
    return Apply(data, true);
}

HRESULT CRegObject::StringUnregister(LPCOLESTR data)
{
    if (data == NULL)
        return E_INVALIDARG;
    return Apply(data, false);
}

// Finds the resource, decodes it to text and hands it to Apply. The text is a copy, so the
// module's data is not needed after decoding.
HRESULT CRegObject::FromResource(HMODULE hModule, LPCOLESTR szID, LPCOLESTR szType, bool bRegister)
{
    m_error.clear();
    HRSRC hRes = FindResourceW(hModule, szID, szType);
    if (hRes == NULL) {
        // Fetched at once, before the message is built, as later calls may change the last error.
        const DWORD err = GetLastError();
        // A numeric ID travels as a small integer inside the pointer, so printing it with %s would
        // read from an invalid address.
        if (IS_INTRESOURCE(szID))
            m_error = Printf(L"registry script %u not found in the module", static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(szID)));
        else
            m_error = Printf(L"registry script %s not found in the module", szID);
        // Guards against a last error of 0, which would convert to S_OK and report a missing
        // script as success.
        return err ? HRESULT_FROM_WIN32(err) : HRESULT_FROM_WIN32(ERROR_RESOURCE_NAME_NOT_FOUND);
    }
    HGLOBAL hData = LoadResource(hModule, hRes);
    const BYTE* p = hData ? static_cast<const BYTE*>(LockResource(hData)) : NULL;
    if (p == NULL) {
        m_error = L"the registry script resource cannot be loaded";
        return AtlHresultFromLastError();
    }
    std::wstring text;
    try {
        text = DecodeScript(p, SizeofResource(hModule, hRes));
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    return Apply(text, bRegister);
}

// Keeps the module loaded just for the length of the FromResource call and passes its result on.
HRESULT CRegObject::FromFile(LPCOLESTR resFileName, LPCOLESTR szID, LPCOLESTR szType, bool bRegister)
{
    if (resFileName == NULL)
        return E_INVALIDARG;
    // Loading as a data file maps the module for its resources without running its startup code.
    HMODULE hModule = LoadLibraryExW(resFileName, NULL, LOAD_LIBRARY_AS_DATAFILE);
    if (hModule == NULL) {
        // Taken before the message is formatted, so that the code still belongs to the failed
        // load.
        const HRESULT hr = AtlHresultFromLastError();
        m_error = Printf(L"cannot load %s", resFileName);
        return hr;
    }
    const HRESULT hr = FromResource(hModule, szID, szType, bRegister);
    FreeLibrary(hModule);
    return hr;
}

// This and the variants below differ in how module and resource are named. Numeric IDs are packed
// into a pointer with MAKEINTRESOURCEW, which FromResource recognises when it words its errors.
HRESULT CRegObject::ResourceRegister(HMODULE hModule, UINT nID, LPCOLESTR szType)
{
    return FromResource(hModule, MAKEINTRESOURCEW(nID), szType, true);
}

HRESULT CRegObject::ResourceUnregister(HMODULE hModule, UINT nID, LPCOLESTR szType)
{
    return FromResource(hModule, MAKEINTRESOURCEW(nID), szType, false);
}

HRESULT CRegObject::ResourceRegisterSz(HMODULE hModule, LPCOLESTR szID, LPCOLESTR szType)
{
    return FromResource(hModule, szID, szType, true);
}

HRESULT CRegObject::ResourceUnregisterSz(HMODULE hModule, LPCOLESTR szID, LPCOLESTR szType)
{
    return FromResource(hModule, szID, szType, false);
}

HRESULT CRegObject::ResourceRegister(LPCOLESTR resFileName, UINT nID, LPCOLESTR szType)
{
    return FromFile(resFileName, MAKEINTRESOURCEW(nID), szType, true);
}

HRESULT CRegObject::ResourceUnregister(LPCOLESTR resFileName, UINT nID, LPCOLESTR szType)
{
    return FromFile(resFileName, MAKEINTRESOURCEW(nID), szType, false);
}

// Applies to the whole process image that holds this variable, not to one CRegObject, and takes
// effect at the next Apply.
HRESULT WINAPI AtlSetPerUserRegistration(bool bEnable)
{
    g_bPerUser = bEnable;
    return S_OK;
}

HRESULT WINAPI AtlGetPerUserRegistration(bool* pbEnabled)
{
    if (pbEnabled == NULL)
        return E_POINTER;
    *pbEnabled = g_bPerUser;
    return S_OK;
}

} // namespace ATL
