// The relay request's readers on request files written here: the question as the tray reads it
// and the answer as the engine reads it, the wrong forms refused with their reason and the file
// left as it was.
#include "SupportTestEnv.h"
#include "VyxRelayFile.h"

namespace {

// Writes small request files with the library's own profile calls and runs the two relay readers
// over them, one file per table row. Each test gets its own folder from the data root; a row's
// keys go through Write, the reader is called on the result, and the result code, parsed fields,
// reason text and file bytes are compared. A reason must be present exactly when the expected code
// is not zero.
class RelayFileTest : public suptest::DataRoot
{
protected:
    std::wstring Request() const { return Root() + L"\\TRelay.tmp"; }
    // Writes the request afresh: each key as "section.key" with its value; an encoded value when
    // the key's name begins with "*".
    void Write(std::vector<std::pair<std::string, std::string>> keys)
    {
        // Without this delete, keys of the preceding row could stay in the file, and a row about a
        // missing key would no longer test that.
        DeleteFileW(Request().c_str());
        HSVCPROFILE p = NULL;
        // A failed ASSERT returns from Write alone; the calling test goes on and then reports on a
        // request that was not written.
        ASSERT_EQ(0u, SvcAllocateProfileEx(SVC_PROFILE_KIND_SCRIPT, suptest::U8(Request()).c_str(), SVC_PROFILE_WRITE, &p));
        for (const auto& k : keys) {
            // "*JBRCtrl.Pswd" is marked encoded and loses its star, then splits at the first dot
            // into section "JBRCtrl" and key "Pswd". Each name in the tables needs a dot: without
            // one, section and key would both be the whole name.
            const bool encoded = k.first[0] == '*';
            const std::string name = k.first.substr(encoded ? 1 : 0);
            const std::string section = name.substr(0, name.find('.')), key = name.substr(name.find('.') + 1);
            EXPECT_EQ(0u, encoded ? SvcPutProfileEncodedString(p, section.c_str(), key.c_str(), k.second.c_str())
                                  : SvcPutProfileString(p, section.c_str(), key.c_str(), k.second.c_str()));
        }
        SvcReleaseProfile(p);
    }
};

TEST_F(RelayFileTest, TheQuestionIsReadOrRefusedWithItsReason)
{
    // Exactly kRelayValueBytes characters, which the rows below expect to be refused, so an
    // accepted value has to be shorter than that constant.
    const std::string overlong(kRelayValueBytes, 'x');
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> keys;
        DWORD rc;
        SvcRelayQuestion::Kind kind;
        // Empty for each kNone row, even where the file names a user: the account is handed out
        // only together with a question.
        const wchar_t* text;  // the user or the type
    };
    const Case cases[] = {
        {"a password question", {{"RCTray.User", "OFFICE\\bob"}, {"RCTray.Job", "pswd"}}, 0, SvcRelayQuestion::kPassword, L"OFFICE\\bob"},
        {"a secret-key question", {{"RCTray.Type", "QT_QUERY_SECRET_KEY"}, {"RCTray.Job", "skey"}}, 0, SvcRelayQuestion::kSecretKey,
         L"QT_QUERY_SECRET_KEY"},
        {"no job yet", {{"RCTray.User", "bob"}}, 0, SvcRelayQuestion::kNone, L""},
        {"a job of another kind", {{"RCTray.User", "bob"}, {"RCTray.Job", "wait"}}, 0, SvcRelayQuestion::kNone, L""},
        {"a password question without its account", {{"RCTray.Job", "pswd"}}, ERROR_INVALID_DATA, SvcRelayQuestion::kNone, L""},
        {"an account longer than a relay value", {{"RCTray.User", overlong}, {"RCTray.Job", "pswd"}}, ERROR_INVALID_DATA,
         SvcRelayQuestion::kNone, L""},
        {"a job longer than a relay value", {{"RCTray.Job", overlong}}, ERROR_INVALID_DATA, SvcRelayQuestion::kNone, L""},
    };
    for (const Case& c : cases) {
        Write(c.keys);
        // Taken after Write and before the reader, so the comparison at the end of the loop sees
        // only what the reader did to the file.
        const std::string before = suptest::ReadBytes(Request());
        SvcRelayQuestion q;
        std::wstring why;
        EXPECT_EQ(c.rc, SvcReadRelayQuestion(Request().c_str(), q, why)) << c.what;
        EXPECT_EQ(c.kind, q.kind) << c.what;
        EXPECT_EQ(std::wstring(c.text), q.kind == SvcRelayQuestion::kSecretKey ? q.type : q.user) << c.what;
        // Works both ways: a refusal without a reason fails, and so does a reason given with a
        // successful read.
        EXPECT_EQ(c.rc != 0, !why.empty()) << c.what << ": " << suptest::U8(why);
        EXPECT_EQ(before, suptest::ReadBytes(Request())) << c.what << ": the file stays as it was";
    }
    DeleteFileW(Request().c_str());
    SvcRelayQuestion q;
    std::wstring why;
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), SvcReadRelayQuestion(Request().c_str(), q, why));
    EXPECT_FALSE(suptest::Exists(Request())) << "no file is made";
}

TEST_F(RelayFileTest, TheAnswerIsReadOrRefusedWithItsReason)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> keys;
        DWORD rc;
        bool answered;
    };
    // "no" and a missing response both count as success without an answer. Only a "yes" that lacks
    // a properly encoded password, or an unknown response, is an error.
    const Case cases[] = {
        {"an answer", {{"JBRCtrl.User", "OFFICE\\alice"}, {"*JBRCtrl.Pswd", "S3cret"}, {"JBRCtrl.Response", "yes"}}, 0, true},
        {"a refusal", {{"JBRCtrl.Response", "no"}}, 0, false},
        {"no answer at all", {{"RCTray.Job", "pswd"}}, 0, false},
        {"an answer without a password", {{"JBRCtrl.User", "alice"}, {"JBRCtrl.Response", "yes"}}, ERROR_INVALID_DATA, false},
        {"a password in plain text", {{"JBRCtrl.Pswd", "S3cret"}, {"JBRCtrl.Response", "yes"}}, ERROR_INVALID_DATA, false},
        {"a response neither yes nor no", {{"*JBRCtrl.Pswd", "S3cret"}, {"JBRCtrl.Response", "perhaps"}}, ERROR_INVALID_DATA, false},
    };
    for (const Case& c : cases) {
        Write(c.keys);
        const std::string before = suptest::ReadBytes(Request());
        SvcRelayAnswer a;
        std::wstring why;
        EXPECT_EQ(c.rc, SvcReadRelayAnswer(Request().c_str(), a, why)) << c.what;
        EXPECT_EQ(c.answered, a.answered) << c.what;
        // Refused rows must come back with empty fields, even where the file held a user or a
        // password; nothing half read may reach the caller.
        EXPECT_EQ(c.answered ? L"S3cret" : L"", a.password) << c.what;
        EXPECT_EQ(c.answered ? L"OFFICE\\alice" : L"", a.user) << c.what;
        EXPECT_EQ(c.rc != 0, !why.empty()) << c.what << ": " << suptest::U8(why);
        EXPECT_EQ(before, suptest::ReadBytes(Request())) << c.what << ": the file stays as it was";
    }
}

} // namespace
