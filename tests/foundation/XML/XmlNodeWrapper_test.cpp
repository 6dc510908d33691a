// Exercises the XML wrappers over MSXML, from loading, attributes and XPath selection to tree
// changes, reference ownership, saving, copying and COM initialisation. The XmlTest tests start
// from the parsed kConfig document, whose root element m_root holds, and reach further nodes
// through Select or the wrappers' navigation. Pointers returned by selection, navigation and
// insertion carry a reference, so a test hands them to a wrapper or releases them by hand. Where a
// COM failure is to be examined, ComErrorOf turns the raised _com_error into an HRESULT. The
// XmlCom tests run on threads of their own, since a COM apartment belongs to a thread.
#define KEST_THIS_FILE L"..\\Tests\\XmlNodeWrapper_test"
#include <gtest/gtest.h>
#include "XML/XmlNodeWrapper.h"
#include "ErrorHandler/ExceptionCatalogue.h"
#include "TestTempDir.h"

#include <string>
#include <thread>
#include <vector>

namespace {

// Used for failure messages alone, since characters outside the ANSI code page are lost in the
// conversion.
std::string Narrow(const CString& text)
{
    return std::string(CStringA(text).GetString());
}

// Gives a type that EXPECT_EQ compares by content against wide literals.
std::wstring Str(const CString& s)
{
    return std::wstring(s.GetString());
}

// Returns an empty string when the file cannot be opened, so a missing file and an empty one look
// the same to the caller.
std::string ReadFileBytes(const std::wstring& path)
{
    std::string bytes;
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, NULL, OPEN_EXISTING, 0, NULL);
    if (h == INVALID_HANDLE_VALUE)
        return bytes;
    char buffer[4096];
    DWORD read = 0;
    // At the end of the file ReadFile succeeds with zero bytes, which is why the count is tested
    // as well.
    while (ReadFile(h, buffer, sizeof(buffer), &read, NULL) && read > 0)
        bytes.append(buffer, read);
    CloseHandle(h);
    return bytes;
}

// Serialised XML without the white space between tags that some MSXML versions add.
std::wstring Compact(const CString& xml)
{
    std::wstring out;
    const std::wstring in = xml.GetString();
    for (size_t i = 0; i < in.size(); ++i) {
        // White space after a tag is dropped only when another tag follows. "<a> \r\n<b>" becomes
        // "<a><b>", while "<a> x" keeps its blank because it belongs to text.
        if (in[i] == L'>') {
            size_t j = i + 1;
            while (j < in.size() && (in[j] == L' ' || in[j] == L'\t' || in[j] == L'\r' || in[j] == L'\n'))
                ++j;
            out += L'>';
            if (j < in.size() && in[j] == L'<') {
                // The loop's own increment then lands on j, the "<" of the next tag.
                i = j - 1;
                continue;
            }
            // Puts back the white space that was skipped, as text or the end of the input follows
            // it.
            out.append(in, i + 1, j - i - 1);
            i = j - 1;
            continue;
        }
        out += in[i];
    }
    // Line ends after the last tag were put back by the loop above and are trimmed here.
    while (!out.empty() && (out.back() == L'\r' || out.back() == L'\n'))
        out.pop_back();
    return out;
}

// Wine's ntdll exports wine_get_version and that of Windows does not, so the export tells them
// apart.
bool RunsOnWine()
{
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != NULL;
}

// The HRESULT of the _com_error the call raises, or S_OK when it raises none.
template <typename F>
HRESULT ComErrorOf(F call)
{
    // Only _com_error is turned into a value; an exception of another type passes through and
    // fails the test.
    try {
        call();
    } catch (_com_error& e) {
        return e.Error();
    }
    return S_OK;
}

// The values are picked for edge cases: "x9" is not a number, "true" differs from "True" in case,
// and one attribute is present but empty. There is no white space between the tags, so the root
// has exactly three children.
const wchar_t kConfig[] =
    L"<config version=\"3\">"
    L"<server name=\"primary\" port=\"8080\" ratio=\"0.25\" enabled=\"True\" empty=\"\"/>"
    L"<server name=\"backup\" port=\"x9\" enabled=\"true\"/>"
    L"<log>info</log>"
    L"</config>";

// Gives each test a freshly parsed kConfig document, its root element and a temporary folder. The
// order of the members matters: m_root is destroyed before m_doc, so the node is released while
// the document wrapper, which looks after COM on the thread, still exists.
class XmlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running on a document that did not load.
        ASSERT_TRUE(m_doc.IsValid());
        ASSERT_TRUE(m_doc.LoadXML(kConfig));
        // Attach takes over the reference that GetRootElement returned, so nothing is released
        // here.
        m_root.Attach(m_doc.GetRootElement());
        ASSERT_TRUE(m_root.IsValid());
    }
    // Returns null when nothing matches, otherwise a reference that the caller must release,
    // mostly by handing it to a CXmlNodeWrapper.
    IXMLDOMNode* Select(const wchar_t* xpath) { return m_root.SelectSingleNode(xpath); }

    vyxtest::TempDir m_dir;
    CXmlDocumentWrapper m_doc;
    CXmlNodeWrapper m_root;
};

// --- identifiers ----------------------------------------------------------------------------------------

TEST(XmlClasses, ClassIdentifiersAreThoseOfTheVersionIndependentMsxml2Classes)
{
    // Created for its side effect of initialising COM on this thread, which has to last through
    // the loop below.
    CXmlDocumentWrapper comForThisThread;
    struct Case { const wchar_t* progId; const CLSID* clsid; };
    const Case cases[] = {
        {L"Msxml2.DOMDocument", &CLSID_DOMDocument},
        {L"Msxml2.SAXXMLReader", &CLSID_SAXXMLReader},
        {L"Msxml2.MXXMLWriter", &CLSID_MXXMLWriter},
    };
    for (const Case& c : cases) {
        CLSID registered = {};
        ASSERT_EQ(S_OK, CLSIDFromProgID(c.progId, &registered)) << Narrow(c.progId);
        EXPECT_TRUE(IsEqualCLSID(registered, *c.clsid)) << Narrow(c.progId);
    }
}

