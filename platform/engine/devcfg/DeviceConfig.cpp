// The set-up dialogs of the engine's devices: the folder of a folder device; the name, server,
// account and folder of a store, whose connection is tried before the store is saved.
#include "VyxDevCfg.h"
#include "VyxEngineCodes.h"
#include "Vyxw32sup.h"
#include "VyxUtils.h"

#include <shlobj.h>
#include <string>
#include <vector>

namespace {

// Asks for the settings of a backup device and hands them to the engine as lines of key=value
// text. Both exported Configure functions lead to Configure, which checks the instance handle,
// reads an existing device's lines and then asks for a folder or fills a StoreForm. Questions
// appear in dialogs built in memory, or go to the prompt function while one is set. For a store,
// TestStore tries the server before SaveStore stores the lines, unless the prompt route was given
// no server. The host table, the prompt and the module handle are shared globals, so VyxDevCfgBind
// must come before any configuring.
const VyxDevCfgHost* g_host = nullptr;
VyxDevCfgPromptFn g_prompt = nullptr;
void* g_promptContext = nullptr;
HINSTANCE g_module = nullptr;

const WORD kQuestion = 100, kAnswer = 101, kBrowse = 102;
// Counts the terminator, so an answer has at most 2047 characters.
const size_t kAnswerChars = 2048;

// ---- The question dialog, from a template built in memory ------------------------------------------

class CTemplate
{
public:
    // Writes the parts in the fixed order the dialog manager reads them: the DLGTEMPLATE, menu,
    // window class, title, then the font. It must be called once, before the first Item.
    void Header(const wchar_t* title, WORD items, short cx, short cy)
    {
        Align(2);
        DLGTEMPLATE t = {};
        t.style = DS_MODALFRAME | DS_CENTER | DS_SETFONT | WS_POPUP | WS_CAPTION | WS_SYSMENU;
        // Must equal the number of Item calls that follow, since the dialog manager reads exactly
        // this many items from the buffer.
        t.cdit = items;
        t.cx = cx;
        t.cy = cy;
        Append(&t, sizeof(t));
        Word(0);  // no menu
        Word(0);  // the standard class
        Text(title);
        // The point size and typeface are expected here only because DS_SETFONT is in the style;
        // drop that style and these two must go as well.
        Word(8);
        Text(L"MS Shell Dlg");
    }

    void Item(DWORD style, short x, short y, short cx, short cy, WORD id, WORD cls, const wchar_t* text)
    {
        // Items must start on a DWORD boundary. After a text that ends at byte 50, two zero bytes
        // are added and the item starts at 52.
        Align(4);
        DLGITEMTEMPLATE i = {};
        i.style = style | WS_CHILD | WS_VISIBLE;
        i.x = x;
        i.y = y;
        i.cx = cx;
        i.cy = cy;
        i.id = id;
        Append(&i, sizeof(i));
        // 0xFFFF announces that a predefined class follows as a number instead of a name: 0x0080
        // is a button, 0x0081 an edit and 0x0082 a static control.
        Word(0xFFFF);
        Word(cls);
        Text(text);
        Word(0);  // no creation data
    }

