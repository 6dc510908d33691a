#pragma once
// The resource check of a language library, in three parts:
//
// - CheckScript: the library's resource script as the preprocessor leaves it (all area scripts
//   included, every name replaced by its number, line markers kept): no two resources of one
//   kind and language share an id. Texts count one by one, so two string tables that both
//   give text 3028 are found, which the resource compiler merges without a word.
// - CheckTemplates: the built library's dialog templates, read as the dialog manager reads
//   them: no two controls of one template share an id (IDC_STATIC, -1, excepted).
// - CheckUsedIds: every IDS_, IDD_, IDC_, IDB_, IDI_ and IDR_ name that the program's code
//   uses and that the library's id headers define is there in the built library (a text, a
//   template, a control of some template or a cursor, a bitmap, an icon, any resource). Names
//   that Windows' or the window layer's headers define (IDC_STATIC, IDC_ARROW) are not the
//   library's and are left alone.
//
// The build makes the inputs: the preprocessed script, the macro list of the script (the
// preprocessor's -dM) and that of the system headers alone. The program rescheck runs the three
// parts on one library (see ResourceCheckMain.cpp); each finding names where it was found.
#include <windows.h>
#include <map>
#include <string>
#include <vector>

namespace rescheck {

struct Finding
{
    std::string where;  // file:line, or the library's resource
    std::string text;
};

// Macro name -> value, for the macros whose value is an integer expression.
typedef std::map<std::string, long> Macros;
Macros ParseMacros(const std::string& defines);

// Integer value of a small expression (numbers, parentheses, + - | ~, unary minus); false when
// the text is not one.
bool EvaluateExpression(const std::string& text, long& value);

// What a check looked at, for its report (each pointer may be null).
struct Counts
{
    size_t resources = 0;  // resources of the script, each text counted
    size_t templates = 0;  // templates of the library
    size_t usedIds = 0;    // uses of the library's names in the code
};

std::vector<Finding> CheckScript(const std::string& preprocessed, Counts* counts = nullptr);
std::vector<Finding> CheckTemplates(HMODULE library, Counts* counts = nullptr);
std::vector<Finding> CheckUsedIds(HMODULE library, const Macros& libraryMacros, const Macros& systemMacros,
                                  const std::vector<std::wstring>& sourceFolders, Counts* counts = nullptr);

// The names of the kinds above found in one source text, comments and string literals skipped.
std::vector<std::string> UsedNames(const std::string& source);

// The control ids of one dialog template resource (DIALOG or DIALOGEX); false when it is damaged.
bool TemplateControlIds(const void* data, DWORD size, std::vector<DWORD>& ids);

} // namespace rescheck