// --- loading -------------------------------------------------------------------------------------------

TEST_F(XmlTest, LoadAnswersFalseForMissingUnreadableAndMalformedFiles)
{
    // The bytes C3 A9 are the UTF-8 form of U+00E9, which the attribute check below expects after
    // decoding.
    const std::wstring good = m_dir.WriteFile(L"good.xml", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<a x=\"\xc3\xa9\"/>");
    const std::wstring bad = m_dir.WriteFile(L"bad.xml", "<a><b></a>");
    const std::wstring empty = m_dir.WriteFile(L"empty.xml", "");
    struct Case { std::wstring path; bool loads; };
    // Besides broken content the rows cover a path that does not exist, the folder itself and an
    // empty path. Each has to answer false without raising.
    const Case cases[] = {
        {good, true}, {bad, false}, {empty, false}, {m_dir / L"missing.xml", false}, {m_dir.Path(), false}, {L"", false},
    };
    for (const Case& c : cases) {
        CXmlDocumentWrapper doc;
        EXPECT_EQ(c.loads, doc.Load(c.path.c_str())) << Narrow(c.path.c_str());
    }
    CXmlDocumentWrapper doc;
    ASSERT_TRUE(doc.Load(good.c_str()));
    CXmlNodeWrapper root(doc.GetRootElement());
    EXPECT_EQ(L"\u00e9", Str(root.GetAttributeText(L"x", L""))) << "UTF-8 decoded";
    // Only the file name is looked for, so the check does not depend on how the folder is written
    // in the URL.
    EXPECT_NE(std::wstring::npos, Str(doc.GetUrl()).find(L"good.xml")) << Narrow(doc.GetUrl());

    EXPECT_FALSE(m_doc.LoadXML(L"<unclosed>"));
    CXmlDocumentWrapper empty2;
    EXPECT_TRUE(empty2.GetRootElement() == NULL) << "a new document has no root";
    EXPECT_EQ(L"", Str(empty2.GetUrl()));
}

// --- attributes ------------------------------------------------------------------------------------------

TEST_F(XmlTest, AttributeTextAnswersTheDefaultWhenMissing)
{
    CXmlNodeWrapper server(Select(L"/config/server[@name='primary']"));
    ASSERT_TRUE(server.IsValid());
    EXPECT_EQ(L"8080", Str(server.GetAttributeText(L"port", L"dflt")));
    EXPECT_EQ(L"", Str(server.GetAttributeText(L"empty", L"dflt"))) << "present but empty";
    EXPECT_EQ(L"dflt", Str(server.GetAttributeText(L"missing", L"dflt")));
    // An empty wrapper answers the default just as a missing attribute does, so a reader need not
    // test IsValid first.
    CXmlNodeWrapper none;
    EXPECT_EQ(L"dflt", Str(none.GetAttributeText(L"port", L"dflt")));
    CXmlNodeWrapper text(Select(L"/config/log/text()"));
    ASSERT_TRUE(text.IsValid());
    EXPECT_EQ(L"dflt", Str(text.GetAttributeText(L"port", L"dflt"))) << "a text node has no attributes";
}

TEST_F(XmlTest, TypedAttributeReaders)
{
    CXmlNodeWrapper primary(Select(L"/config/server[@name='primary']"));
    CXmlNodeWrapper backup(Select(L"/config/server[@name='backup']"));
    ASSERT_TRUE(primary.IsValid() && backup.IsValid());

    // Starting from -1 shows whether a reader wrote to the variable.
    long l = -1;
    EXPECT_TRUE(primary.GetAttributeLong(L"port", l));
    EXPECT_EQ(8080, l);
    // The return value reports presence, not a clean conversion: "x9" stops at its first
    // character, which gives 0 together with true.
    EXPECT_TRUE(backup.GetAttributeLong(L"port", l)) << "present: converted as far as it goes";
    EXPECT_EQ(0, l);
    // Set again because the call before left 0; a missing attribute must leave the variable as it
    // is.
    l = -1;
    EXPECT_FALSE(primary.GetAttributeLong(L"missing", l));
    EXPECT_EQ(-1, l);

    short s = -1;
    EXPECT_TRUE(primary.GetAttributeShort(L"port", s));
    EXPECT_EQ(8080, s);
    // 0.25 is exact in binary, so float and double can both hold it without rounding.
    double d = -1;
    EXPECT_TRUE(primary.GetAttributeDouble(L"ratio", d));
    EXPECT_DOUBLE_EQ(0.25, d);
    float f = -1;
    EXPECT_TRUE(primary.GetAttributeFloat(L"ratio", f));
    EXPECT_FLOAT_EQ(0.25f, f);
    EXPECT_FALSE(primary.GetAttributeFloat(L"missing", f));
    // Still the value of the successful read, as the missing attribute did not touch it.
    EXPECT_FLOAT_EQ(0.25f, f);

    bool b = false;
    EXPECT_TRUE(primary.GetAttributeBool(L"enabled", b));
    EXPECT_TRUE(b);
    b = false;
    // Unlike with the numeric readers, false does not mean that the attribute is absent: backup
    // has "enabled", but its text is not the exact "True".
    EXPECT_FALSE(backup.GetAttributeBool(L"enabled", b)) << "\"true\" is not \"True\"";
    EXPECT_FALSE(b);
    EXPECT_FALSE(backup.GetAttributeBool(L"missing", b));

    // Caught by hand to look at the message and at the file named by the first event; the other
    // readers below are checked for the exception type alone.
    try {
        primary.GetAttributeLong(NULL, l);
        ADD_FAILURE() << "no exception";
    } catch (KestException::PreconditionFailed0& e) {
        EXPECT_EQ(L"precondition failed for expression 'valueName != NULL'", e.GetMessage());
        ASSERT_FALSE(e.GetEvents().empty());
        EXPECT_EQ(L"XML\\XmlNodeWrapper", e.GetEvents().front().file);
    }
    EXPECT_THROW(primary.GetAttributeShort(NULL, s), KestException::PreconditionFailed0);
    EXPECT_THROW(primary.GetAttributeDouble(NULL, d), KestException::PreconditionFailed0);
    EXPECT_THROW(primary.GetAttributeFloat(NULL, f), KestException::PreconditionFailed0);
    EXPECT_THROW(primary.GetAttributeBool(NULL, b), KestException::PreconditionFailed0);
}