    // The pointer leads into m_bytes, which moves when it grows, so take it after the last Item
    // and use it only while the template object lives.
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

// What QuestionProc works on, reached through DWLP_USER. The answer buffer carries the starting
// text in and the typed text out, and capacity counts its terminator. It lives on AskInDialog's
// stack, which outlasts the modal dialog.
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
    // The first search found a character, so the last one exists too. For "  a b " a is 2, the
    // last is 4, and the length 3 gives "a b".
    return text.substr(a, text.find_last_not_of(L" \t") - a + 1);
}

void EnableOk(HWND dialog)
{
    wchar_t text[kAnswerChars] = L"";
    GetDlgItemTextW(dialog, kAnswer, text, kAnswerChars);
    // An answer of blanks only counts as empty, because Ask would trim it to nothing.
    EnableWindow(GetDlgItem(dialog, IDOK), !Trim(text).empty());
}

int CALLBACK BrowseCallback(HWND window, UINT message, LPARAM, LPARAM data)
{
    // The folder can be preselected only once the browser's window exists, which this message
    // reports. TRUE says that data is a path and not an item list.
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
    // The callback gets a pointer to the local buffer, which stays valid because
    // SHBrowseForFolderW returns only after the browser is closed.
    info.lParam = reinterpret_cast<LPARAM>(current);
    PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
    // Each successful CoInitializeEx, S_FALSE included, needs its own CoUninitialize; after a
    // failed one there is nothing to undo.
    if (SUCCEEDED(com))
        CoUninitialize();
    if (!chosen)
        return;
    wchar_t path[MAX_PATH];
    // Setting the text makes the edit send EN_CHANGE, by which QuestionProc brings the OK button
    // up to date.
    if (SHGetPathFromIDListW(chosen, path))
        SetDlgItemTextW(dialog, kAnswer, path);
    // The item list belongs to the caller, so it is freed even when no path could be got from it.
    CoTaskMemFree(chosen);
}

// The system's text of an error code, without its line end.
std::wstring SystemText(DWORD code)
{
    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the function takes the address of this pointer and
    // allocates the text, which LocalFree must release. It stays null if the system has no text
    // for the code.
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                   reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring result = text ? text : L"";
    if (text)
        LocalFree(text);
    while (!result.empty() && (result.back() == L'\n' || result.back() == L'\r' || result.back() == L' '))
        result.pop_back();
    wchar_t hex[16];
    swprintf(hex, 16, L"0x%08lX", static_cast<unsigned long>(code));
    // The code always appears: alone when there is no text, otherwise in brackets after it, as in
    // "(0x00000005)" for code 5.
    return result.empty() ? std::wstring(hex) : result + L" (" + hex + L")";
}

// Whether the folder a device is to keep its backups in is there. A folder that does not exist
// is named and offered to be made; the answer No, or a folder that cannot be made, leaves the
// question open with what the user typed.
bool FolderReady(HWND owner, const std::wstring& folder)
{
    wchar_t title[256] = L"";
    GetWindowTextW(owner, title, 256);
    const DWORD attributes = GetFileAttributesW(folder.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        if (attributes & FILE_ATTRIBUTE_DIRECTORY)
            return true;
        MessageBoxW(owner, (L"\"" + folder + L"\" is a file, not a folder. Please choose a folder.").c_str(), title,
                    MB_OK | MB_ICONEXCLAMATION);
        return false;
    }
    const std::wstring question = L"The folder \"" + folder + L"\" does not exist.\n\nDo you want to create it?";
    if (MessageBoxW(owner, question.c_str(), title, MB_YESNO | MB_ICONQUESTION) != IDYES)
        return false;
    const int rc = SHCreateDirectoryExW(owner, folder.c_str(), nullptr);
    // An existing folder counts as success, since something else may have made it while the
    // question was open.
    if (rc == ERROR_SUCCESS || rc == ERROR_ALREADY_EXISTS)
        return true;
    MessageBoxW(owner, (L"The folder \"" + folder + L"\" could not be created: " + SystemText(static_cast<DWORD>(rc))).c_str(), title,
                MB_OK | MB_ICONEXCLAMATION);
    return false;
}

INT_PTR CALLBACK QuestionProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        Question* q = reinterpret_cast<Question*>(lParam);
        // Stored before any text is set, because setting the answer sends EN_CHANGE straight back
        // to this procedure, and the WM_COMMAND case needs the pointer.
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
            // The buffer is overwritten before the folder is checked. That does no harm if the
            // user then cancels, since Ask ignores the buffer when the answer is not OK.
            GetDlgItemTextW(dialog, kAnswer, q->answer, static_cast<int>(q->capacity));
            // The folder is checked in its trimmed form, the same one that Ask hands on. If it is
            // refused, the dialog stays open with the text selected, so that typing replaces it.
            if (q->isFolder && !FolderReady(dialog, Trim(q->answer))) {
                HWND edit = GetDlgItem(dialog, kAnswer);
                SetFocus(edit);
                SendMessageW(edit, EM_SETSEL, 0, -1);
                return TRUE;
            }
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
    // The Browse button is the fifth item; without it the answer field takes the full width, 246
    // instead of 186 units.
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
    // A dialog that could not be created returns 0 or -1, which therefore counts as cancelled.
    return r == IDOK;
}

