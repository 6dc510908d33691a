// Text macros: "$name$" in a text stands for the macro's value.
#include "Vyxw32sup.h"
#include "SupportInternal.h"

#include <map>

namespace {

// Replaces macros between '$' signs with values from a process-wide table guarded by its own lock.
// SvcSetMacro fills the table, and ExpandMacroText looks names up through Lookup, which answers
// the built-in "prefix" itself. Both sides lower-case the name, so macros match without regard to
// ASCII case.
const char kProductPrefix[] = "Vyx";

struct MacroTable
{
    MacroTable() { InitializeCriticalSection(&lock); }
    ~MacroTable() { DeleteCriticalSection(&lock); }
    CRITICAL_SECTION lock;
    std::map<std::string, std::string> values;  // lower-cased name -> value
};

MacroTable& Table()
{
    static MacroTable table;
    return table;
}

bool Lookup(const std::string& name, std::string& value)
{
    const std::string key = vyxsup::LowerAscii(name);
    if (key == "prefix") {
        value = kProductPrefix;
        return true;
    }
    MacroTable& t = Table();
    EnterCriticalSection(&t.lock);
    std::map<std::string, std::string>::const_iterator it = t.values.find(key);
    const bool found = it != t.values.end();
    if (found)
        value = it->second;
    LeaveCriticalSection(&t.lock);
    return found;
}

} // namespace

namespace vyxsup {

std::string ExpandMacroText(const std::string& text)
{
    std::string out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t open = text.find('$', pos);
        if (open == std::string::npos) {
            out.append(text, pos, std::string::npos);
            break;
        }
        out.append(text, pos, open - pos);
        const size_t close = text.find('$', open + 1);
        if (close == std::string::npos) {
            out.append(text, open, std::string::npos);
            break;
        }
        std::string value;
        // An empty name is no macro, so "a$$prefix$" keeps its first '$' and gives "a$Vyx".
        if (close > open + 1 && Lookup(text.substr(open + 1, close - open - 1), value)) {
            out += value;
            // Scanning goes on after the closing '$' of the source text. An inserted value is not
            // expanded again, so a macro that names itself can't loop.
            pos = close + 1;
        } else {
            // Not a macro: keep the '$' and look again from the second one, which may open a name.
            out += '$';
            pos = open + 1;
        }
    }
    return out;
}

} // namespace vyxsup

DWORD SvcSetMacro(const char* name, const char* value)
{
    // A '$' in a name could not be matched, as lookups take the text between two of them.
    if (!name || !*name || strchr(name, '$'))
        return ERROR_INVALID_PARAMETER;
    const std::string key = vyxsup::LowerAscii(name);
    if (key == "prefix")
        return ERROR_ACCESS_DENIED;  // built in
    MacroTable& t = Table();
    EnterCriticalSection(&t.lock);
    // NULL removes the macro, and removing an unknown one succeeds. An empty string stays defined
    // and expands to nothing.
    if (value)
        t.values[key] = value;
    else
        t.values.erase(key);
    LeaveCriticalSection(&t.lock);
    return ERROR_SUCCESS;
}

DWORD SvcExpandMacros(char* text, DWORD size)
{
    if (!text || size == 0)
        return ERROR_INVALID_PARAMETER;
    const size_t length = strnlen(text, size);
    if (length == size)
        return ERROR_INVALID_PARAMETER;  // not terminated within the buffer
    // The expansion is built in a separate string first, so writing the result over its own source
    // is fine.
    return vyxsup::CopyOut(vyxsup::ExpandMacroText(std::string(text, length)), text, size);
}