TEST_F(XmlTest, TypedAttributeWritersFormatTheirValues)
{
    CXmlNodeWrapper node(Select(L"/config/log"));
    ASSERT_TRUE(node.IsValid());
    node.SetAttributeDouble(L"d", 1.5);
    node.SetAttributeFloat(L"f", 2.25f);
    // One above the smallest 32-bit long, whose digits would not fit a long as a plain literal.
    node.SetAttributeLong(L"l", -2147483647L);
    node.SetAttributeShort(L"s", -32768);
    node.SetAttributeBool(L"t", true);
    node.SetAttributeBool(L"n", false);
    // Markup characters are handed over unescaped and must come back from GetAttributeText
    // unescaped too.
    node.SetAttributeText(L"x", L"a<b&\"c\"");
    struct Case { const wchar_t* name; const wchar_t* text; };
    // Floating point values are written with six decimals, so 1.5 becomes "1.500000", and truth
    // values as "True" and "False", the spelling GetAttributeBool accepts as true being the first.
    const Case cases[] = {
        {L"d", L"1.500000"}, {L"f", L"2.250000"}, {L"l", L"-2147483647"}, {L"s", L"-32768"},
        {L"t", L"True"},     {L"n", L"False"},    {L"x", L"a<b&\"c\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::wstring(c.text), Str(node.GetAttributeText(c.name, L"?"))) << Narrow(c.name);
    // The log element starts without attributes, so the count equals the number of setters called
    // above.
    EXPECT_EQ(7, node.GetAttributeCount());

    node.SetAttributeText(L"x", L"replaced");
    EXPECT_EQ(7, node.GetAttributeCount()) << "an attribute of that name is replaced";
    EXPECT_EQ(L"replaced", Str(node.GetAttributeText(L"x", L"?")));
    EXPECT_NE(std::wstring::npos, Str(node.GetXML()).find(L"x=\"replaced\"")) << Narrow(node.GetXML());
}

TEST_F(XmlTest, SettingAttributesNeedsANodeWithAttributes)
{
    CXmlNodeWrapper none;
    // Writers raise on an empty wrapper, whereas the attribute readers answer with a default.
    EXPECT_EQ(E_POINTER, ComErrorOf([&] { none.SetAttributeText(L"a", L"b"); }));
    EXPECT_EQ(E_POINTER, ComErrorOf([&] { none.SetAttributeLong(L"a", 1); }));
    EXPECT_EQ(E_POINTER, ComErrorOf([&] { none.SetAttributeBool(L"a", true); }));

    // The whole document is compared afterwards, so a change anywhere in it would show.
    const CString before = m_doc.GetXML();
    CXmlNodeWrapper text(Select(L"/config/log/text()"));
    ASSERT_TRUE(text.IsValid());
    EXPECT_EQ(S_OK, ComErrorOf([&] { text.SetAttributeText(L"a", L"b"); })) << "a text node: nothing happens";
    // FALSE is needed because Interface lends the pointer: m_doc keeps the reference, and a second
    // release would take it away.
    CXmlNodeWrapper document(m_doc.Interface(), FALSE);
    EXPECT_EQ(S_OK, ComErrorOf([&] { document.SetAttributeText(L"a", L"b"); })) << "a document: nothing happens";
    EXPECT_EQ(Str(before), Str(m_doc.GetXML()));
}

TEST_F(XmlTest, AttributesByIndex)
{
    CXmlNodeWrapper server(Select(L"/config/server[@name='primary']"));
    ASSERT_EQ(5, server.GetAttributeCount());
    // The expected order is that in which the attributes stand in kConfig.
    const wchar_t* names[] = {L"name", L"port", L"ratio", L"enabled", L"empty"};
    const wchar_t* values[] = {L"primary", L"8080", L"0.25", L"True", L""};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(std::wstring(names[i]), Str(server.GetAttributeName(i))) << i;
        EXPECT_EQ(std::wstring(values[i]), Str(server.GetAttributeValue(i))) << i;
    }
    // Valid indexes run from 0 to 4, so 5 is the first one past the end.
    EXPECT_EQ(L"", Str(server.GetAttributeName(5)));
    EXPECT_EQ(L"", Str(server.GetAttributeValue(-1)));
    CXmlNodeWrapper none;
    EXPECT_EQ(0, none.GetAttributeCount());
    EXPECT_EQ(L"", Str(none.GetAttributeName(0)));
}

// --- text and names ---------------------------------------------------------------------------------------

TEST_F(XmlTest, TextNamesAndTypes)
{
    CXmlNodeWrapper log(Select(L"/config/log"));
    ASSERT_TRUE(log.IsValid());
    EXPECT_EQ(L"info", Str(log.GetText()));
    EXPECT_EQ(L"log", Str(log.GetBaseName()));
    EXPECT_EQ(L"element", Str(log.GetNodeTypeString()));
    EXPECT_EQ(L"<log>info</log>", Str(log.GetXML()));
    log.SetTextInt(-42);
    EXPECT_EQ(L"-42", Str(log.GetText()));
    EXPECT_EQ(-42, log.GetTextInt());
    // The text is given as plain characters; the escaping appears only in the serialised form.
    log.SetText(L"a & b");
    EXPECT_EQ(L"<log>a &amp; b</log>", Str(log.GetXML()));
    // Setting the text leaves a text node as the element's first child.
    CXmlNodeWrapper text(log.GetChild(0));
    EXPECT_EQ(L"text", Str(text.GetNodeTypeString()));

    CXmlNodeWrapper none;
    // An empty wrapper ignores SetText, while its attribute setters raise E_POINTER.
    none.SetText(L"ignored");
    EXPECT_EQ(L"", Str(none.GetText()));
    EXPECT_EQ(0, none.GetTextInt());
    EXPECT_EQ(L"", Str(none.GetXML()));
    EXPECT_EQ(L"", Str(none.GetBaseName()));
    EXPECT_EQ(L"", Str(none.GetNodeTypeString()));
}

// --- navigation and selection --------------------------------------------------------------------------

TEST_F(XmlTest, NavigationGivesNeighboursOrNull)
{
    EXPECT_EQ(3, m_root.GetChildCount());
    CXmlNodeWrapper first(m_root.GetChild(0));
    CXmlNodeWrapper last(m_root.GetChild(2));
    // With three children the valid indexes are 0 to 2; anything outside gives null instead of
    // raising.
    EXPECT_TRUE(m_root.GetChild(3) == NULL);
    EXPECT_TRUE(m_root.GetChild(-1) == NULL);
    EXPECT_EQ(L"primary", Str(first.GetAttributeText(L"name", L"")));
    EXPECT_EQ(L"log", Str(last.GetBaseName()));

    CXmlNodeWrapper second(first.GetNextSibling());
    EXPECT_EQ(L"backup", Str(second.GetAttributeText(L"name", L"")));
    CXmlNodeWrapper back(second.GetPreviousSibling());
    EXPECT_EQ(L"primary", Str(back.GetAttributeText(L"name", L"")));
    EXPECT_TRUE(first.GetPreviousSibling() == NULL);
    EXPECT_TRUE(last.GetNextSibling() == NULL);
    CXmlNodeWrapper parent(first.GetParent());
    EXPECT_EQ(L"config", Str(parent.GetBaseName()));

    IXMLDOMDocument* owner = first.GetOwnerDocument();
    ASSERT_TRUE(owner != NULL);
    // The pointer comes with a reference of its own, and no wrapper holds it here.
    owner->Release();

    CXmlNodeWrapper none;
    EXPECT_TRUE(none.GetParent() == NULL);
    EXPECT_TRUE(none.GetNextSibling() == NULL);
    EXPECT_TRUE(none.GetPreviousSibling() == NULL);
    EXPECT_TRUE(none.GetChild(0) == NULL);
    EXPECT_EQ(0, none.GetChildCount());
    // The exception among the navigation methods: without a node it raises, where the others
    // answer null or 0.
    EXPECT_EQ(E_POINTER, ComErrorOf([&] { none.GetOwnerDocument(); }));
}

TEST_F(XmlTest, SelectionFindsByPathAndAttributeAndNeverRaises)
{
    struct Case { const wchar_t* xpath; bool found; };
    const Case singles[] = {
        {L"/config/server[@name='backup']", true},
        {L"server[@port='8080']", true},            // relative to the root element
        {L"/config/server[position()=2]", true},    // XPath, not the older pattern language
        {L"/config/server[@name='none']", false},
        {L"/config/server[@name=", false},           // malformed
        {L"!!", false},
        {L"", false},
    };
    for (const Case& c : singles) {
        // Set to null so that the checks after the macro read a defined value even if the call
        // raises.
        IXMLDOMNode* node = NULL;
        EXPECT_NO_THROW(node = Select(c.xpath)) << Narrow(c.xpath);
        EXPECT_EQ(c.found, node != NULL) << Narrow(c.xpath);
        if (node)
            node->Release();
    }
    CXmlNodeListWrapper servers(m_root.SelectNodes(L"/config/server"));
    EXPECT_EQ(2, servers.Count());
    // A malformed query gives null, while a valid one that matches nothing gives a valid list with
    // no items. Callers can tell the two apart through IsValid.
    EXPECT_TRUE(m_root.SelectNodes(L"/config/server[") == NULL);
    CXmlNodeListWrapper none(m_root.SelectNodes(L"/config/none"));
    EXPECT_TRUE(none.IsValid());
    EXPECT_EQ(0, none.Count());

    CXmlNodeWrapper empty;
    EXPECT_TRUE(empty.SelectSingleNode(L"/config") == NULL);
    EXPECT_TRUE(empty.SelectNodes(L"/config") == NULL);
}

// The error display is a plain function pointer without room for state, so the texts it receives
// are collected in this global.
std::vector<std::wstring> g_shown;
void RecordError(LPCTSTR text)
{
    g_shown.push_back(text ? text : L"(null)");
}

TEST_F(XmlTest, RemoveNodesRemovesEverySelectedNodeAndShowsErrors)
{
    // The collection outlives a single test, so it is emptied before use.
    g_shown.clear();
    const XmlErrorDisplay previous = SetXmlErrorDisplay(RecordError);
    m_root.RemoveNodes(L"/config/server");
    EXPECT_EQ(L"<config version=\"3\"><log>info</log></config>", Compact(m_root.GetXML()));
    EXPECT_TRUE(g_shown.empty());

    m_root.RemoveNodes(L"/config/log[");
    // Has to stop the test on failure, as the first element is read below.
    ASSERT_EQ(1u, g_shown.size()) << "a malformed query is shown";
    IXMLDOMNodeList* list = NULL;
    // The same malformed query is run directly on the COM interface to obtain its HRESULT, from
    // which the expected text is derived. The comparison thus holds for whatever code MSXML
    // returns.
    const HRESULT hr = m_root.Interface()->selectNodes(_bstr_t(L"/config/log["), &list);
    ASSERT_TRUE(FAILED(hr));
    EXPECT_FALSE(g_shown[0].empty());
    EXPECT_EQ(std::wstring(_com_error(hr).ErrorMessage()), g_shown[0]) << "the error's own text";
    EXPECT_EQ(1, m_root.GetChildCount()) << "and nothing is removed";

    // XPath can select text nodes as well. With the servers gone, log is child 0, and without its
    // text it is serialised as an empty element.
    m_root.RemoveNodes(L"//log/text()");
    EXPECT_EQ(L"<log/>", Str(CXmlNodeWrapper(m_root.GetChild(0)).GetXML()));
    // Setting a display returns the one it replaces, so this line restores the former display and
    // checks that RecordError was in place until now.
    EXPECT_EQ(&RecordError, SetXmlErrorDisplay(previous));
}

// --- changing the tree --------------------------------------------------------------------------------

TEST_F(XmlTest, InsertNodeByIndexInsertsBeforeThatChildOrAppends)
{
    struct Case { int index; int expectedPosition; };
    // The root has three children, a, b and c. Index 1 puts the new element before b, so it ends
    // up at position 1; 3, 99 and -1 name no child and append it at position 3.
    const Case cases[] = {{0, 0}, {1, 1}, {3, 3}, {99, 3}, {-1, 3}};
    for (const Case& c : cases) {
        // Each case needs its own document, since an insertion shifts the positions for the next.
        CXmlDocumentWrapper doc;
        ASSERT_TRUE(doc.LoadXML(L"<r><a/><b/><c/></r>"));
        CXmlNodeWrapper root(doc.GetRootElement());
        CXmlNodeWrapper inserted(root.InsertNode(c.index, L"new"));
        ASSERT_TRUE(inserted.IsValid()) << c.index;
        EXPECT_EQ(L"new", Str(inserted.GetBaseName()));
        EXPECT_EQ(4, root.GetChildCount());
        CXmlNodeWrapper at(root.GetChild(c.expectedPosition));
        EXPECT_EQ(L"new", Str(at.GetBaseName())) << "index " << c.index << ": " << Narrow(root.GetXML());
    }
}

TEST_F(XmlTest, InsertNodeWithANodeInsertsADeepCopy)
{
    CXmlNodeWrapper server(Select(L"/config/server[@name='primary']"));
    CXmlNodeWrapper log(Select(L"/config/log"));
    // With a node as argument InsertNode places a copy, so the server element is not moved out of
    // the root.
    CXmlNodeWrapper copy(log.InsertNode(0, server.Interface()));
    ASSERT_TRUE(copy.IsValid());
    EXPECT_TRUE(copy.Interface() != server.Interface());
    EXPECT_EQ(L"8080", Str(copy.GetAttributeText(L"port", L"")));
    EXPECT_EQ(3, m_root.GetChildCount()) << "the original stays where it was";
    copy.SetAttributeText(L"port", L"1");
    EXPECT_EQ(L"8080", Str(server.GetAttributeText(L"port", L""))) << "a copy, not the original";
    // The cast picks the overload that takes a node; a bare NULL would fit the one that takes a
    // name as well.
    EXPECT_EQ(E_POINTER, ComErrorOf([&] { log.InsertNode(0, static_cast<IXMLDOMNode*>(NULL)); }));
}

TEST_F(XmlTest, InsertBeforeAndAfter)
{
    CXmlDocumentWrapper doc;
    ASSERT_TRUE(doc.LoadXML(L"<r><a/><b/></r>"));
    CXmlNodeWrapper root(doc.GetRootElement());
    CXmlNodeWrapper a(root.GetChild(0));
    CXmlNodeWrapper b(root.GetChild(1));
    // The temporary wrapper releases the returned reference at once; the tree keeps the new
    // element alive.
    CXmlNodeWrapper(root.InsertBefore(b.Interface(), L"beforeB"));
    CXmlNodeWrapper(root.InsertAfter(a.Interface(), L"afterA"));
    CXmlNodeWrapper(root.InsertAfter(b.Interface(), L"afterB"));
    EXPECT_EQ(L"<r><a/><afterA/><beforeB/><b/><afterB/></r>", Compact(root.GetXML()));

    // The node form moves that very node.
    CXmlNodeWrapper moved(root.InsertAfter(b.Interface(), a.Interface()));
    EXPECT_EQ(L"<r><afterA/><beforeB/><b/><a/><afterB/></r>", Compact(root.GetXML()));
    // Index 4 is afterB, the last of five children, which has no following sibling to insert
    // before.
    CXmlNodeWrapper last(root.GetChild(4));
    // Moves b behind afterB, so the order of the others stays and b becomes the last child.
    CXmlNodeWrapper(root.InsertAfter(last.Interface(), b.Interface()));
    EXPECT_EQ(L"<r><afterA/><beforeB/><a/><afterB/><b/></r>", Compact(root.GetXML())) << "after the last child: appended";

    // A null reference node is an error here and is not taken as a request to append.
    EXPECT_EQ(E_POINTER, ComErrorOf([&] { root.InsertAfter(NULL, L"x"); }));
    EXPECT_EQ(E_POINTER, ComErrorOf([&] { root.InsertAfter(NULL, a.Interface()); }));
    CXmlNodeWrapper none;
    EXPECT_EQ(E_POINTER, ComErrorOf([&] { none.InsertNode(0, L"x"); }));
    EXPECT_EQ(E_POINTER, ComErrorOf([&] { none.InsertNode(0, a.Interface()); }));
    EXPECT_EQ(E_POINTER, ComErrorOf([&] { none.InsertBefore(a.Interface(), L"x"); }));
    EXPECT_EQ(E_POINTER, ComErrorOf([&] { none.InsertAfter(a.Interface(), L"x"); }));
    EXPECT_EQ(E_POINTER, ComErrorOf([&] { none.InsertAfter(a.Interface(), b.Interface()); }));
}

TEST_F(XmlTest, InsertIntoTheDocumentNodeItself)
{
    CXmlDocumentWrapper doc;
    CXmlNodeWrapper document(doc.Interface(), FALSE);
    // The document is still empty, so the inserted element becomes its root element.
    CXmlNodeWrapper root(document.InsertNode(0, L"made"));
    ASSERT_TRUE(root.IsValid());
    CXmlNodeWrapper element(doc.GetRootElement());
    EXPECT_EQ(L"made", Str(element.GetBaseName()));
}

TEST_F(XmlTest, RemoveAndReplaceChildren)
{
    CXmlNodeWrapper log(Select(L"/config/log"));
    // The removed node is returned with a reference and remains usable outside the tree, which the
    // replacement below relies on.
    CXmlNodeWrapper removed(m_root.RemoveChild(log.Interface()));
    ASSERT_TRUE(removed.IsValid());
    EXPECT_EQ(L"log", Str(removed.GetBaseName()));
    EXPECT_EQ(2, m_root.GetChildCount());

    CXmlNodeWrapper first(m_root.GetChild(0));
    // The first argument is the child to take out and the second the one to put in. The result is
    // the new child, unlike MSXML's replaceChild, which returns the old one.
    CXmlNodeWrapper replacement(m_root.ReplaceChild(first.Interface(), removed.Interface()));
    EXPECT_TRUE(replacement.Interface() == removed.Interface()) << "the node now in the tree";
    CXmlNodeWrapper now(m_root.GetChild(0));
    EXPECT_EQ(L"log", Str(now.GetBaseName()));
    // One child went out and one came in, so the count stays at 2.
    EXPECT_EQ(2, m_root.GetChildCount());

    CXmlNodeWrapper none;
    EXPECT_TRUE(none.RemoveChild(log.Interface()) == NULL);
    EXPECT_TRUE(none.ReplaceChild(log.Interface(), log.Interface()) == NULL);
    // The replaced element has left the root, so MSXML's refusal to remove it arrives as a
    // _com_error.
    EXPECT_NE(S_OK, ComErrorOf([&] { m_root.RemoveChild(first.Interface()); })) << "not a child any more";
}

// --- ownership ------------------------------------------------------------------------------------------

ULONG References(IUnknown* object)
{
    // Release returns the count that is left, so the pair reads the count without changing it.
    object->AddRef();
    return object->Release();
}

TEST_F(XmlTest, WrappersTakeOverTheCallersReference)
{
    IXMLDOMNode* raw = Select(L"/config/log");
    ASSERT_TRUE(raw != NULL);
    // Keeps the node alive after the wrapper has released its reference, so that the count can
    // still be read.
    raw->AddRef();  // the test's own reference
    // The base for the checks below, taken while the test holds two references: the one from
    // Select and its own.
    const ULONG held = References(raw);
    {
        CXmlNodeWrapper wrapper(raw);
        EXPECT_EQ(held, References(raw)) << "takes over, adds nothing";
        EXPECT_TRUE(wrapper.Interface() == raw);
        EXPECT_EQ(held, References(raw)) << "Interface lends";
    }
    EXPECT_EQ(held - 1, References(raw)) << "released on destruction";

    // Brings the count back to held; as keeper does not release, the check after the block finds
    // it unchanged.
    raw->AddRef();
    {
        CXmlNodeWrapper keeper(raw, FALSE);
    }
    EXPECT_EQ(held - 1 + 1, References(raw)) << "autoRelease off: not released";
    // Gives back by hand the reference that keeper left alone.
    raw->Release();

    // Again raises the count to held, and this extra reference is the one that wrapper takes over.
    raw->AddRef();
    CXmlNodeWrapper wrapper(raw);
    IXMLDOMNode* detached = wrapper.Detach();
    EXPECT_TRUE(detached == raw);
    EXPECT_FALSE(wrapper.IsValid());
    EXPECT_EQ(held, References(raw)) << "Detach hands the reference over";

    IXMLDOMNode* other = Select(L"/config/server");
    wrapper.Attach(detached);
    // Attaching another node releases raw, which lowers its count to held - 1. The reference to
    // the other node is released when wrapper is destroyed.
    wrapper.Attach(other);
    EXPECT_EQ(held - 1, References(raw)) << "Attach releases the node held before";
    // Gives up the test's own reference, the last one taken by hand.
    raw->Release();
}

// --- saving ---------------------------------------------------------------------------------------------

TEST_F(XmlTest, SaveWritesThePathOrTheFileTheDocumentCameFrom)
{
    const std::wstring path = m_dir.WriteFile(L"agent.xml", "<?xml version=\"1.0\"?>\r\n<agent><item name=\"a\" value=\"1\"/></agent>");
    CXmlDocumentWrapper doc;
    ASSERT_TRUE(doc.Load(path.c_str()));
    CXmlNodeWrapper root(doc.GetRootElement());
    CXmlNodeWrapper item(root.SelectSingleNode(L"/agent/item[@name='a']"));
    item.SetAttributeText(L"value", L"2");
    // An empty path means the file the document was loaded from.
    ASSERT_TRUE(doc.Save(L"", false)) << "back to where it was loaded from: " << Narrow(doc.GetUrl());

    CXmlDocumentWrapper again;
    // Read through a second document, so the check sees what is on disk and not what doc holds in
    // memory.
    ASSERT_TRUE(again.Load(path.c_str()));
    // The temporary root wrapper lives until the end of the statement, long enough for the
    // selection made through it.
    CXmlNodeWrapper again_item(CXmlNodeWrapper(again.GetRootElement()).SelectSingleNode(L"item"));
    EXPECT_EQ(L"2", Str(again_item.GetAttributeText(L"value", L""))) << ReadFileBytes(path);

    const std::wstring other = m_dir / L"other.xml";
    EXPECT_TRUE(doc.Save(other.c_str(), false));
    EXPECT_NE(std::string::npos, ReadFileBytes(other).find("value=\"2\""));

    // A folder that does not exist gives false and no exception.
    EXPECT_FALSE(doc.Save((m_dir / L"no\\such\\folder\\x.xml").c_str(), false));
    EXPECT_FALSE(m_doc.Save(L"", false)) << "a document from text has no file";
    // Detach empties the wrapper and passes the reference to the test, which releases it below.
    IXMLDOMDocument* taken = doc.Detach();
    EXPECT_FALSE(doc.Save(other.c_str(), false)) << "empty wrapper";
    taken->Release();
}

TEST_F(XmlTest, SaveWithIndentWritesAnIndentedCopyAndKeepsTheContent)
{
    const std::wstring path = m_dir / L"indented.xml";
    // Replaces the fixture's content, so m_root still refers to the former tree and the root is
    // fetched anew further down.
    ASSERT_TRUE(m_doc.LoadXML(L"<config version=\"3\"><server name=\"a&amp;b\" port=\"1\"><opt/></server><empty/></config>"));
    ASSERT_TRUE(m_doc.Save(path.c_str(), true));
    const std::string bytes = ReadFileBytes(path);
    EXPECT_NE(std::string::npos, bytes.find("encoding=\"utf-8\"")) << bytes;
    // The number of tabs follows the depth: one for children of the root, two for opt inside
    // server.
    EXPECT_NE(std::string::npos, bytes.find("\n\t<server")) << bytes;
    EXPECT_NE(std::string::npos, bytes.find("\n\t\t<opt/>")) << bytes;
    EXPECT_NE(std::string::npos, bytes.find("\n\t<empty/>")) << bytes;

    CXmlDocumentWrapper reread;
    ASSERT_TRUE(reread.Load(path.c_str()));
    CXmlNodeWrapper server(CXmlNodeWrapper(reread.GetRootElement()).SelectSingleNode(L"/config/server"));
    EXPECT_EQ(L"a&b", Str(server.GetAttributeText(L"name", L"")));
    EXPECT_EQ(L"1", Str(server.GetAttributeText(L"port", L"")));
    CXmlNodeListWrapper elements(CXmlNodeWrapper(reread.GetRootElement()).SelectNodes(L"//*"));
    // The four elements are config, server, opt and empty; indentation adds text nodes but no
    // elements.
    EXPECT_EQ(4, elements.Count());

    // The document now holds the indented copy.
    CXmlNodeWrapper root(m_doc.GetRootElement());
    CXmlNodeWrapper held(root.SelectSingleNode(L"/config/server"));
    EXPECT_EQ(L"1", Str(held.GetAttributeText(L"port", L"")));
    CXmlNodeWrapper first(root.GetChild(0));
    EXPECT_EQ(L"text", Str(first.GetNodeTypeString())) << "indentation before the first element";
}

TEST_F(XmlTest, ReindentKeepsCommentsOrLeavesEverythingAsItWas)
{
    const wchar_t source[] = L"<config><!-- keep me --><server port=\"1\"/></config>";
    ASSERT_TRUE(m_doc.LoadXML(source));
    // Taken before saving, so that a refused indentation can be shown to have left the document
    // untouched.
    const CString before = m_doc.GetXML();
    const std::wstring path = m_dir / L"commented.xml";
    const bool saved = m_doc.Save(path.c_str(), true);
    // Two outcomes are accepted: the comment is kept in the file, or the save is refused without
    // side effects.
    if (RunsOnWine()) {
        // Wine's writer adds a stray ">" after a comment it gets from the reader; the copy is
        // refused, and nothing is written or lost.
        EXPECT_FALSE(saved);
        EXPECT_EQ(Str(before), Str(m_doc.GetXML()));
        // A refused save must not even create the file.
        EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(path.c_str()));
        return;
    }
    ASSERT_TRUE(saved);
    EXPECT_NE(std::string::npos, ReadFileBytes(path).find("<!-- keep me -->")) << ReadFileBytes(path);
}