// Puts one question through the installed prompt, or through the dialog if there is none. The
// answer goes in as the starting text and is replaced, trimmed, only on OK; a cancelled question
// leaves it as it was.
BOOL Ask(HWND owner, const wchar_t* title, const wchar_t* question, std::wstring& answer, BOOL isFolder)
{
    std::vector<wchar_t> buffer(kAnswerChars, L'\0');
    // copy writes no terminator. The buffer is zero-filled and at most 2047 characters are copied,
    // so the last place remains zero.
    answer.copy(buffer.data(), kAnswerChars - 1);
    const BOOL ok = g_prompt ? g_prompt(g_promptContext, owner, title, question, buffer.data(), kAnswerChars, isFolder)
                             : AskInDialog(owner, title, question, buffer.data(), kAnswerChars, isFolder);
    // A prompt function may have filled the whole buffer; this ends the text before Trim reads it.
    buffer.back() = L'\0';
    if (ok)
        answer = Trim(buffer.data());
    return ok;
}

// ---- Device data lines --------------------------------------------------------------------------------

std::wstring ValueOf(const std::wstring& text, const wchar_t* key)
{
    const size_t n = wcslen(key);
    for (const std::wstring& line : SplitTextLines(text))
        if (line.size() > n && line[n] == L'=' && _wcsnicmp(line.c_str(), key, n) == 0)
            return line.substr(n + 1);
    return std::wstring();
}

// The text with the key's line set to the value (the other lines kept as they are).
std::wstring WithValue(const std::wstring& text, const wchar_t* key, const std::wstring& value)
{
    // The new line goes first, and WithOptional relies on that. Setting Port to 22 in "Name=A",
    // "Port=21" gives "Port=22", "Name=A"; earlier lines of the same key and blank lines are
    // dropped.
    std::wstring out = std::wstring(key) + L"=" + value + L"\n";
    const size_t n = wcslen(key);
    for (const std::wstring& line : SplitTextLines(text))
        if (!line.empty() && !(line.size() > n && line[n] == L'=' && _wcsnicmp(line.c_str(), key, n) == 0))
            out += line + L"\n";
    return out;
}

// The wording for one device type. For a store the question is used only on the prompt route; the
// dialog has its own labels.
struct Kind
{
    const wchar_t* title;
    const wchar_t* question;
};

// ---- The store dialog ---------------------------------------------------------------------------------

const WORD kStoreName = 110, kStoreServer = 111, kStorePort = 112, kStoreUser = 113, kStorePassword = 114,
           kStoreFolder = 115, kStoreTls = 116, kStoreStatus = 117, kStoreTest = 118;

// What the user gives for a store, and the device it goes to.
struct StoreForm
{
    CControl* client = nullptr;
    Instance instance = {};
    JBR_DEVICE* device = nullptr;  // null for a new store
    int devtype = 0;
    std::wstring text;             // the device's data lines as they are
    std::wstring name, server, port, user, folder;
    std::wstring password;         // typed in clear; wiped once used ("" keeps the present one)
    bool tls = false;
    // Starts as cancelled, so a dialog that never opens reports that and not success.
    DWORD result = JBR_E_CANCELLED;

    bool Ftp() const { return devtype == JBR_DEVTYPE_FTP; }
    // Tells whether the device's lines already hold a password, which an empty password field then
    // leaves in place.
    bool KeepsPassword() const { return !ValueOf(text, L"Password").empty(); }
    void WipePassword()
    {
        // The characters are overwritten before clear, which by itself need only set the length to
        // zero. SecureZeroMemory is used because the compiler may not drop it as a useless write.
        if (!password.empty())
            SecureZeroMemory(&password[0], password.size() * sizeof(wchar_t));
        password.clear();
    }
};

// The text with the key's line set to the value, or without the line for an empty value.
std::wstring WithOptional(const std::wstring& text, const wchar_t* key, const std::wstring& value)
{
    const std::wstring with = WithValue(text, key, value);
    // For an empty value the line just added is cut off again. WithValue put it first and removed
    // the older ones, so cutting after the first line end leaves no line with this key.
    return value.empty() ? with.substr(with.find(L'\n') + 1) : with;
}

