#pragma once
// The temporary files that restores write beside their targets ("<target>.~vyxtmp"), noted
// before they are made, so that what a killed job left behind can be removed and nothing else.
//
// A job notes the names it is about to use in a journal of its own in the engine's folder
// "Journals" (one line of UTF-16 per name), a batch at a time ahead of the work, and deletes the
// journal when it ends. The journal is held open without sharing while its job runs, so the
// sweep (at the engine's start and before each restore) only reads the journals of jobs that
// have ended: it deletes each noted name that is still a plain file and then the journal.
#include <windows.h>
#include <string>
#include <vector>

namespace vyxeng {

// The name a file is written under until it is complete.
std::wstring TemporaryNameOf(const std::wstring& target);

class CTempJournal
{
public:
    CTempJournal() = default;
    ~CTempJournal();
    CTempJournal(const CTempJournal&) = delete;
    CTempJournal& operator=(const CTempJournal&) = delete;

    // Starts a journal of its own in the data folder's "Journals".
    DWORD Open(const std::wstring& dataFolder);
    // Notes temporary names before any of them is made, in one write.
    DWORD Note(const std::vector<std::wstring>& temporaries);
    DWORD Note(const std::wstring& temporary) { return Note(std::vector<std::wstring>(1, temporary)); }
    // Ends the journal (the job's temporary files are gone: renamed or deleted).
    void Close();
    bool IsOpen() const { return m_file != INVALID_HANDLE_VALUE; }

private:
    HANDLE m_file = INVALID_HANDLE_VALUE;
    std::wstring m_path;
};

// Removes what the journals of ended jobs name, then those journals. The number of files
// removed comes back.
int SweepTempJournals(const std::wstring& dataFolder);

} // namespace vyxeng
