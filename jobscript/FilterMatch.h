#pragma once
// Name masks and path patterns, shared by the file filters and the exclusion list.
//
// A mask list is masks separated by ',' or ';' ("*.tmp; *.bak"), '*' any run, '?' one character,
// compared without regard to case. A path pattern is matched segment by segment ('\' or '/'):
// ":?" is any one segment, ":*" any run of segments, other segments are masks; a pattern that
// names a folder matches everything below it, and an empty pattern matches every path.
#include <wchar.h>

// True when the whole name matches the mask.
bool WildcardMatch(const wchar_t* name, const wchar_t* mask);
// True at the first mask of the list that accepts the name; an empty list accepts nothing.
bool MatchMaskList(const wchar_t* name, const wchar_t* maskList);
// Compares the first segment of each.
bool MatchPathSegment(const wchar_t* path, const wchar_t* pattern);
bool MatchPathPattern(const wchar_t* path, const wchar_t* pattern);
// False when no path directly in the folder ("<folder>\<name>") can match the pattern (the
// folder's own segments already miss it); true when one may.
bool MayMatchBelow(const wchar_t* folder, const wchar_t* pattern);
// Strips leading and trailing blanks in place.
void TrimBlanks(wchar_t* text);
// The position after the next separator, or the end of the text.
const wchar_t* SkipPathSegment(const wchar_t* position);
