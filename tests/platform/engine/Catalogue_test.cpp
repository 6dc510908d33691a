// A device catalogue's layout over the engine's versions: a catalogue written by an earlier engine
// opens, keeps its rows and takes the layout a new catalogue has.
#include "Catalogue.h"
#include "TestTempDir.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace {

// A catalogue as the engine's first layout wrote it (frozen: catalogues of that version exist on
// users' machines), with one medium and one session.
const char kFirstLayout[] =
    "CREATE TABLE media("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL, ext TEXT NOT NULL, unit TEXT NOT NULL,"
    " file TEXT NOT NULL, fkey TEXT NOT NULL UNIQUE, volid INTEGER NOT NULL, created INTEGER NOT NULL,"
    " format INTEGER NOT NULL DEFAULT 0, writes INTEGER NOT NULL DEFAULT 0, sequence INTEGER NOT NULL DEFAULT 1,"
    " full INTEGER NOT NULL DEFAULT 0);"
    "CREATE TABLE sessions("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, media INTEGER NOT NULL REFERENCES media(id),"
    " setid INTEGER NOT NULL, created INTEGER NOT NULL, name TEXT NOT NULL, type TEXT NOT NULL,"
    " number INTEGER NOT NULL, state INTEGER NOT NULL, encrypted INTEGER NOT NULL DEFAULT 0,"
    " rekovo INTEGER NOT NULL DEFAULT 0, rotation INTEGER NOT NULL DEFAULT 0, activity INTEGER NOT NULL DEFAULT 0,"
    " files INTEGER NOT NULL DEFAULT 0, bytes INTEGER NOT NULL DEFAULT 0);"
    "CREATE INDEX sessions_media ON sessions(media, setid);"
    "CREATE TABLE nodes("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, parent INTEGER NOT NULL, name TEXT NOT NULL, key TEXT NOT NULL,"
    " made INTEGER NOT NULL DEFAULT 0, UNIQUE(parent, key));"
    "CREATE TABLE versions("
    " node INTEGER NOT NULL, session INTEGER NOT NULL, btime INTEGER NOT NULL, attrib INTEGER NOT NULL,"
    " mtime INTEGER NOT NULL, size INTEGER NOT NULL, position INTEGER NOT NULL, implicit INTEGER NOT NULL,"
    " PRIMARY KEY(node, session)) WITHOUT ROWID;"
    "CREATE INDEX versions_session ON versions(session, node);"
    "CREATE TABLE session_keys("
    " session INTEGER PRIMARY KEY REFERENCES sessions(id) ON DELETE CASCADE, method INTEGER NOT NULL,"
    " rounds INTEGER NOT NULL, salt BLOB NOT NULL, keycheck BLOB NOT NULL);"
    "CREATE TABLE media_tails(media INTEGER PRIMARY KEY, tail INTEGER NOT NULL);"
    "CREATE TABLE media_replacements(staging INTEGER PRIMARY KEY, target INTEGER NOT NULL,"
    " staging_file TEXT NOT NULL, target_file TEXT NOT NULL, state INTEGER NOT NULL);"
    "INSERT INTO media(name, ext, unit, file, fkey, volid, created) VALUES('Weekly', 'qzd', '', 'C:\\m\\Weekly.qzd',"
    " 'c:\\m\\weekly.qzd', 7, 1700000000);"
    "INSERT INTO sessions(media, setid, created, name, type, number, state, files, bytes)"
    " VALUES(1, 1700000100, 1700000100, 'Monday', 'F', 1, 1, 3, 300);"
    "PRAGMA user_version=1;";

// One string for each schema object. Because it is a set, two layouts are equal whatever order
// their objects were created in, while a difference in a name or in the SQL text still tells them
// apart.
typedef std::set<std::string> Layout;

Layout LayoutOf(vyxeng::CSqlDb& db)
{
    Layout layout;
    // An index that SQLite makes itself for a UNIQUE constraint, such as sqlite_autoindex_media_1
    // for media.fkey, has a NULL sql column. NULL joined with || makes the whole value NULL, so
    // without coalesce such an index would lose its type and name in the comparison.
    vyxeng::CSqlStmt q(db, "SELECT type || ' ' || name || ' ' || coalesce(sql, '') FROM sqlite_schema");
    while (q.Step())
        layout.insert(vyxtest::U8(q.Text(0)));
    return layout;
}

long long UserVersion(vyxeng::CSqlDb& db)
{
    vyxeng::CSqlStmt q(db, "PRAGMA user_version");
    return q.Step() ? q.Int(0) : -1;
}

} // namespace

