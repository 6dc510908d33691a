#pragma once
// Store work shared by the store and search entry points.
#include "EngineCore.h"

namespace vyxeng {

// Enters a write store's stored objects into its catalogue (after the medium is flushed).
DWORD FlushPending(Store& store, bool behind = false);
// Ends a store (a write store's session becomes complete) and forgets its handle.
DWORD CloseStoreHandle(CEngineCore& core, const std::shared_ptr<Store>& store);
// The version a recover or verify means: the one the store shows at the path, or the one of the
// path's versions stored at the given position (when position > 0).
DWORD FindStoredVersion(Store& store, const wchar_t* path, LONGLONG position, ObjectRow& row, MediaRow& media);

// How the data of a new session is coded, given by the engine's own backup beside what
// JbrSdsOpenDevice takes: the coder goes to the store; a session with a cipher is marked encrypted
// and keeps its coding (method, salt, rounds, key check) in its catalogue and medium records.
struct SessionWriteCoding
{
    SessionCoding coding;
    std::unique_ptr<CChunkCoder> coder;
    // The chunks a medium the session starts is kept in (MediumBytes.h): on a remote store's server
    // (0 or a size no job may ask for: kDefaultChunk), in a folder device's folder (0 or such a
    // size: one file). A medium that exists keeps its own layout.
    LONGLONG chunk = 0;
    // Each object stored with its security descriptor (FileSecurity.h): a file's read through the
    // handle its bytes are read with, a folder's from the access path the writer gives for it.
    bool keepSecurity = false;
};

// The objects of a store kept with their security whose descriptor could not be read (each
// stored without it), with the engine's code of the reason, since the last call; the list is
// emptied.
std::vector<std::pair<std::wstring, DWORD>> TakeUnreadSecurity(Store& store);

// JbrSdsOpenDevice with a coding for a new session (null: stored as it is). An overwrite that
// replaces earlier sessions commits the replacement when the store closes with the session
// complete, unless holdReplacement: then the writer takes it (TakeReplacement) after closing and
// commits or abandons it itself.
DWORD OpenDeviceStore(CControl* owner, Instance hSDD, SdsId* pDeviceId, SdsId* pSessionId, DeviceMode mode,
                      JBR_MEDIAINFO* pVolumeInfo, JBR_SESSIONINFO* pSessionInfo, SessionWriteCoding* coding,
                      SdsStore* phStore, bool holdReplacement);

} // namespace vyxeng