// The device-data lines of the form, the password in the support library's encoded form only.
DWORD StoreLines(StoreForm& form, std::wstring& text)
{
    // Starts from the device's present lines, so keys the form does not know, and a Password line
    // when none was typed, are carried over.
    text = WithValue(form.text, L"Name", form.name);
    text = WithOptional(text, L"Server", form.server);
    text = WithOptional(text, L"Port", form.port);
    text = WithOptional(text, L"User", form.user);
    text = WithOptional(text, L"RemoteFolder", form.folder);
    // An FTP store gets no TLS line from here; the others get an explicit 1 or 0, so switching it
    // off is recorded too.
    if (!form.Ftp())
        text = WithValue(text, L"TLS", form.tls ? L"1" : L"0");
    if (!form.password.empty()) {
        // The length -1 makes the count include the terminator: "abc" needs 4 bytes. The first
        // call only measures and the second converts.
        const int n = WideCharToMultiByte(CP_UTF8, 0, form.password.c_str(), -1, NULL, 0, NULL, NULL);
        std::vector<char> plain(static_cast<size_t>(n > 0 ? n : 1), '\0');
        WideCharToMultiByte(CP_UTF8, 0, form.password.c_str(), -1, plain.data(), n, NULL, NULL);
        std::vector<char> encoded(8192, '\0');
        const DWORD rc = SvcEncodeSecret(plain.data(), static_cast<DWORD>(encoded.size()), encoded.data());
        // Wiped before the result is looked at, so the clear text does not outlast a failed
        // encoding either.
        SecureZeroMemory(plain.data(), plain.size());
        if (rc != ERROR_SUCCESS)
            return JBR_E_INVALID_ARGUMENT;
        text = WithValue(text, L"Password", std::wstring(encoded.data(), encoded.data() + strlen(encoded.data())));
    }
    return ERROR_SUCCESS;
}

std::wstring CodeText(DWORD rc)
{
    switch (rc) {
    case JBR_E_LOGON_FAILED:
        return L"The server refused the user name or the password.";
    case JBR_E_NO_CONNECTION:
        return L"The server cannot be reached: check its name and port.";
    case JBR_E_CERTIFICATE:
        return L"The server's certificate is not trusted or names another server.";
    case JBR_E_REMOTE_REFUSED:
        return L"The server refused to make or write the store's folder.";
    case JBR_E_EXISTS:
        return L"A device of this name is there already.";
    case JBR_E_INVALID_ARGUMENT:
        return L"The settings are not valid: check the name, the port and the folder.";
    case JBR_E_NOT_SUPPORTED:
        return L"This kind of store does not take these settings.";
    case JBR_E_DEVICE_LIMIT:
        return L"No more devices can be added.";
    }
    wchar_t text[96];
    // Codes without words of their own, JBR_E_TEXT_TOO_LONG among them, are shown as a number.
    swprintf(text, 96, L"The engine refused the store (code 0x%08lX).", static_cast<unsigned long>(rc));
    return text;
}

// Tries the store's server with the form's lines; the outcome in words comes back in why.
DWORD TestStore(StoreForm& form, std::wstring& why)
{
    std::wstring text;
    DWORD rc = StoreLines(form, text);
    JBR_DEVICE_DATA data;
    if (rc == ERROR_SUCCESS && !JbrSetDeviceDataText(&data, text.c_str()))
        rc = JBR_E_TEXT_TOO_LONG;
    if (rc != ERROR_SUCCESS) {
        why = CodeText(rc);
        return rc;
    }
    // A new store has no id yet, so the engine gets an all-zero one; for an existing store it gets
    // the device's own.
    SdsId id = {};
    if (form.device)
        id = form.device->deviceId;
    Instance instance = form.instance;
    long passed = 0;
    std::vector<wchar_t> detail(1024, L'\0');
    rc = g_host->zelqTestDevice(form.client, instance, &id, form.Ftp() ? FTP : RLX, &data, &passed, detail.data());
    // The data holds the Password line, so it is cleared as soon as the call is back, whatever the
    // outcome.
    SecureZeroMemory(&data, sizeof(data));
    detail.back() = L'\0';
    why = detail[0] ? std::wstring(detail.data()) : CodeText(rc);
    // The call can succeed while the test itself did not pass. That is turned into an error code,
    // so callers need to look only at the return value.
    if (rc == ERROR_SUCCESS && !passed)
        rc = JBR_E_NO_CONNECTION;
    // The general meaning of the code comes first, and the detail moves to a second line.
    if (rc != ERROR_SUCCESS)
        why = CodeText(rc) + L"\n" + why;
    return rc;
}

