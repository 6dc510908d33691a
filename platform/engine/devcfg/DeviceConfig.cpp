// The set-up dialogs of the engine's devices: the folder of a folder device, the name of a store.
#include "VyxDevCfg.h"
#include "VyxEngineCodes.h"

#include <shlobj.h>
#include <string>
#include <vector>

namespace {

const VyxDevCfgHost* g_host = nullptr;
VyxDevCfgPromptFn g_prompt = nullptr;
void* g_promptContext = nullptr;
HINSTANCE g_module = nullptr;

const WORD kQuestion = 100, kAnswer = 101, kBrowse = 102;
const size_t kAnswerChars = 2048;

// ---- The question dialog, from a template built in memory ------------------------------------------

class CTemplate
{
public:
    void Header(const wchar_t* title, WORD items, short cx, short cy)
    {
        Align(2);
        DLGTEMPLATE t = {};
        t.style = DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
        t.cdit = items;
        t.cx = cx;
        t.cy = cy;
        Append(&t, sizeof(t));
        Word(0);  // no menu
        Word(0);  // the standard class
        Text(title);
        Word(8);
        Text(L"MS Shell Dlg");
    }

    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls, const wchar_t* text)
    {
        Align(4);
        DLGITEMTEMPLATE i = {};
        i.style = style | WS_CHILD | WS_VISIBLE;
        i.x = x;
        i.y = y;
        i.cx = cx;
        i.cy = cy;
        i.id = id;
        Append(&i, sizeof(i));
        Word(0xFFFF);
        Word(cls);
        Text(text);
        Word(0);  // no creation data
    }

    const DLGTEMPLATE* Get() const { return reinterpret_cast<const DLGTEMPLATE*>(m_bytes.data()); }

private:
    void Append(const void* p, size_t n)
    {
        const BYTE* b = static_cast<const BYTE*>(p);
        m_bytes.insert(m_bytes.end(), b, b + n);
    }
    void Word(WORD w) { Append(&w, sizeof(w)); }
    void Text(const wchar_t* s) { Append(s, (wcslen(s) + 1) * sizeof(wchar_t)); }
    void Align(size_t n)
    {
        while (m_bytes.size() % n)
            m_bytes.push_back(0);
    }

    std::vector<BYTE> m_bytes;
};

struct Question
{
    const wchar_t* question;
    wchar_t* answer;
    size_t capacity;
    BOOL isFolder;
};

std::wstring Trim(const std::wstring& text)
{
    const size_t a = text.find_first_not_of(L" \t");
    if (a == std::wstring::npos)
        return std::wstring();
    return text.substr(a, text.find_last_not_of(L" \t") - a + 1);
}

void EnableOk(HWND dialog)
{
    wchar_t text[kAnswerChars] = L"";
    GetDlgItemTextW(dialog, kAnswer, text, kAnswerChars);
    EnableWindow(GetDlgItem(dialog, IDOK), !Trim(text).empty());
}

int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data)
{
    if (message == BFFM_INITIALIZED && data)
        SendMessageW(window, BFFM_SETSELECTIONW, TRUE, data);
    return 0;
}

void Browse(HWND dialog)
{
    wchar_t current[MAX_PATH] = L"";
    GetDlgItemTextW(dialog, kAnswer, current, MAX_PATH);
    BROWSEINFOW info = {};
    info.hwndOwner = dialog;
    info.lpszTitle = L"Choose the folder for the backups of this device.";
    // The resizable browser wants a single-threaded apartment; a thread in the multithreaded one
    // gets the classic browser.
    const HRESULT com = CoInitializeEx(NULL, COINIT_APARTMENTTHREADED);
    info.ulFlags = BIF_RETURNONLYFSDIRS | (SUCCEEDED(com) ? BIF_NEWDIALOGSTYLE : 0);
    info.lpfn = BrowseCallback;
    info.lParam = reinterpret_cast<LPARAM>(current);
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    if (SUCCEEDED(com))
        CoUninitialize();
    if (!chosen)
        return;
    wchar_t path[MAX_PATH];
    if (SHGetPathFromIDListW(chosen, path))
        SetDlgItemTextW(dialog, kAnswer, path);
    CoTaskMemFree(chosen);
}

