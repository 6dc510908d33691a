#pragma once
// The program's parts as the shell asks for them (IProgramParts, CViewFramework.h): the nine
// views of the main window, the start-up wizard, the global options and the import of a medium.
// The program registers them before the application starts; window tests that drive the frame's
// commands register them too.

// Registers the program's parts with the shell (once is enough; again changes nothing).
void RegisterProgramParts();