// Saves the store (the engine tries its server once more and saves nothing when it fails).
DWORD SaveStore(StoreForm& form)
{
    std::wstring text;
    // The lines are built again from the form, so the typed password must still be there: callers
    // wipe it after this call, not between the test and the save.
    DWORD rc = StoreLines(form, text);
    if (rc != ERROR_SUCCESS)
        return rc;
    JBR_DEVICE_DATA data;
    if (!JbrSetDeviceDataText(&data, text.c_str()))
        return JBR_E_TEXT_TOO_LONG;
    // A null device means a new store, added by its type; otherwise the data of the existing
    // device id is replaced.
    if (!form.device)
        rc = g_host->JbrSdsAddDevice(form.client, form.instance, static_cast<unsigned long>(form.devtype), &data);
    else {
        SdsId id = form.device->deviceId;
        rc = g_host->JbrSdsPutDeviceData(form.client, form.instance, &id, &data);
    }
    SecureZeroMemory(&data, sizeof(data));
    return rc;
}

std::wstring ItemText(HWND dialog, WORD id)
{
    // The length leaves out the terminator, hence the extra place in the buffer. It may also
    // exceed the real length, so the string is cut to what was actually copied.
    const int n = GetWindowTextLengthW(GetDlgItem(dialog, id));
    std::wstring text(static_cast<size_t>(n > 0 ? n : 0) + 1, L'\0');
    GetDlgItemTextW(dialog, id, &text[0], n + 1);
    text.resize(wcslen(text.c_str()));
    return text;
}

void ReadStoreForm(HWND dialog, StoreForm& form)
{
    form.name = Trim(ItemText(dialog, kStoreName));
    form.server = Trim(ItemText(dialog, kStoreServer));
    form.port = Trim(ItemText(dialog, kStorePort));
    form.user = Trim(ItemText(dialog, kStoreUser));
    form.folder = Trim(ItemText(dialog, kStoreFolder));
    form.tls = IsDlgButtonChecked(dialog, kStoreTls) == BST_CHECKED;
    // The old password is wiped before the new one is assigned, as the assignment could leave its
    // characters in memory. The new one is not trimmed, because a blank may be part of it.
    form.WipePassword();
    form.password = ItemText(dialog, kStorePassword);
}

void EnableStoreButtons(HWND dialog)
{
    // A store needs a name and a server here, and blanks do not count. The other fields may stay
    // empty.
    const bool ready = !Trim(ItemText(dialog, kStoreName)).empty() && !Trim(ItemText(dialog, kStoreServer)).empty();
    EnableWindow(GetDlgItem(dialog, IDOK), ready);
    EnableWindow(GetDlgItem(dialog, kStoreTest), ready);
}

// Tries the server and says how it went; true when it logged in.
bool TestInDialog(HWND dialog, StoreForm& form)
{
    SetDlgItemTextW(dialog, kStoreStatus, L"Trying the server...");
    // Paints the status at once: the test runs on this thread, so no paint message would be
    // handled until it is over.
    UpdateWindow(GetDlgItem(dialog, kStoreStatus));
    HCURSOR previous = SetCursor(LoadCursorW(NULL, IDC_WAIT));
    ReadStoreForm(dialog, form);
    std::wstring why;
    const DWORD rc = TestStore(form, why);
    SetCursor(previous);
    SetDlgItemTextW(dialog, kStoreStatus,
                    rc == ERROR_SUCCESS ? L"The server logged the user in and the store's folder is ready." : why.c_str());
    return rc == ERROR_SUCCESS;
}