TEST(CatalogueLayout, ACatalogueOfTheFirstLayoutOpensKeepsItsRowsAndTakesTheNewLayout)
{
    vyxtest::TempDir dir;
    const std::wstring old = dir / L"old.db";
    {
        // The block ends this raw connection's life before a catalogue opens the same file further
        // down.
        vyxeng::CSqlDb db;
        db.Open(old, true);
        db.Exec(kFirstLayout);
    }
    // The expected layout is read from a catalogue made now, not from a second frozen text, so it
    // follows the engine when its layout changes. It is declared outside the block because the
    // loop below compares against it.
    Layout fresh;
    {
        vyxeng::CCatalogue made(1, dir / L"fresh.db");
        made.Open();
        fresh = LayoutOf(made.Db());
        EXPECT_EQ(vyxeng::CCatalogue::LayoutVersion(), UserVersion(made.Db()));
    }
    // The first pass opens a version 1 file and has to upgrade it. The second finds the file
    // already upgraded and must leave layout and rows as they are. The catalogue object lives for
    // one pass, so what the second pass reads comes from the file.
    for (int opening = 1; opening <= 2; ++opening) {
        SCOPED_TRACE("opening " + std::to_string(opening));
        vyxeng::CCatalogue catalogue(2, old);
        catalogue.Open();
        EXPECT_EQ(vyxeng::CCatalogue::LayoutVersion(), UserVersion(catalogue.Db()));
        // SQLite keeps the text of each CREATE statement, so an upgrade that yields the same
        // columns in another order or spelling fails here too.
        EXPECT_EQ(fresh, LayoutOf(catalogue.Db())) << "the upgraded layout is a new catalogue's to the letter";
        const std::vector<vyxeng::MediaRow> media = catalogue.ListMedia();
        // Asserted rather than expected, since the next lines index element 0 of the list.
        ASSERT_EQ(1u, media.size());
        const std::vector<vyxeng::SessionRow> sessions = catalogue.ListSessions(media[0].id);
        ASSERT_EQ(1u, sessions.size());
        EXPECT_EQ(L"Monday", sessions[0].name);
        EXPECT_EQ(3, sessions[0].files);
        // -1 stands for counts that were never recorded, as distinct from a session that ended
        // with 0 warnings. The first pass then stores 4 warnings and 1 error for the second pass
        // to find.
        if (opening == 1) {
            EXPECT_EQ(-1, sessions[0].warnings) << "an earlier engine recorded no counts";
            EXPECT_EQ(-1, sessions[0].errors);
            catalogue.SetSessionCounts(sessions[0].id, 4, 1);
        } else {
            EXPECT_EQ(4, sessions[0].warnings) << "the counts stay across openings";
            EXPECT_EQ(1, sessions[0].errors);
        }
        vyxeng::CSqlStmt check(catalogue.Db(), "PRAGMA integrity_check");
        ASSERT_TRUE(check.Step());
        EXPECT_EQ("ok", vyxtest::U8(check.Text(0)));
    }
}

// A medium in a drive's root folder was named by earlier engines with a doubled backslash
// ("C:\\Weekly.qzd"), and their catalogues keep that name: the medium's proper name finds it, so a
// job writing to it appends to it (or replaces it) instead of taking it for a new medium. Only
// that form is taken for it.
TEST(CatalogueMedia, AMediumOfADrivesRootNamedTheEarlierWayIsFoundByItsProperName)
{
    vyxtest::TempDir dir;
    vyxeng::CCatalogue catalogue(1, dir / L"media.db");
    catalogue.Open();
    vyxeng::MediaRow legacy;
    legacy.name = L"Weekly";
    legacy.ext = L"qzd";
    // Once the C++ escapes are resolved this is C:\\Weekly.qzd with two backslashes. The lookup
    // below asks for C:\Weekly.qzd with one.
    legacy.file = L"C:\\\\Weekly.qzd";
    legacy.volId = 7;
    const long long id = catalogue.AddMedia(legacy);
    // The copy keeps the name Weekly and differs in file and volume id, so only the file path can
    // tell the two media apart in a lookup.
    vyxeng::MediaRow nested = legacy;
    nested.file = L"C:\\m\\Daily.qzd";
    nested.volId = 8;
    catalogue.AddMedia(nested);

    vyxeng::MediaRow found;
    ASSERT_TRUE(catalogue.FindMedia(L"C:\\Weekly.qzd", found));
    EXPECT_EQ(id, found.id);
    ASSERT_TRUE(catalogue.FindMedia(L"c:\\WEEKLY.qzd", found)) << "names are compared without case";
    EXPECT_EQ(id, found.id);
    EXPECT_TRUE(catalogue.FindMedia(L"C:\\m\\Daily.qzd", found));
    // In turn: another file in the root, the same file name on another drive, the same file name
    // in a folder, and a doubled backslash below the root. The last shows that doubled backslashes
    // are not simply folded everywhere, as C:\m\Daily.qzd itself is in the catalogue.
    for (const wchar_t* other : {L"C:\\Other.qzd", L"D:\\Weekly.qzd", L"C:\\m\\Weekly.qzd", L"C:\\m\\\\Daily.qzd"})
        EXPECT_FALSE(catalogue.FindMedia(other, found)) << vyxtest::U8(other);
}
