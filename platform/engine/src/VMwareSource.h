#pragma once
// The engine's side of the VMware plug-in (VyxVMware.h): the servers the application keeps in
// "VMServers.ini" of the settings folder (passwords decoded), the machines a server lists, and a
// machine exported to or imported from a folder. Selection paths of this branch are
// "VMware\<server>\<machine>" (the plug-in root, a server, a machine); stored objects are the
// machine's files below that path.
//
// The plug-in is created in-process by its ProgID for every call (COM is initialised on the
// calling thread when it is not yet); nothing is kept between calls.
#include <windows.h>
#include <string>
#include <vector>

namespace vyxeng {

extern const wchar_t kVMwareRoot[];  // "VMware"

struct VMwareServer
{
    std::wstring name, user, password;
    ~VMwareServer();
};

// The servers of "VMServers.ini", in their order; empty when the file is missing.
std::vector<VMwareServer> ReadVMwareServers();
bool FindVMwareServer(const std::wstring& name, VMwareServer& server);

// Names of a path below the root ("VMware", "VMware\srv", "VMware\srv\machine\..."): false for a
// path that is not of this branch. names[0] is the root.
bool SplitVMwarePath(const std::wstring& path, std::vector<std::wstring>& names);

// The plug-in's calls; false with the plug-in's reason (or why it could not be called).
bool VMwareListMachines(const VMwareServer& server, std::vector<std::wstring>& machines, std::wstring& error);
bool VMwareExport(const VMwareServer& server, const std::wstring& machine, const std::wstring& folder, std::wstring& error);
bool VMwareImport(const VMwareServer& server, const std::wstring& machine, const std::wstring& folder, std::wstring& error);

// A fresh folder below the engine's work folder for one job's machine files ("VMware\<tick>-<n>").
std::wstring NewVMwareWorkFolder(std::wstring& error);
// Removes a work folder and what it holds (plain files and folders; no links followed).
void RemoveVMwareWorkFolder(const std::wstring& folder);

} // namespace vyxeng