INT_PTR CALLBACK StoreProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_INITDIALOG: {
        StoreForm* form = reinterpret_cast<StoreForm*>(lParam);
        // Must come before the fields are filled, since setting the name and the server sends
        // EN_CHANGE to this procedure at once.
        SetWindowLongPtrW(dialog, DWLP_USER, lParam);
        // These limits hold back typing only; a longer value from the device's lines is still
        // shown whole. Five characters are enough for the highest port, 65535.
        SendDlgItemMessageW(dialog, kStoreName, EM_LIMITTEXT, 99, 0);
        SendDlgItemMessageW(dialog, kStoreServer, EM_LIMITTEXT, 255, 0);
        SendDlgItemMessageW(dialog, kStorePort, EM_LIMITTEXT, 5, 0);
        SendDlgItemMessageW(dialog, kStoreUser, EM_LIMITTEXT, 255, 0);
        SendDlgItemMessageW(dialog, kStorePassword, EM_LIMITTEXT, 255, 0);
        SendDlgItemMessageW(dialog, kStoreFolder, EM_LIMITTEXT, 1024, 0);
        SetDlgItemTextW(dialog, kStoreName, form->name.c_str());
        SetDlgItemTextW(dialog, kStoreServer, form->server.c_str());
        SetDlgItemTextW(dialog, kStorePort, form->port.c_str());
        SetDlgItemTextW(dialog, kStoreUser, form->user.c_str());
        SetDlgItemTextW(dialog, kStoreFolder, form->folder.c_str());
        CheckDlgButton(dialog, kStoreTls, form->tls ? BST_CHECKED : BST_UNCHECKED);
        // The box is only hidden, so it can still be read, but StoreLines ignores it for FTP.
        if (form->Ftp())
            ShowWindow(GetDlgItem(dialog, kStoreTls), SW_HIDE);
        // The password field is left empty and this line says what that means, so a stored
        // password is never put on screen.
        SetDlgItemTextW(dialog, kStoreStatus,
                        form->KeepsPassword() ? L"Leave the password empty to keep the present one."
                                              : L"The connection is tried before the store is saved.");
        EnableStoreButtons(dialog);
        return TRUE;
    }
    case WM_COMMAND: {
        StoreForm* form = reinterpret_cast<StoreForm*>(GetWindowLongPtrW(dialog, DWLP_USER));
        if (!form)
            break;
        switch (LOWORD(wParam)) {
        case IDOK:
            // The test reads the fields into the form, and SaveStore then uses that same form with
            // its password. The copy in the form is wiped on each way out, while the edit keeps
            // the typed text for another try.
            if (!TestInDialog(dialog, *form)) {
                form->WipePassword();
                return TRUE;  // nothing is saved; the dialog says why
            }
            form->result = SaveStore(*form);
            form->WipePassword();
            // The dialog stays open for a correction. The error in form->result lasts until the
            // next save or until Cancel replaces it.
            if (form->result != ERROR_SUCCESS) {
                SetDlgItemTextW(dialog, kStoreStatus, (L"The store was not saved. " + CodeText(form->result)).c_str());
                return TRUE;
            }
            EndDialog(dialog, IDOK);
            return TRUE;
        case IDCANCEL:
            form->result = JBR_E_CANCELLED;
            EndDialog(dialog, IDCANCEL);
            return TRUE;
        case kStoreTest:
            TestInDialog(dialog, *form);
            form->WipePassword();
            return TRUE;
        case kStoreName:
        case kStoreServer:
            if (HIWORD(wParam) == EN_CHANGE)
                EnableStoreButtons(dialog);
            return TRUE;
        }
        break;
    }
    }
    return FALSE;
}