INT_PTR CALLBACK QuestionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        Question* q = reinterpret_cast<Question*>(lParam);
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        SetDlgItemTextW(dialog, kQuestion, q->question);
        SendDlgItemMessageW(dialog, kAnswer, EM_LIMITTEXT, q->capacity - 1, 0);
        SetDlgItemTextW(dialog, kAnswer, q->answer);
        EnableOk(dialog);
        return TRUE;
    }
    case WM_COMMAND: {
        Question* q = reinterpret_cast<Question*>(GetWindowLongPtrW(dialog, DWLP_USER));
        if (!q)  // not initialised yet
            break;
        switch (LOWORD(wParam)) {
        case IDOK:
            GetDlgItemTextW(dialog, kAnswer, q->answer, static_cast<int>(q->capacity));
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case kBrowse:
            Browse(dialog);
            return TRUE;
        case kAnswer:
            if (HIWORD(wParam) == EN_CHANGE)
                EnableOk(dialog);
            return TRUE;
        }
        break;
    }
    }
    return FALSE;
}

BOOL AskInDialog(HWND owner, const wchar_t* title, const wchar_t* question, wchar_t* answer, size_t capacity, BOOL isFolder)
{
    CTemplate t;
    t.Header(title, isFolder ? 5 : 4, 260, 74);
    t.Item(SS_LEFT, 7, 7, 246, 16, kQuestion, 0x0082, L"");
    t.Item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 27, isFolder ? 186 : 246, 14, kAnswer, 0x0081, L"");
    if (isFolder)
        t.Item(BS_PUSHBUTTON | WS_TABSTOP, 199, 27, 54, 14, kBrowse, 0x0080, L"&Browse...");
    // OK is created disabled: the dialog enables it once the answer it starts with is in the edit,
    // so no one sees it enabled over an empty answer while the dialog is being set up.
    t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_DISABLED, 145, 53, 50, 14, IDOK, 0x0080, L"OK");
    t.Item(BS_PUSHBUTTON | WS_TABSTOP, 203, 53, 50, 14, IDCANCEL, 0x0080, L"Cancel");
    Question q = {question, answer, capacity, isFolder};
    const INT_PTR r = DialogBoxIndirectParamW(g_module, t.Get(), owner, QuestionProc, reinterpret_cast<LPARAM>(&q));
    return r == IDOK;
}

BOOL Ask(HWND owner, const wchar_t* title, const wchar_t* question, std::wstring& answer, BOOL isFolder)
{
    std::vector<wchar_t> buffer(kAnswerChars, L'\0');
    answer.copy(buffer.data(), kAnswerChars - 1);
    const BOOL ok = g_prompt ? g_prompt(g_promptContext, owner, title, question, buffer.data(), kAnswerChars, isFolder)
                             : AskInDialog(owner, title, question, buffer.data(), kAnswerChars, isFolder);
    buffer.back() = L'\0';
    if (ok)
        answer = Trim(buffer.data());
    return ok;
}

// ---- Device data lines --------------------------------------------------------------------------------

std::wstring ValueOf(const std::wstring& text, const wchar_t* key)
{
    size_t start = 0;
    const size_t n = wcslen(key);
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring line = text.substr(start, end - start);
        if (line.size() > n && line[n] == L'=' && _wcsnicmp(line.c_str(), key, n) == 0)
            return line.substr(n + 1);
        start = end + 1;
    }
    return std::wstring();
}

// The text with the key's line set to the value (the other lines kept as they are).
std::wstring WithValue(const std::wstring& text, const wchar_t* key, const std::wstring& value)
{
    std::wstring out = std::wstring(key) + L"=" + value + L"\n";
    size_t start = 0;
    const size_t n = wcslen(key);
    while (start < text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos)
            end = text.size();
        const std::wstring line = text.substr(start, end - start);
        if (!line.empty() && !(line.size() > n && line[n] == L'=' && _wcsnicmp(line.c_str(), key, n) == 0))
            out += line + L"\n";
        start = end + 1;
    }
    return out;
}

struct Kind
{
    const wchar_t* title;
    const wchar_t* question;
};