TEST_F(XmlTest, ReindentKeepsTextContentOrRefuses)
{
    ASSERT_TRUE(m_doc.LoadXML(L"<config><log>info</log></config>"));
    const CString before = m_doc.GetXML();
    // Called directly and not through Save, which reports a failure as false and would hide the
    // HRESULT.
    const HRESULT hr = ComErrorOf([&] { m_doc.Reindent(); });
    CXmlNodeWrapper log(CXmlNodeWrapper(m_doc.GetRootElement()).SelectSingleNode(L"/config/log"));
    // Checked before the platforms part, because the text must be unchanged whether the
    // indentation succeeded or was refused.
    EXPECT_EQ(L"info", Str(log.GetText()));
    if (RunsOnWine()) {
        // Wine's writer indents the end tag of an element with text, which would add to the text.
        EXPECT_EQ(E_FAIL, hr);
        EXPECT_EQ(Str(before), Str(m_doc.GetXML()));
        return;
    }
    EXPECT_EQ(S_OK, hr);
}

// --- copies --------------------------------------------------------------------------------------------

TEST_F(XmlTest, CloneGivesAnIndependentCopy)
{
    CXmlDocumentWrapper copy(m_doc.Clone());
    ASSERT_TRUE(copy.IsValid());
    EXPECT_TRUE(copy.Interface() != m_doc.Interface());
    EXPECT_EQ(Str(m_doc.GetXML()), Str(copy.GetXML()));
    CXmlNodeWrapper copyRoot(copy.GetRootElement());
    copyRoot.SetAttributeText(L"version", L"4");
    // The change was made in the copy, and m_root still reads the original's value.
    EXPECT_EQ(L"3", Str(m_root.GetAttributeText(L"version", L""))) << "the original is unchanged";
    CXmlNodeWrapper found(copyRoot.SelectSingleNode(L"/config/server[position()=2]"));
    EXPECT_TRUE(found.IsValid()) << "the copy selects with XPath too";

    CXmlDocumentWrapper fresh;
    // A document without a root can still be cloned and gives a valid, empty document; only a
    // wrapper that holds no document answers null.
    CXmlDocumentWrapper emptyCopy(fresh.Clone());
    EXPECT_TRUE(emptyCopy.IsValid());
    EXPECT_TRUE(emptyCopy.GetRootElement() == NULL);
    IXMLDOMDocument* taken = fresh.Detach();
    EXPECT_TRUE(fresh.Clone() == NULL);
    taken->Release();
}