DWORD StoreInDialog(HWND owner, const wchar_t* title, StoreForm& form)
{
    const short label = 62, field = 76, right = 263;
    CTemplate t;
    // 18 is the number of Item calls below and must change with them.
    t.Header(title, 18, 270, 168);
    // The order of the items is the tab order, and a label's access key moves to the next control
    // that takes the focus, so each label must stand directly before its field. 0xFFFF is the id
    // of items the code never addresses.
    t.Item(SS_LEFT, 7, 9, label, 8, 0xFFFF, 0x0082, L"Store &name:");
    t.Item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, field, 7, right - field, 14, kStoreName, 0x0081, L"");
    t.Item(SS_LEFT, 7, 27, label, 8, 0xFFFF, 0x0082, L"&Server:");
    t.Item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, field, 25, 120, 14, kStoreServer, 0x0081, L"");
    t.Item(SS_RIGHT, 200, 27, 22, 8, 0xFFFF, 0x0082, L"&Port:");
    t.Item(ES_AUTOHSCROLL | ES_NUMBER | WS_BORDER | WS_TABSTOP, 226, 25, right - 226, 14, kStorePort, 0x0081, L"");
    t.Item(SS_LEFT, 7, 45, label, 8, 0xFFFF, 0x0082, L"&User name:");
    t.Item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, field, 43, right - field, 14, kStoreUser, 0x0081, L"");
    t.Item(SS_LEFT, 7, 63, label, 8, 0xFFFF, 0x0082, L"Pass&word:");
    t.Item(ES_AUTOHSCROLL | ES_PASSWORD | WS_BORDER | WS_TABSTOP, field, 61, right - field, 14, kStorePassword, 0x0081, L"");
    t.Item(SS_LEFT, 7, 81, label, 8, 0xFFFF, 0x0082, L"Remote &folder:");
    t.Item(ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, field, 79, right - field, 14, kStoreFolder, 0x0081, L"");
    t.Item(BS_AUTOCHECKBOX | WS_TABSTOP, field, 98, right - field, 10, kStoreTls, 0x0080,
           L"Use a &secure connection (TLS)");
    // SS_NOPREFIX shows an "&" in a server's message as it is instead of underlining the next
    // letter.
    t.Item(SS_LEFT | SS_NOPREFIX, 7, 114, right - 7, 26, kStoreStatus, 0x0082, L"");
    t.Item(BS_PUSHBUTTON | WS_TABSTOP, 7, 147, 72, 14, kStoreTest, 0x0080, L"&Test connection");
    // OK and the test wait for a name and a server (enabled by the dialog once its fields are in).
    t.Item(BS_DEFPUSHBUTTON | WS_TABSTOP | WS_DISABLED, 157, 147, 50, 14, IDOK, 0x0080, L"OK");
    t.Item(BS_PUSHBUTTON | WS_TABSTOP, 213, 147, 50, 14, IDCANCEL, 0x0080, L"Cancel");
    t.Item(SS_ETCHEDHORZ, 7, 141, right - 7, 1, 0xFFFF, 0x0082, L"");
    // The return value is not needed, because StoreProc leaves the outcome in form.result.
    DialogBoxIndirectParamW(g_module, t.Get(), owner, StoreProc, reinterpret_cast<LPARAM>(&form));
    form.WipePassword();
    return form.result;
}

// The same questions through the installed answerer, one at a time (unattended set-up).
DWORD StoreByPrompt(HWND owner, const Kind& kind, StoreForm& form)
{
    // The switch is asked for as text, so the present setting can be offered as the starting
    // answer like the other fields.
    std::wstring tls = form.tls ? L"yes" : L"no";
    struct Field
    {
        const wchar_t* question;
        std::wstring* answer;
    } fields[] = {{kind.question, &form.name},
                  {L"The server's name or address:", &form.server},
                  {L"The server's port (empty: the usual one):", &form.port},
                  {L"The user name on the server:", &form.user},
                  {L"The password on the server (empty: keep the present one):", &form.password},
                  {L"The folder on the server for this store (empty: the account's own):", &form.folder},
                  {L"Use a secure connection (TLS)? Yes or no:", &tls}};
    // The TLS question stands last so that FTP can leave it out by count; a new field for all
    // types belongs before it.
    const size_t count = form.Ftp() ? 6 : 7;
    // The answers point into the form, so Ask writes them there directly. The first cancelled
    // question ends the set-up with nothing saved.
    for (size_t i = 0; i < count; ++i)
        if (!Ask(owner, kind.title, fields[i].question, *fields[i].answer, FALSE)) {
            form.WipePassword();
            return JBR_E_CANCELLED;
        }
    // "yes" in any case or "1" switches TLS on; anything else, "y" included, switches it off.
    form.tls = _wcsicmp(tls.c_str(), L"yes") == 0 || tls == L"1";
    // No disabled OK button stands guard on this route, so an empty name has to be refused here.
    if (form.name.empty()) {
        form.WipePassword();
        return JBR_E_INVALID_ARGUMENT;
    }
    // Without a server there is nothing to try, and the lines go straight to SaveStore.
    if (!form.server.empty()) {
        std::wstring why;
        const DWORD rc = TestStore(form, why);
        if (rc != ERROR_SUCCESS) {
            form.WipePassword();
            return rc;
        }
    }
    const DWORD rc = SaveStore(form);
    form.WipePassword();
    return rc;
}

