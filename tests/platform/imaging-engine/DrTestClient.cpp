// A client of the imaging engine that the tests kill: it connects a sink, writes the marker file
// named on its command line when the first progress arrives, and images R: into the image path.
#include <windows.h>
#include <shellapi.h>
#include <cstdio>
#include <string>
#include "DrTestSink.h"

namespace {

const DWORD g_start = ::GetTickCount();

// Why the client ended before the test killed it, in "<marker>.why" for the test to print.
int Fail(const std::wstring& marker, int code, const char* step, HRESULT hr)
{
    FILE* f = _wfopen((marker + L".why").c_str(), L"w");
    if (f) {
        std::fprintf(f, "%s: 0x%08lX after %lu ms", step, static_cast<unsigned long>(hr), ::GetTickCount() - g_start);
        std::fclose(f);
    }
    return code;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3)
        return 2;
    const std::wstring image = argv[1], marker = argv[2];
    HRESULT hr = ::CoInitializeEx(NULL, COINIT_MULTITHREADED);
    if (FAILED(hr))
        return Fail(marker, 3, "CoInitializeEx", hr);
    drtest::TestSink sink;
    sink.onInform = [&](LONG code, LONG) {
        if (code == 1001) {
            HANDLE h = ::CreateFileW(marker.c_str(), GENERIC_WRITE, 0, NULL, CREATE_NEW, 0, NULL);
            if (h != INVALID_HANDLE_VALUE)
                ::CloseHandle(h);
        }
    };
    IDrOutput* output = NULL;
    IConnectionPoint* point = NULL;
    DWORD cookie = 0;
    const char* step = nullptr;
    hr = drtest::ConnectSink(&sink, &output, &point, &cookie, &step);
    if (FAILED(hr))
        return Fail(marker, 4, step, hr);
    IDrJob* job = NULL;
    hr = ::CoCreateInstance(CLSID_DrJob, NULL, CLSCTX_LOCAL_SERVER, IID_IDrJob, reinterpret_cast<void**>(&job));
    if (FAILED(hr))
        return Fail(marker, 5, "CoCreateInstance(DrJob)", hr);
    DR_VOLUME vol = {};
    vol.DriveLetter = L'R';
    DR_SELECTION sel = {};
    sel.ImageKind = 1;
    sel.VolumeCount = 1;
    sel.Volumes = &vol;
    DR_STRING path = drtest::Str(image), empty = {};
    LONG status = 0;
    hr = job->CreateImage(1, 0, 0, 0, 2, &path, &sel, &empty, &empty, 0, 0, 4, &status);
    job->Release();
    point->Unadvise(cookie);
    point->Release();
    output->Release();
    ::CoUninitialize();
    // A job that ended of itself: its status, so that the test can say why (the test kills the
    // client while the job runs).
    Fail(marker, 0, "CreateImage ended", hr);
    return SUCCEEDED(hr) ? 0 : 100 + static_cast<int>(status & 0xFF);
}