DWORD Configure(CControl* client, HWND owner, Instance instance, JBR_DEVICE* device, BOOL isNew, bool folders)
{
    if (!g_host)
        return JBR_E_NOT_INITIALIZED;
    if (!client)
        return JBR_E_INVALID_ARGUMENT;
    const DWORD tag = instance.hHandle & 0xFF000000UL;
    int devtype = -1;
    std::wstring text;
    JBR_DEVICE_DATA data;
    if (isNew) {
        if (tag != JBR_INSTANCE_ADD_TYPE)
            return JBR_E_INVALID_HANDLE;
        devtype = static_cast<int>(instance.hHandle & 0x00FFFFFFUL);
    } else {
        if (!device)
            return JBR_E_INVALID_ARGUMENT;
        if (tag != JBR_INSTANCE_DEVICE)
            return JBR_E_INVALID_HANDLE;
        devtype = device->devtype;
        SdsId id = device->deviceId;
        const DWORD rc = g_host->JbrSdsGetDeviceData(client, instance, &id, &data);
        if (rc != ERROR_SUCCESS)
            return rc;
        const wchar_t* t = JbrGetDeviceDataText(&data);
        text = t ? t : L"";
    }
    const bool folderType = devtype == JBR_DEVTYPE_FOLDER || devtype == JBR_DEVTYPE_NETWORK;
    const bool storeType = devtype == JBR_DEVTYPE_ONLINE || devtype == JBR_DEVTYPE_FTP || devtype == JBR_DEVTYPE_WEB;
    if (folders ? !folderType : !storeType)
        return JBR_E_NOT_SUPPORTED;
    Kind kind = {};
    switch (devtype) {
    case JBR_DEVTYPE_FOLDER:
        kind = {L"Folder device", L"The folder on a local drive that keeps this device's backups:"};
        break;
    case JBR_DEVTYPE_NETWORK:
        kind = {L"Network folder device", L"The network folder (\\\\server\\share\\folder) that keeps this device's backups:"};
        break;
    case JBR_DEVTYPE_ONLINE:
        kind = {L"Online backup", L"The name of the online backup store:"};
        break;
    case JBR_DEVTYPE_FTP:
        kind = {L"FTP server", L"The name of the FTP store:"};
        break;
    default:
        kind = {L"Web storage", L"The name of the web store:"};
        break;
    }
    const wchar_t* key = folders ? L"Folder" : L"Name";
    std::wstring answer = ValueOf(text, key);
    if (!Ask(owner, kind.title, kind.question, answer, folders ? TRUE : FALSE))
        return JBR_E_CANCELLED;
    if (answer.empty())
        return JBR_E_INVALID_ARGUMENT;
    text = WithValue(text, key, answer);
    if (!JbrSetDeviceDataText(&data, text.c_str()))
        return JBR_E_TEXT_TOO_LONG;
    if (isNew)
        return g_host->JbrSdsAddDevice(client, instance, static_cast<unsigned long>(devtype), &data);
    SdsId id = device->deviceId;
    return g_host->JbrSdsPutDeviceData(client, instance, &id, &data);
}

} // namespace

extern "C" {

__declspec(dllexport) void VyxDevCfgBind(const VyxDevCfgHost* host)
{
    g_host = host && host->size >= sizeof(VyxDevCfgHost) ? host : nullptr;
}

__declspec(dllexport) void VyxDevCfgSetPrompt(VyxDevCfgPromptFn prompt, void* context)
{
    g_prompt = prompt;
    g_promptContext = context;
}

__declspec(dllexport) DWORD ConfigureFolderDevice(CControl* client, HWND owner, Instance instance, JBR_DEVICE* device,
                                                  int mode, BOOL isNew)
{
    (void)mode;
    return Configure(client, owner, instance, device, isNew, true);
}

__declspec(dllexport) DWORD ConfigureStoreDevice(CControl* client, HWND owner, Instance instance, JBR_DEVICE* device,
                                                 int mode, BOOL isNew)
{
    (void)mode;
    return Configure(client, owner, instance, device, isNew, false);
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = module;
        DisableThreadLibraryCalls(module);
    }
    return TRUE;
}

} // extern "C"
