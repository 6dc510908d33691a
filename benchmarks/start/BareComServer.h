#pragma once
// The class id of the start benchmark's bare COM local server (BareComServer.cpp).
#include <windows.h>

namespace vyxbench {

// {6A1C3B52-9E47-4C1D-8F0A-2B5D7E913C44}
const CLSID kBareComServerClass = {0x6a1c3b52, 0x9e47, 0x4c1d, {0x8f, 0x0a, 0x2b, 0x5d, 0x7e, 0x91, 0x3c, 0x44}};

// Asked of the class factory's CreateInstance, it ends the server (after the answer).
// {0B6D52E1-4F3A-4C8E-9D27-61A0C5F4B8D3}
const IID kBareComServerQuit = {0x0b6d52e1, 0x4f3a, 0x4c8e, {0x9d, 0x27, 0x61, 0xa0, 0xc5, 0xf4, 0xb8, 0xd3}};

// The service name of the bare server started by the service manager ("-service").
const wchar_t kBareComService[] = L"VyxBenchBareComService";

// The mutex the server holds while it runs (started as a program).
const wchar_t kBareComServerRunning[] = L"Local\\VyxBenchBareComServer";

} // namespace vyxbench
