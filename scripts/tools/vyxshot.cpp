// vyxshot: waits for a top-level window of a class or caption (at most a number of seconds), copies its
// rectangle from the screen and writes it as a PNG. Used by scripts/run.sh under Xvfb.
//   vyxshot <window class or caption> <output.png> [seconds]
// Exit code 0 when the picture was written, 1 when the window did not appear, 2 on failure.
#include <windows.h>
#include <wincodec.h>
#include <stdio.h>
#include <stdlib.h>

static int WritePng(const wchar_t* path, HBITMAP hBitmap, int cx, int cy)
{
    HDC hdc = GetDC(NULL);
    BITMAPINFO bi = {};
    bi.bmiHeader.biSize = sizeof(bi.bmiHeader);
    bi.bmiHeader.biWidth = cx;
    bi.bmiHeader.biHeight = -cy;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    bi.bmiHeader.biCompression = BI_RGB;
    BYTE* pixels = static_cast<BYTE*>(malloc(static_cast<size_t>(cx) * cy * 4));
    GetDIBits(hdc, hBitmap, 0, cy, pixels, &bi, DIB_RGB_COLORS);
    ReleaseDC(NULL, hdc);
    IWICImagingFactory* factory = NULL;
    IWICBitmapEncoder* encoder = NULL;
    IWICBitmapFrameEncode* frame = NULL;
    IWICStream* stream = NULL;
    HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, NULL, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory, reinterpret_cast<void**>(&factory));
    if (SUCCEEDED(hr)) hr = factory->CreateStream(&stream);
    if (SUCCEEDED(hr)) hr = stream->InitializeFromFilename(path, GENERIC_WRITE);
    if (SUCCEEDED(hr)) hr = factory->CreateEncoder(GUID_ContainerFormatPng, NULL, &encoder);
    if (SUCCEEDED(hr)) hr = encoder->Initialize(stream, WICBitmapEncoderNoCache);
    if (SUCCEEDED(hr)) hr = encoder->CreateNewFrame(&frame, NULL);
    if (SUCCEEDED(hr)) hr = frame->Initialize(NULL);
    if (SUCCEEDED(hr)) hr = frame->SetSize(cx, cy);
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGR;
    if (SUCCEEDED(hr)) hr = frame->SetPixelFormat(&format);
    if (SUCCEEDED(hr)) hr = frame->WritePixels(cy, cx * 4, cx * cy * 4, pixels);
    if (SUCCEEDED(hr)) hr = frame->Commit();
    if (SUCCEEDED(hr)) hr = encoder->Commit();
    if (frame) frame->Release();
    if (encoder) encoder->Release();
    if (stream) stream->Release();
    if (factory) factory->Release();
    free(pixels);
    return SUCCEEDED(hr) ? 0 : 2;
}

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        fwprintf(stderr, L"usage: vyxshot <window class or caption> <output.png> [seconds]\n");
        return 2;
    }
    const int seconds = argc > 3 ? _wtoi(argv[3]) : 60;
    HWND hWnd = NULL;
    for (int i = 0; i < seconds * 10 && (hWnd == NULL || !IsWindowVisible(hWnd)); i++) {
        hWnd = FindWindowW(argv[1], NULL);
        if (hWnd == NULL)
            hWnd = FindWindowW(NULL, argv[1]);
        Sleep(100);
    }
    if (hWnd == NULL || !IsWindowVisible(hWnd))
        return 1;
    Sleep(1500);  // let the window finish its first paint
    RECT rc;
    GetWindowRect(hWnd, &rc);
    const int cx = rc.right - rc.left, cy = rc.bottom - rc.top;
    HDC hScreen = GetDC(NULL);
    HDC hMem = CreateCompatibleDC(hScreen);
    HBITMAP hBitmap = CreateCompatibleBitmap(hScreen, cx, cy);
    HGDIOBJ hOld = SelectObject(hMem, hBitmap);
    BitBlt(hMem, 0, 0, cx, cy, hScreen, rc.left, rc.top, SRCCOPY);
    SelectObject(hMem, hOld);
    DeleteDC(hMem);
    ReleaseDC(NULL, hScreen);
    CoInitialize(NULL);
    const int rcode = WritePng(argv[2], hBitmap, cx, cy);
    DeleteObject(hBitmap);
    CoUninitialize();
    return rcode;
}
