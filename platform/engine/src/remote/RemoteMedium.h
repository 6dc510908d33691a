#pragma once
// The media of the remote stores (FTP, web and online devices) on their servers.
//
// A store device names its server in its device data: Server, Port, User, Password (the
// encoded form of the support library's secrets, never the clear text), RemoteFolder and, for
// web and online stores, TLS=1. Its medium file "<unit>\<name>.<ext>" is kept on the server, in
// the store's folder, in the chunk layout of MediumBytes.h:
//   <unit>/<name>.<ext>.len        "VYXREMOTE 1", the medium's length and the chunk size
//   <unit>/<name>.<ext>.NNNNNN     the medium's bytes in chunks of the size the length file names
//                                  (the last shorter): kDefaultChunk, or the job's chunk size for
//                                  a medium it started
//   catalogue.db                   the device's catalogue as it stood after the last session
// Chunks are uploaded under temporary names and renamed; the length file is written last, so it
// only ever counts bytes that are on the server. The chunks read one after another are the
// medium file, whose records describe themselves, so the catalogue can be rebuilt from them.
//
// Locally nothing of a remote medium stays: a session is written to a working copy that holds
// the header and the medium's last chunk (the rest is a hole), the new chunks are uploaded when
// the session closes and the working copy is then deleted; reading fetches the chunks a read
// needs into a temporary file that goes when it is closed.
#include "../EngineCore.h"
#include "RemoteClient.h"

namespace vyxeng {


// The store types: online, FTP and web.
bool IsStoreType(int devtype);
// A device whose media live on a server: an FTP, web or online store that names its server.
bool IsRemoteStore(const DeviceRecord& device);
// A store that names no server (being set up, or kept by an earlier version in a folder of the
// engine): its media are neither written nor read (JBR_E_NOT_SUPPORTED); the folder stays as it
// is. A copy job's plain files still go to the folder of an FTP or web store without a server.
bool IsServerlessStore(const DeviceRecord& device);
std::wstring ServerlessStoreText(const DeviceRecord& device);  // what the job log says
// The server of a remote store from its device data. JBR_E_NOT_SUPPORTED (with the reason in
// why) for a store without a server.
DWORD RemoteEndpointOf(const DeviceRecord& device, RemoteEndpoint& endpoint, std::wstring& why);
// The same from device-data lines being saved (the password in its encoded form).
DWORD RemoteEndpointFromData(int devtype, const std::wstring& dataText, RemoteEndpoint& endpoint, std::wstring& why);

// What a session being written on a remote medium needs at its end.
struct RemoteSession
{
    RemoteEndpoint endpoint;
    std::wstring remote;      // the medium's path in the store's folder
    std::wstring localFile;   // the working copy
    LONGLONG committed = 0;   // the length the server holds
    LONGLONG chunk = kDefaultChunk;  // the medium's chunks on the server
};

// Makes the working copy of a medium before a session is written to it (the header and the
// last chunk from the server; nothing when the server has no such medium). A medium the server
// holds keeps its chunk size; a new one (or one of no bytes) takes newChunk when it is one a job
// may ask for, else kDefaultChunk.
DWORD PrepareRemoteMedium(const DeviceRecord& device, const std::wstring& file, RemoteSession& session, std::wstring& why,
                          LONGLONG newChunk = 0);
// Uploads what the session added (the working copy must be flushed), then the length file.
DWORD CommitRemoteMedium(RemoteSession& session, std::wstring& why);
// After the working copy is closed: removes it and uploads the device's catalogue.
void EndRemoteSession(CEngineCore& core, DWORD deviceNumber, RemoteSession& session);

// Opens a medium of any device for reading. A remote medium is fetched into a temporary file
// (all of it, or the chunks of [from, from + length) and the header) which goes when the medium
// is closed.
DWORD OpenMediumForReading(CEngineCore& core, DWORD deviceNumber, const std::wstring& file, CMediumFile& medium,
                           LONGLONG from = 0, LONGLONG length = -1);

// Tests a store's server: connects, logs in and makes the store's folder.
DWORD TestRemoteStore(const RemoteEndpoint& endpoint, std::wstring& why);
// Enters the media the server holds and the catalogue does not into the device's catalogue
// (a store attached from another data root, or a catalogue that was lost).
DWORD RebuildFromRemote(CEngineCore& core, const DeviceRecord& device, std::wstring& why);

} // namespace vyxeng
