#pragma once
// The imaging tool's report ("logDR.dbx") as the main application reads it.
#include <windows.h>
#include <string>
#include <vector>

// UTF-16 text (its byte-order mark may be missing) of "key=value" lines; a line that begins with
// "=" ends a block, which becomes one job-log entry. A block's starttime=, warnings=, errors= and
// isbackup= are decimal numbers (a key is the text before its line's first "=", blanks around it
// dropped); isbackup=1 is an image backup (job type 6), another value a restore (8). What a block
// lacks is 0 (job type 6), never the previous block's.
struct ImagingReportBlock
{
    long startTime = 0;
    long warnings = 0;
    long errors = 0;
    long jobType = 6;
};
struct ImagingReport
{
    std::vector<ImagingReportBlock> blocks;
    // What the log list takes: each line with its blanks dropped, each block's end as "jobtype=N".
    std::vector<std::wstring> listLines;
};
// Reads a report file: ERROR_FILE_NOT_FOUND without one; ERROR_INVALID_DATA with the reason for a
// report that is no UTF-16 text, holds a NUL character, is larger than 64 MB or whose numbers are
// none. The file is only read.
DWORD ReadImagingReport(const wchar_t* path, ImagingReport& out, std::wstring& why);
// The same for the report's bytes.
DWORD ParseImagingReport(const std::string& bytes, ImagingReport& out, std::wstring& why);
