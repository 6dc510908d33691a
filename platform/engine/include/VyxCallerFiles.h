#pragma once
// Files the engine opens on a caller's behalf, at a path of the caller's choosing (the access path
// of a stored or verified object, the target of a recovered one, the local side of a copy): the
// service's side of the rule and the codes of its refusals.
//
// The engine service holds a JbrClientCall on the stack of a thread while it serves a COM
// client's call: meanwhile the engine opens such files with the client's own rights, and refuses
// with JBR_E_ACCESS_DENIED when it cannot take them. Other threads (the engine's jobs, a program
// with the engine in its own process) open them with the process's rights. Defined by the engine
// library only (the service's side).
#include "VyxEngineCodes.h"

// A path the engine does not open for a caller: relative or drive-relative, the device
// namespace, a "." or ".." part, a stream, a part ending in a dot or a blank, a reserved device
// name (CON, NUL, COM1, LPT1.txt, ...) in any part, something that is not a disk file, or a link
// on the way out of the folder named.
#define JBR_E_PATH_REFUSED        0xE0020040UL
// The caller's own account may not open the file, or the caller's rights could not be taken.
#define JBR_E_ACCESS_DENIED       0xE0020041UL

class JbrClientCall
{
public:
    JbrClientCall();
    ~JbrClientCall();
    JbrClientCall(const JbrClientCall&) = delete;
    JbrClientCall& operator=(const JbrClientCall&) = delete;
};
