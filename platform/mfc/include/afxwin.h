#pragma once
// The whole MFC layer in one include: the core (exceptions, strings), the collections and the
// file classes. The window classes join here as they are written.
#include <afx.h>
#include <afxcoll.h>
#include <afxfile.h>
