// Reading the imaging tool's report (VyxUtils.h).
#include "VyxImagingReport.h"
#include "VyxUtils.h"

#include <cwctype>

namespace {

// Reads a report file into memory, checks that it is plausible UTF-16 text and turns its lines
// into blocks of numbers and a list of display lines. ReadImagingReport handles the file and its
// size, then hands the bytes to ParseImagingReport, which can also be called alone and so checks
// the limit again. Both clear the result first, and a failed parse leaves it empty.
const ULONGLONG kMaxReportBytes = 64ull << 20;

std::wstring Trimmed(const std::wstring& text)
{
    size_t first = 0, last = text.size();
    while (first < last && iswspace(text[first]))
        ++first;
    while (last > first && iswspace(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

// A decimal number with an optional sign that fits a long.
bool ParseNumber(const std::wstring& text, long& value)
{
    size_t at = 0;
    const bool negative = !text.empty() && text[0] == L'-';
    if (!text.empty() && (text[0] == L'-' || text[0] == L'+'))
        ++at;
    // Rejects an empty text and a lone sign.
    if (at == text.size())
        return false;
    long long n = 0;
    for (; at < text.size(); ++at) {
        if (text[at] < L'0' || text[at] > L'9')
            return false;
        n = n * 10 + (text[at] - L'0');
        // Checked after each digit, so n cannot overflow however long the text is. The bound is
        // one above the largest long, to let the digits of -2147483648 through.
        if (n > 0x80000000ll)
            return false;
    }
    if (negative)
        n = -n;
    // Without a minus sign 2147483648 is still too large and is refused here.
    if (n > 0x7FFFFFFFll)
        return false;
    value = static_cast<long>(n);
    return true;
}

} // namespace

DWORD ParseImagingReport(const std::string& bytes, ImagingReport& out, std::wstring& why)
{
    out = ImagingReport();
    if (bytes.size() > kMaxReportBytes) {
        why = L"the imaging report is larger than 64 MB";
        return ERROR_INVALID_DATA;
    }
    if (bytes.size() % 2 != 0) {
        why = L"the imaging report is no UTF-16 text (it has an odd number of bytes)";
        return ERROR_INVALID_DATA;
    }
    const size_t offset = bytes.size() >= 2 && static_cast<unsigned char>(bytes[0]) == 0xFF &&
                                  static_cast<unsigned char>(bytes[1]) == 0xFE ? 2 : 0;
    std::wstring text((bytes.size() - offset) / 2, L'\0');
    if (!text.empty())
        memcpy(&text[0], bytes.data() + offset, text.size() * 2);
    if (text.find(L'\0') != std::wstring::npos) {
        why = L"the imaging report holds a NUL character at character " + std::to_wstring(text.find(L'\0'));
        return ERROR_INVALID_DATA;
    }
    ImagingReportBlock block;
    size_t lineNumber = 0;
    for (const std::wstring& raw : SplitTextLines(text)) {
        ++lineNumber;
        // Tests the untrimmed line: "=" after a blank ends no block but is an ordinary line with
        // an empty key, which is ignored.
        if (!raw.empty() && raw[0] == L'=') {
            // A block is stored only at its end line; values after the last such line reach
            // listLines but no block.
            out.blocks.push_back(block);
            out.listLines.push_back(L"jobtype=" + std::to_wstring(block.jobType));
            block = ImagingReportBlock();
            continue;
        }
        const std::wstring line = Trimmed(raw);
        out.listLines.push_back(line);
        const size_t equals = line.find(L'=');
        if (equals == std::wstring::npos)
            continue;
        const std::wstring key = Trimmed(line.substr(0, equals));
        long* field = key == L"starttime" ? &block.startTime
                      : key == L"warnings" ? &block.warnings
                      : key == L"errors"   ? &block.errors
                                           : nullptr;
        long number = 0;
        // Lines with other keys are skipped before their value is parsed, so these may hold any
        // text.
        if (!field && key != L"isbackup")
            continue;
        // The value is all that follows the first "=", so "errors=" and "errors=3=4" both fail the
        // whole report. When a key repeats within a block, its last value counts.
        if (!ParseNumber(Trimmed(line.substr(equals + 1)), number)) {
            why = L"the imaging report's line " + std::to_wstring(lineNumber) + L" gives " + key + L" no number";
            out = ImagingReport();
            return ERROR_INVALID_DATA;
        }
        if (field)
            *field = number;
        else
            block.jobType = number == 1 ? 6 : 8;
    }
    return ERROR_SUCCESS;
}

DWORD ReadImagingReport(const wchar_t* path, ImagingReport& out, std::wstring& why)
{
    out = ImagingReport();
    // Sharing for reading only makes the open fail while another process holds the file open for
    // writing.
    HANDLE h = ::CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, NULL);
    if (h == INVALID_HANDLE_VALUE) {
        // Taken at once, before building the message can change the last error.
        const DWORD rc = ::GetLastError();
        why = L"the imaging report cannot be opened (" + std::to_wstring(rc) + L")";
        // A missing folder is reported like a missing file, so callers need to test one code.
        return rc == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : rc;
    }
    LARGE_INTEGER size = {};
    DWORD rc = ::GetFileSizeEx(h, &size) ? ERROR_SUCCESS : ::GetLastError();
    std::string bytes;
    // Checked before the buffer is allocated; the limit also keeps the size within the DWORD that
    // ReadFile takes.
    if (rc == ERROR_SUCCESS && static_cast<ULONGLONG>(size.QuadPart) > kMaxReportBytes) {
        why = L"the imaging report is larger than 64 MB";
        rc = ERROR_INVALID_DATA;
    } else if (rc == ERROR_SUCCESS) {
        bytes.resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        // A read shorter than the measured size is a failure too. An empty file skips the read and
        // parses as a report without blocks.
        if (!bytes.empty() && (!::ReadFile(h, &bytes[0], static_cast<DWORD>(bytes.size()), &got, NULL) || got != bytes.size())) {
            rc = ERROR_READ_FAULT;
            why = L"the imaging report cannot be read";
        }
    }
    ::CloseHandle(h);
    return rc == ERROR_SUCCESS ? ParseImagingReport(bytes, out, why) : rc;
}
