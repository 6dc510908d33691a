// The lines of a text.
#include "VyxUtils.h"

// Cuts a text at newlines, dropping one carriage return before each; "a\r\n\nb\n" gives "a", ""
// and "b", so a final newline adds no line.
std::vector<std::wstring> SplitTextLines(const std::wstring& text)
{
    std::vector<std::wstring> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        size_t stop = end;
        if (stop > start && text[stop - 1] == L'\r')
            --stop;
        lines.emplace_back(text, start, stop - start);
        start = end + 1;
    }
    return lines;
}