TEST_F(XmlTest, NodeListsCountIterateAndBecomeDocuments)
{
    CXmlNodeListWrapper servers(m_root.SelectNodes(L"/config/server"));
    ASSERT_EQ(2, servers.Count());
    CXmlNodeWrapper second(servers.GetItem(1));
    EXPECT_EQ(L"backup", Str(second.GetAttributeText(L"name", L"")));
    // Indexes outside 0 to 1 give null, as with GetChild.
    EXPECT_TRUE(servers.GetItem(2) == NULL);
    EXPECT_TRUE(servers.GetItem(-1) == NULL);

    std::vector<std::wstring> names;
    // Starts the iteration at the first item, whatever position the list was left at.
    servers.Reset();
    // Next returns null after the last item, which ends the loop. Each node goes to a temporary
    // wrapper that releases it at the end of the statement.
    for (IXMLDOMNode* n = servers.Next(); n; n = servers.Next())
        names.push_back(Str(CXmlNodeWrapper(n).GetAttributeText(L"name", L"")));
    ASSERT_EQ(2u, names.size());
    EXPECT_EQ(L"primary", names[0]);
    // The end is kept: Next goes on answering null until Reset is called.
    EXPECT_TRUE(servers.Next() == NULL);
    servers.Reset();
    CXmlNodeWrapper again(servers.Next());
    EXPECT_EQ(L"primary", Str(again.GetAttributeText(L"name", L"")));

    // Builds a new document whose root, named NodeList, holds copies of the items in list order.
    CXmlDocumentWrapper list(servers.AsDocument());
    ASSERT_TRUE(list.IsValid());
    CXmlNodeWrapper root(list.GetRootElement());
    EXPECT_EQ(L"NodeList", Str(root.GetBaseName()));
    ASSERT_EQ(2, root.GetChildCount());
    CXmlNodeWrapper copy0(root.GetChild(0));
    CXmlNodeWrapper copy1(root.GetChild(1));
    EXPECT_EQ(L"primary", Str(copy0.GetAttributeText(L"name", L"")));
    EXPECT_EQ(L"backup", Str(copy1.GetAttributeText(L"name", L"")));
    EXPECT_EQ(3, m_root.GetChildCount()) << "the items stay in their document";

    CXmlNodeListWrapper empty;
    EXPECT_FALSE(empty.IsValid());
    EXPECT_EQ(0, empty.Count());
    EXPECT_TRUE(empty.GetItem(0) == NULL);
    EXPECT_TRUE(empty.Next() == NULL);
    // An empty wrapper gives null here, not a document with an empty root.
    EXPECT_TRUE(empty.AsDocument() == NULL);
}

