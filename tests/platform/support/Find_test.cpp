// File searches in numbered folders and the plug-in list clean-up.
#include "SupportTestEnv.h"

namespace {

class SvcFindTest : public suptest::DataRoot
{
protected:
    // Runs a whole search: allocate, read until a nonzero result, release. rc receives the result
    // of the allocation, not of the last read. If the allocation fails, the list is empty and
    // there is nothing to release.
    std::vector<std::string> FindAll(DWORD folder, const char* pattern, DWORD* rc = NULL)
    {
        std::vector<std::string> names;
        HSVCFIND find = NULL;
        const DWORD r = SvcAllocateFind(folder, pattern, &find);
        if (rc)
            *rc = r;
        if (r != 0)
            return names;
        char name[MAX_PATH];
        DWORD next;
        while ((next = SvcFindRead(find, name)) == 0)
            names.push_back(name);
        // Any error ends the loop, so this tells the regular end of the list from a read that
        // failed halfway.
        EXPECT_EQ(static_cast<DWORD>(ERROR_NO_MORE_FILES), next);
        EXPECT_EQ(0u, SvcReleaseFind(find));
        return names;
    }
};

TEST_F(SvcFindTest, FilesMatchingAPatternInNameOrder)
{
    CreateDirectoryW((Root() + L"\\Filters").c_str(), NULL);
    // A folder whose name matches the pattern, to show that the search looks at more than names.
    CreateDirectoryW((Root() + L"\\Filters\\sub.flt").c_str(), NULL);
    for (const wchar_t* name : {L"office.flt", L"Audio.flt", L"b\x00FC" L"ro.flt", L"notes.txt", L"video.flt.~vyxtmp"})
        m_dir.WriteFile(std::wstring(L"Filters\\") + name, "[predefinedFilter]\r\n");
    // office.flt was written first but comes last. The names return as UTF-8, where U+00FC is the
    // two bytes C3 BC.
    EXPECT_EQ((std::vector<std::string>{"Audio.flt", "b\xC3\xBCro.flt", "office.flt"}), FindAll(7, "*.flt"))
        << "folders and half-written profiles are not listed";
    EXPECT_EQ((std::vector<std::string>{"notes.txt"}), FindAll(7, "n?tes.*"));
    // Starts at 1 so that the 0 below must have come from the search.
    DWORD rc = 1;
    EXPECT_TRUE(FindAll(7, "*.none", &rc).empty());
    EXPECT_EQ(0u, rc) << "no match is an empty search";
}

TEST_F(SvcFindTest, BadSearchesAreRefused)
{
    DWORD rc = 0;
    FindAll(7, "*.flt", &rc);
    EXPECT_EQ(static_cast<DWORD>(ERROR_PATH_NOT_FOUND), rc) << "the folder does not exist yet";
    HSVCFIND find = NULL;
    // A pattern with a parent folder or a drive would lead out of the numbered folder, so it is
    // refused as a bad name; an unknown folder number is a bad parameter instead.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME), SvcAllocateFind(7, "..\\*.ini", &find));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_NAME), SvcAllocateFind(7, "C:*", &find));
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_PARAMETER), SvcAllocateFind(77, "*", &find));
    char name[MAX_PATH];
    // The address of an ordinary buffer stands in for a handle that no allocation returned.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INVALID_HANDLE), SvcFindRead(reinterpret_cast<HSVCFIND>(name), name));
}

TEST_F(SvcFindTest, ANameThatDoesNotFitIsDeliveredAgain)
{
    CreateDirectoryW((Root() + L"\\Filters").c_str(), NULL);
    m_dir.WriteFile(L"Filters\\a-long-filter-name.flt", "");
    HSVCFIND find = NULL;
    ASSERT_EQ(0u, SvcAllocateFind(7, "*.flt", &find));
    char small[8];
    // The name needs 22 characters and a terminator, far more than 8 bytes. The failed read must
    // not move the search on, or the caller could not retry with a larger buffer and would lose
    // the name.
    EXPECT_EQ(static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER), SvcFindRead(find, small));
    char name[MAX_PATH];
    EXPECT_EQ(0u, SvcFindRead(find, name));
    EXPECT_STREQ("a-long-filter-name.flt", name);
    SvcReleaseFind(find);
}

TEST_F(SvcFindTest, CleaningPluginListsDeletesOnlyThem)
{
    // The Plugins folder does not exist at this point, and that still counts as success.
    EXPECT_EQ(0u, SvcCleanPluginLists()) << "nothing to clean";
    CreateDirectoryW((Root() + L"\\Plugins").c_str(), NULL);
    const std::wstring a = m_dir.WriteFile(L"Plugins\\sql.lst", "x");
    const std::wstring b = m_dir.WriteFile(L"Plugins\\exchange.lst", "x");
    const std::wstring keep = m_dir.WriteFile(L"Plugins\\plugin.dll", "x");
    EXPECT_EQ(0u, SvcCleanPluginLists());
    EXPECT_FALSE(suptest::Exists(a));
    EXPECT_FALSE(suptest::Exists(b));
    EXPECT_TRUE(suptest::Exists(keep));

    const std::wstring locked = m_dir.WriteFile(L"Plugins\\busy.lst", "x");
    // Share mode 0 keeps everyone else from opening the file, even for deletion, until the handle
    // is closed.
    HANDLE h = CreateFileW(locked.c_str(), GENERIC_READ, 0, NULL, OPEN_EXISTING, 0, NULL);
    ASSERT_NE(INVALID_HANDLE_VALUE, h);
    EXPECT_NE(0u, SvcCleanPluginLists()) << "a list that cannot be deleted is reported";
    CloseHandle(h);
}

} // namespace
