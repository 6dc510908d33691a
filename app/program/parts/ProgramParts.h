#pragma once
// The program's parts as the shell asks for them (IProgramParts, CViewFramework.h): the nine
// views of the main window, the start-up wizard, the global options and the import of a medium
// (the last two the job layer's, CJobParts). The program registers them before the application
// starts; the window tests register the job layer's parts alone, with views of their own.

// Registers the program's parts with the shell (once is enough; again changes nothing).
void RegisterProgramParts();