DWORD Configure(CControl* client, HWND owner, Instance instance, JBR_DEVICE* device, BOOL isNew, bool folders)
{
    if (!g_host)
        return JBR_E_NOT_INITIALIZED;
    if (!client)
        return JBR_E_INVALID_ARGUMENT;
    // The top byte of the handle tells what it stands for. For a new device the lower 24 bits are
    // the device type, so a lower part of 5 means type 5.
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
        // The present lines are read first, because saving replaces the whole data and lines not
        // asked for must be carried over.
        const DWORD rc = g_host->JbrSdsGetDeviceData(client, instance, &id, &data);
        if (rc != ERROR_SUCCESS)
            return rc;
        const wchar_t* t = JbrGetDeviceDataText(&data);
        text = t ? t : L"";
    }
    const bool folderType = devtype == JBR_DEVTYPE_FOLDER || devtype == JBR_DEVTYPE_NETWORK;
    const bool storeType = devtype == JBR_DEVTYPE_ONLINE || devtype == JBR_DEVTYPE_FTP || devtype == JBR_DEVTYPE_WEB;
    // Each exported function takes only its own group of types, so a store cannot be set up
    // through the folder function or the other way round.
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
    // Only the web type can arrive here: the check above let through just five types, and the
    // other four have their own cases.
    default:
        kind = {L"Web storage", L"The name of the web store:"};
        break;
    }
    if (!folders) {
        StoreForm form;
        form.client = client;
        form.instance = instance;
        // Null is the sign of a new store for TestStore and SaveStore, even if the caller passed a
        // device along.
        form.device = isNew ? nullptr : device;
        form.devtype = devtype;
        form.text = text;
        form.name = ValueOf(text, L"Name");
        form.server = ValueOf(text, L"Server");
        form.port = ValueOf(text, L"Port");
        form.user = ValueOf(text, L"User");
        form.folder = ValueOf(text, L"RemoteFolder");
        const std::wstring tls = ValueOf(text, L"TLS");
        // A new store starts with TLS on, except for FTP. An existing one has it on only if its
        // line says 1 or yes, so a missing line means off.
        form.tls = isNew ? devtype != JBR_DEVTYPE_FTP : (tls == L"1" || _wcsicmp(tls.c_str(), L"yes") == 0);
        return g_prompt ? StoreByPrompt(owner, kind, form) : StoreInDialog(owner, kind.title, form);
    }
    const wchar_t* key = L"Folder";
    std::wstring answer = ValueOf(text, key);
    if (!Ask(owner, kind.title, kind.question, answer, TRUE))
        return JBR_E_CANCELLED;
    // The dialog does not accept an empty folder, but a prompt function can return one.
    if (answer.empty())
        return JBR_E_INVALID_ARGUMENT;
    // Only the Folder line changes; a device's other lines go back to the engine as they came.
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
    // A table smaller than this structure is refused, since calls through its last members would
    // read past its end. Only the pointer is kept, so the table must outlive its use; null unbinds
    // it.
    g_host = host && host->size >= sizeof(VyxDevCfgHost) ? host : nullptr;
}

__declspec(dllexport) void VyxDevCfgSetPrompt(VyxDevCfgPromptFn prompt, void* context)
{
    // A null prompt brings the dialogs back. The context is handed unchanged to the prompt with
    // each question.
    g_prompt = prompt;
    g_promptContext = context;
}

// Takes the folder and network types only. mode has no effect.
__declspec(dllexport) DWORD ConfigureFolderDevice(CControl* client, HWND owner, Instance instance, JBR_DEVICE* device,
                                                  int mode, BOOL isNew)
{
    (void)mode;
    return Configure(client, owner, instance, device, isNew, true);
}

// Takes the online, FTP and web types only, and ignores mode in the same way.
__declspec(dllexport) DWORD ConfigureStoreDevice(CControl* client, HWND owner, Instance instance, JBR_DEVICE* device,
                                                 int mode, BOOL isNew)
{
    (void)mode;
    return Configure(client, owner, instance, device, isNew, false);
}

BOOL WINAPI DllMain(HINSTANCE module, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        // The dialogs are created with this handle, so it is kept from the first call. Thread
        // notifications are switched off because nothing here acts on them.
        g_module = module;
        DisableThreadLibraryCalls(module);
    }
    return TRUE;
}

} // extern "C"