// --- COM on the calling thread -------------------------------------------------------------------------

TEST(XmlCom, ADocumentInitialisesComOnAThreadWithoutApartment)
{
    // A start value that the check at the end does not expect, so a worker that stops early fails
    // the test.
    HRESULT afterwards = E_UNEXPECTED;
    bool valid = false;
    // A new thread has not initialised COM, whatever the state of the thread that runs the tests.
    std::thread worker([&] {
        {
            // The inner block destroys the document before the state of the apartment is examined.
            CXmlDocumentWrapper doc;
            valid = doc.IsValid() && doc.LoadXML(L"<a/>");
        }
        // Left in force: the thread is in the multithreaded apartment still.
        afterwards = CoInitializeEx(NULL, COINIT_MULTITHREADED);
        // Balances the CoInitializeEx just above, which counts even when it answers S_FALSE.
        if (SUCCEEDED(afterwards))
            CoUninitialize();
        // Balances the initialisation that the document left in force on this thread.
        CoUninitialize();
    });
    // Both results are written by the worker and may be read only after the join.
    worker.join();
    EXPECT_TRUE(valid);
    // S_FALSE says that COM was already initialised on the thread in the same mode; S_OK would
    // mean that the document had undone its initialisation.
    EXPECT_EQ(S_FALSE, afterwards);
}

TEST(XmlCom, InASingleThreadedApartmentTheDocumentBalancesItsInitialisation)
{
    HRESULT afterwards = E_UNEXPECTED;
    bool valid = false;
    std::thread worker([&] {
        // Enters a single-threaded apartment; if that fails, the start values remain and the
        // checks after the join report it.
        if (FAILED(CoInitialize(NULL)))
            return;
        {
            CXmlDocumentWrapper doc;
            valid = doc.IsValid() && doc.LoadXML(L"<a/>");
        }
        // Matches the test's own CoInitialize and is enough only if the document has undone its
        // own initialisation.
        CoUninitialize();
        // Fully uninitialised again: a multithreaded apartment can be entered now.
        afterwards = CoInitializeEx(NULL, COINIT_MULTITHREADED);
        if (SUCCEEDED(afterwards))
            CoUninitialize();
    });
    worker.join();
    EXPECT_TRUE(valid);
    // Had an initialisation been left over, the thread would still be single-threaded and the call
    // would answer RPC_E_CHANGED_MODE.
    EXPECT_EQ(S_OK, afterwards);
}

} // namespace
