#pragma once
// Store work shared by the store and search entry points.
#include "EngineCore.h"

namespace vyxeng {

// Enters a write store's stored objects into its catalogue (after the medium is flushed).
DWORD FlushPending(Store& store);
// Ends a store (a write store's session becomes complete) and forgets its handle.
DWORD CloseStoreHandle(CEngineCore& core, const std::shared_ptr<Store>& store);
// The version a recover or verify means: the one the store shows at the path, or the one of the
// path's versions stored at the given position (when position > 0).
DWORD FindStoredVersion(Store& store, const wchar_t* path, LONGLONG position, ObjectRow& row, MediaRow& media);

} // namespace vyxeng
