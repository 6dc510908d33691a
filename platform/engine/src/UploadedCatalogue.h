#pragma once
// A catalogue file that came from outside (the one a remote store's last writer uploaded) is
// input, not a database to run: before any of its rows are taken it is opened alone, read-only,
// with SQLite's defensive settings, untrusted schema, views and triggers off and a bound on the
// work any statement may do, and checked: its schema is exactly the engine's own (the same tables
// and indexes, nothing else), it passes SQLite's check, every node's parents lead to the root
// without a loop, every version names a node and a session that exist, and each session's file
// and byte counts agree with its versions.
#include <string>

namespace vyxeng {

class CSqlDb;

// ERROR_SUCCESS when the file may be adopted; else JBR_E_DAMAGED with the reason in why. The
// engine's own catalogue (own) gives the schema to compare with. Nothing is written.
unsigned long CheckUploadedCatalogue(const std::wstring& path, CSqlDb& own, std::string& why);

// The most work the checks of one file may take, in thousands of SQLite's virtual machine steps:
// a base and one more for each so many bytes of the file.
const unsigned long long kUploadedCatalogueBaseSteps = 20000;
const unsigned long long kUploadedCatalogueBytesPerStep = 16;

} // namespace vyxeng
