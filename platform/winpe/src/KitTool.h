#pragma once
// What the deployment-kit programs share: their arguments ("/Name:value" options, case
// insensitive), their messages (stdout, an error also on stderr with its code), and the folder
// trees they copy, empty and walk. Every program answers 0 only when it did all it was asked.
#include <windows.h>
#include <string>
#include <vector>

namespace winpe {

// A failure that ends the program: its exit code and message.
struct Failure
{
    DWORD code;
    std::wstring text;
};
[[noreturn]] void Fail(DWORD code, const std::wstring& text);

// The program's arguments as the C runtime split them (quotes removed).
class Arguments
{
public:
    Arguments(int argc, wchar_t** argv);
    // The option "/name" or "-name" alone (case insensitive).
    bool Has(const wchar_t* name) const;
    // The value of "/name:value"; false when the option is absent.
    bool Value(const wchar_t* name, std::wstring* value) const;
    // The arguments that are no option (no leading '/' or '-').
    std::vector<std::wstring> Plain() const;
    const std::vector<std::wstring>& All() const { return m_args; }

private:
    std::vector<std::wstring> m_args;
};

void Print(const std::wstring& text);       // a line on stdout
void PrintError(const std::wstring& text);  // a line on stderr
// Runs body; a Failure is printed ("Error: <code>" and its text) and becomes the exit code.
int Run(const wchar_t* program, int (*body)(const Arguments&), int argc, wchar_t** argv);

std::wstring Upper(std::wstring s);
bool IsFolder(const std::wstring& path);
bool IsFile(const std::wstring& path);
std::wstring FullPath(const std::wstring& path);
// The text after the last backslash, and the text before it.
std::wstring LastName(const std::wstring& path);
std::wstring ParentOf(const std::wstring& path);
// Creates a folder and its parents; an existing folder is no error. 0 or a Win32 error.
DWORD MakeFolders(const std::wstring& path);
// Deletes everything inside a folder (never following a link out of it); the folder stays.
DWORD EmptyFolder(const std::wstring& path);
// Copies the files of one folder (recurse: and its folders) into target, replacing.
DWORD CopyFolder(const std::wstring& source, const std::wstring& target, bool recurse);

// A file or folder below a root, relative path first.
struct TreeItem
{
    std::wstring path;  // relative, '\' separated
    WIN32_FIND_DATAW data;
    bool folder;
};
// Every item below root, parents before children; links are listed but not entered.
DWORD WalkTree(const std::wstring& root, std::vector<TreeItem>* items);

}  // namespace winpe
