// Wraps MSXML document, node and node-list pointers so that callers work with CString text and
// plain C++ types. A document wrapper sets up COM for its thread, holds one document and hands out
// raw node pointers, which node wrappers take over and release. Pointers returned by the getters
// carry a reference the caller owns, while Interface only lends one. Failures that pass through
// Check surface as _com_error; an unreadable file, a failed save or a failed XPath selection gives
// false or null instead. Saving with indentation rebuilds the document through a SAX reader and
// writer and compares the result before accepting it.
#define KEST_THIS_FILE L"..\\XML\\XmlNodeWrapper"
#include "XML/XmlNodeWrapper.h"
#include "ErrorHandler/ExceptionCatalogue.h"

#include <shlwapi.h>
#include <stdlib.h>
#include <vector>

// The class and interface identifiers of the msxml2 library that the import libraries lack.
#include <initguid.h>
// The header initguid.h, included just above, makes DEFINE_GUID define these constants; without it
// the lines would only declare them and the link would fail.
DEFINE_GUID(CLSID_DOMDocument, 0xF6D90F11, 0x9C73, 0x11D3, 0xB3, 0x2E, 0x00, 0xC0, 0x4F, 0x99, 0x0B, 0xB4);
DEFINE_GUID(CLSID_SAXXMLReader, 0x079AA557, 0x4A18, 0x424A, 0x8E, 0xEE, 0xE3, 0x9F, 0x0A, 0x8D, 0x41, 0xB9);
DEFINE_GUID(CLSID_MXXMLWriter, 0xFC220AD8, 0xA72A, 0x4EE8, 0x92, 0x6E, 0x0B, 0x7A, 0xD1, 0x52, 0xA0, 0x20);
DEFINE_GUID(IID_IXMLDOMDocument2, 0x2933BF95, 0x7B36, 0x11D2, 0xB2, 0x0E, 0x00, 0xC0, 0x4F, 0x98, 0x3E, 0x60);
DEFINE_GUID(IID_ISAXXMLReader, 0xA4F96ED0, 0xF829, 0x476E, 0x81, 0xC0, 0xCD, 0xC7, 0xBD, 0x2A, 0x08, 0x02);
DEFINE_GUID(IID_ISAXContentHandler, 0x1545CDFA, 0x9E4E, 0x4497, 0xA8, 0xA4, 0x2B, 0xF7, 0xD0, 0x11, 0x2C, 0x44);
DEFINE_GUID(IID_ISAXLexicalHandler, 0x7F85D5F5, 0x47A8, 0x4497, 0xBD, 0xA5, 0x84, 0xBA, 0x04, 0x81, 0x9E, 0xA6);
DEFINE_GUID(IID_ISAXDeclHandler, 0x862629AC, 0x771A, 0x47B2, 0x83, 0x37, 0x4E, 0x68, 0x43, 0xC1, 0xBE, 0x90);
DEFINE_GUID(IID_IMXWriter, 0x4D7FF4BA, 0x1565, 0x4EA8, 0x94, 0xE1, 0x6E, 0x72, 0x4A, 0x46, 0xF9, 0x8D);

// Each line makes a smart pointer type named after the interface with Ptr added, such as
// IMXWriterPtr, tied to the identifier given.
_COM_SMARTPTR_TYPEDEF(IXMLDOMDocument2, IID_IXMLDOMDocument2);
_COM_SMARTPTR_TYPEDEF(ISAXXMLReader, IID_ISAXXMLReader);
_COM_SMARTPTR_TYPEDEF(ISAXContentHandler, IID_ISAXContentHandler);
_COM_SMARTPTR_TYPEDEF(ISAXLexicalHandler, IID_ISAXLexicalHandler);
_COM_SMARTPTR_TYPEDEF(ISAXDeclHandler, IID_ISAXDeclHandler);
_COM_SMARTPTR_TYPEDEF(IMXWriter, IID_IMXWriter);

namespace {

// Turns a failed HRESULT into a thrown _com_error. Success codes other than S_OK pass, and MSXML
// answers S_FALSE with a null result when it finds nothing, so callers still have to test the
// pointer they get.
void Check(HRESULT hr)
{
    if (FAILED(hr))
        _com_issue_error(hr);
}

// Lets null stand for empty text, because a _bstr_t built from a null pointer would hold a null
// BSTR.
LPCWSTR XmlText(LPCTSTR text)
{
    return text ? text : L"";
}

// The text of a BSTR an MSXML call returned; frees it.
CString TakeText(BSTR text)
{
    CString result;
    if (text) {
        // The length comes from the BSTR itself, and the text is copied before the BSTR is freed.
        result = CString(text, static_cast<int>(SysStringLen(text)));
        SysFreeString(text);
    }
    return result;
}

// A memory stream; the import libraries' smart pointer set lacks one for IStream.
inline const IID& StreamIid()
{
    return IID_IStream;
}
typedef _com_ptr_t<_com_IIID_getter<IStream, StreamIid> > StreamPtr;

// The true makes the variant add a reference of its own, which it releases when destroyed; the
// caller's reference is not used up.
_variant_t UnknownVariant(IUnknown* object)
{
    return _variant_t(object, true);
}

StreamPtr NewMemoryStream()
{
    StreamPtr stream;
    // NULL makes the call allocate the memory, and TRUE frees it with the last reference to the
    // stream.
    Check(CreateStreamOnHGlobal(NULL, TRUE, &stream));
    return stream;
}

// Saving leaves the stream position at the end, and a load reads from the current position, so
// without this step the reader would find no bytes.
void Rewind(IStream* stream)
{
    LARGE_INTEGER start = {};
    Check(stream->Seek(start, STREAM_SEEK_SET, NULL));
}

// The file path of a "file:" URL; other texts stay as they are.
CString FilePathOfUrl(const CString& url)
{
    if (url.Left(5).CompareNoCase(L"file:") != 0)
        return url;
    std::vector<wchar_t> path(32768, L'\0');
    DWORD length = static_cast<DWORD>(path.size());
    if (FAILED(PathCreateFromUrlW(url, &path[0], &length, 0)))
        return url;
    return CString(&path[0]);
}

void DefaultErrorDisplay(LPCTSTR text)
{
    MessageBoxW(NULL, XmlText(text), L"", MB_OK);
}

// RemoveNodes reports its COM errors through this pointer instead of raising them.
// SetXmlErrorDisplay never stores null here, so it is called unchecked.
XmlErrorDisplay g_errorDisplay = DefaultErrorDisplay;

// Hands every event of the SAX reader to the writer, except that a writer that refuses the
// document locator (some MSXML writers answer E_NOTIMPL, and the reader then stops) does not end
// the parse: a writer has no use for the locator.
class ContentForwarder final : public ISAXContentHandler
{
public:
    // The count starts at one for the creator, who has to take that reference over with Attach; a
    // plain assignment to a smart pointer would add a second one and the object would never be
    // deleted.
    explicit ContentForwarder(ISAXContentHandler* target) : m_refs(1), m_target(target) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override
    {
        if (!object)
            return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_ISAXContentHandler)) {
            *object = static_cast<ISAXContentHandler*>(this);
            // The reference handed out belongs to whoever asked for the interface, as COM
            // requires.
            AddRef();
            return S_OK;
        }
        *object = NULL;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return static_cast<ULONG>(InterlockedIncrement(&m_refs)); }
    ULONG STDMETHODCALLTYPE Release() override
    {
        // The new count is kept in a local because the member is gone after "delete this".
        const LONG refs = InterlockedDecrement(&m_refs);
        if (refs == 0)
            delete this;
        return static_cast<ULONG>(refs);
    }

    HRESULT STDMETHODCALLTYPE putDocumentLocator(ISAXLocator* locator) override
    {
        const HRESULT hr = m_target->putDocumentLocator(locator);
        // Only E_NOTIMPL becomes success; other failures go back to the reader and end the parse.
        return hr == E_NOTIMPL ? S_OK : hr;
    }
    HRESULT STDMETHODCALLTYPE startDocument() override { return m_target->startDocument(); }
    HRESULT STDMETHODCALLTYPE endDocument() override { return m_target->endDocument(); }
    HRESULT STDMETHODCALLTYPE startPrefixMapping(const wchar_t* prefix, int prefixLength, const wchar_t* uri,
                                                 int uriLength) override
    {
        return m_target->startPrefixMapping(prefix, prefixLength, uri, uriLength);
    }
    HRESULT STDMETHODCALLTYPE endPrefixMapping(const wchar_t* prefix, int prefixLength) override
    {
        return m_target->endPrefixMapping(prefix, prefixLength);
    }
    HRESULT STDMETHODCALLTYPE startElement(const wchar_t* uri, int uriLength, const wchar_t* localName,
                                           int localNameLength, const wchar_t* qName, int qNameLength,
                                           ISAXAttributes* attributes) override
    {
        return m_target->startElement(uri, uriLength, localName, localNameLength, qName, qNameLength, attributes);
    }
    HRESULT STDMETHODCALLTYPE endElement(const wchar_t* uri, int uriLength, const wchar_t* localName,
                                         int localNameLength, const wchar_t* qName, int qNameLength) override
    {
        return m_target->endElement(uri, uriLength, localName, localNameLength, qName, qNameLength);
    }
    HRESULT STDMETHODCALLTYPE characters(const wchar_t* chars, int length) override
    {
        return m_target->characters(chars, length);
    }
    HRESULT STDMETHODCALLTYPE ignorableWhitespace(const wchar_t* chars, int length) override
    {
        return m_target->ignorableWhitespace(chars, length);
    }
    HRESULT STDMETHODCALLTYPE processingInstruction(const wchar_t* target, int targetLength, const wchar_t* data,
                                                    int dataLength) override
    {
        return m_target->processingInstruction(target, targetLength, data, dataLength);
    }
    HRESULT STDMETHODCALLTYPE skippedEntity(const wchar_t* name, int length) override
    {
        return m_target->skippedEntity(name, length);
    }

private:
    // Private, so that the object can be neither placed on the stack nor deleted directly; Release
    // is the one way it ends.
    ~ContentForwarder() {}

    LONG m_refs;
    // Holds a reference, so the target stays alive as long as the reader can still send events.
    ISAXContentHandlerPtr m_target;
};

} // namespace

// Returns the display in place before, so that a caller can put it back afterwards; null installs
// the message box again.
XmlErrorDisplay SetXmlErrorDisplay(XmlErrorDisplay display)
{
    const XmlErrorDisplay previous = g_errorDisplay;
    g_errorDisplay = display ? display : DefaultErrorDisplay;
    return previous;
}

// --- CXmlNodeWrapper ------------------------------------------------------------------------------

CXmlNodeWrapper::CXmlNodeWrapper() : m_bAutoRelease(TRUE)
{
}

// Takes over the reference passed in without adding one. With autoRelease FALSE the wrapper only
// borrows it, and the node must outlive the wrapper.
CXmlNodeWrapper::CXmlNodeWrapper(IXMLDOMNode* node, BOOL autoRelease) : m_bAutoRelease(autoRelease)
{
    m_xmlnode.Attach(node);
}

CXmlNodeWrapper::~CXmlNodeWrapper()
{
    // The smart pointer would release the node in its own destructor, which runs after this body;
    // detaching first leaves the reference with its owner.
    if (!m_bAutoRelease)
        m_xmlnode.Detach();
}

// Releases the node held so far and takes over the reference of the new one without adding to its
// count.
void CXmlNodeWrapper::Attach(IXMLDOMNode* node)
{
    m_xmlnode.Attach(node);
}

BOOL CXmlNodeWrapper::IsValid()
{
    return m_xmlnode ? TRUE : FALSE;
}

// A borrowed pointer: no reference is added, so the caller must not release it and can rely on it
// only while something else holds the node.
IXMLDOMNode* CXmlNodeWrapper::Interface()
{
    return m_xmlnode;
}

// Passes the held reference to the caller and leaves the wrapper empty, so IsValid answers FALSE
// afterwards.
IXMLDOMNode* CXmlNodeWrapper::Detach()
{
    return m_xmlnode.Detach();
}

// Used where an empty wrapper has to be an error, such as inserting a node or setting an
// attribute. Many getters answer zero, null or empty text instead.
IXMLDOMNodePtr CXmlNodeWrapper::NodeOrRaise()
{
    if (!m_xmlnode)
        _com_issue_error(E_POINTER);
    return m_xmlnode;
}

// Returns false and leaves text alone when the wrapper is empty, the node kind has no attributes
// or the name is not found. An attribute that is present but empty gives true with empty text, so
// the two cases stay distinct.
bool CXmlNodeWrapper::FindAttributeText(LPCTSTR valueName, CString& text)
{
    if (!m_xmlnode)
        return false;
    IXMLDOMNamedNodeMapPtr attributes;
    Check(m_xmlnode->get_attributes(&attributes));
    // Text and comment nodes, for example, have no attribute map: the call succeeds and gives
    // null.
    if (!attributes)
        return false;
    IXMLDOMNodePtr attribute;
    Check(attributes->getNamedItem(_bstr_t(XmlText(valueName)), &attribute));
    if (!attribute)
        return false;
    BSTR value = NULL;
    Check(attribute->get_text(&value));
    text = TakeText(value);
    return true;
}

// The default applies only when the attribute is missing; an attribute with an empty value returns
// that empty text.
CString CXmlNodeWrapper::GetAttributeText(LPCTSTR valueName, LPCTSTR defaultValue)
{
    CString text;
    if (FindAttributeText(valueName, text))
        return text;
    return CString(XmlText(defaultValue));
}

// True means that the attribute exists, not that it holds a number: "12px" gives 12 and "abc"
// gives 0, both with true. A missing attribute leaves value unchanged.
bool CXmlNodeWrapper::GetAttributeLong(LPCTSTR valueName, long& value)
{
    KEST_PRECONDITION(valueName != NULL);
    CString text;
    if (!FindAttributeText(valueName, text))
        return false;
    value = _wtoi(text);
    return true;
}

bool CXmlNodeWrapper::GetAttributeShort(LPCTSTR valueName, short& value)
{
    KEST_PRECONDITION(valueName != NULL);
    CString text;
    if (!FindAttributeText(valueName, text))
        return false;
    // The cast keeps the low 16 bits, so "70000" is read as 4464.
    value = static_cast<short>(_wtoi(text));
    return true;
}

bool CXmlNodeWrapper::GetAttributeDouble(LPCTSTR valueName, double& value)
{
    KEST_PRECONDITION(valueName != NULL);
    CString text;
    if (!FindAttributeText(valueName, text))
        return false;
    value = _wtof(text);
    return true;
}

bool CXmlNodeWrapper::GetAttributeFloat(LPCTSTR valueName, float& value)
{
    KEST_PRECONDITION(valueName != NULL);
    CString text;
    if (!FindAttributeText(valueName, text))
        return false;
    value = static_cast<float>(_wtof(text));
    return true;
}

bool CXmlNodeWrapper::GetAttributeBool(LPCTSTR valueName, bool& value)
{
    KEST_PRECONDITION(valueName != NULL);
    CString text;
    if (!FindAttributeText(valueName, text))
        return false;
    // The comparison is exact and matches what SetAttributeBool writes. "true" or "1" gives false
    // and leaves value unchanged, just like a missing attribute.
    if (text == L"True") {
        value = true;
        return true;
    }
    if (text == L"False") {
        value = false;
        return true;
    }
    return false;
}

void CXmlNodeWrapper::SetAttributeText(LPCTSTR valueName, LPCTSTR value)
{
    IXMLDOMNodePtr node = NodeOrRaise();
    IXMLDOMDocumentPtr document;
    Check(node->get_ownerDocument(&document));
    // A document node has no owner document, so setting an attribute on it does nothing.
    if (!document)
        return;
    IXMLDOMNamedNodeMapPtr attributes;
    Check(node->get_attributes(&attributes));
    if (!attributes)
        return;
    IXMLDOMAttributePtr attribute;
    Check(document->createAttribute(_bstr_t(XmlText(valueName)), &attribute));
    Check(attribute->put_text(_bstr_t(XmlText(value))));
    IXMLDOMNodePtr stored;
    // setNamedItem replaces an attribute of the same name, so setting a name twice leaves one
    // attribute with the last value. The smart pointer releases the node the call returns.
    Check(attributes->setNamedItem(attribute, &stored));
}

void CXmlNodeWrapper::SetAttributeLong(LPCTSTR valueName, long value)
{
    CString text;
    text.Format(L"%ld", value);
    SetAttributeText(valueName, text);
}

void CXmlNodeWrapper::SetAttributeShort(LPCTSTR valueName, short value)
{
    CString text;
    text.Format(L"%hd", value);
    SetAttributeText(valueName, text);
}

void CXmlNodeWrapper::SetAttributeDouble(LPCTSTR valueName, double value)
{
    CString text;
    // Writes six digits after the point: 0.5 becomes "0.500000" and 0.0000004 becomes "0.000000",
    // so small values do not survive a round trip.
    text.Format(L"%f", value);
    SetAttributeText(valueName, text);
}

void CXmlNodeWrapper::SetAttributeFloat(LPCTSTR valueName, float value)
{
    CString text;
    text.Format(L"%f", static_cast<double>(value));
    SetAttributeText(valueName, text);
}

void CXmlNodeWrapper::SetAttributeBool(LPCTSTR valueName, bool value)
{
    SetAttributeText(valueName, value ? L"True" : L"False");
}

int CXmlNodeWrapper::GetAttributeCount()
{
    if (!m_xmlnode)
        return 0;
    IXMLDOMNamedNodeMapPtr attributes;
    Check(m_xmlnode->get_attributes(&attributes));
    if (!attributes)
        return 0;
    long length = 0;
    Check(attributes->get_length(&length));
    return static_cast<int>(length);
}

CString CXmlNodeWrapper::GetAttributeName(int index)
{
    // An index out of range gives empty text rather than an error; with three attributes the valid
    // indexes are 0 to 2.
    if (!m_xmlnode || index < 0 || index >= GetAttributeCount())
        return CString();
    IXMLDOMNamedNodeMapPtr attributes;
    Check(m_xmlnode->get_attributes(&attributes));
    IXMLDOMNodePtr item;
    Check(attributes->get_item(index, &item));
    IXMLDOMAttributePtr attribute;
    // The map returns general nodes, and get_name needs the attribute interface; an item that
    // refuses it gives empty text.
    if (!item || FAILED(item->QueryInterface(IID_IXMLDOMAttribute, reinterpret_cast<void**>(&attribute))))
        return CString();
    BSTR name = NULL;
    Check(attribute->get_name(&name));
    return TakeText(name);
}

CString CXmlNodeWrapper::GetAttributeValue(int index)
{
    if (!m_xmlnode || index < 0 || index >= GetAttributeCount())
        return CString();
    IXMLDOMNamedNodeMapPtr attributes;
    Check(m_xmlnode->get_attributes(&attributes));
    IXMLDOMNodePtr item;
    Check(attributes->get_item(index, &item));
    IXMLDOMAttributePtr attribute;
    if (!item || FAILED(item->QueryInterface(IID_IXMLDOMAttribute, reinterpret_cast<void**>(&attribute))))
        return CString();
    BSTR text = NULL;
    Check(attribute->get_text(&text));
    return TakeText(text);
}

CString CXmlNodeWrapper::GetText()
{
    if (!m_xmlnode)
        return CString();
    BSTR text = NULL;
    Check(m_xmlnode->get_text(&text));
    return TakeText(text);
}

// On an element this replaces all of its children, child elements included, with the one text. An
// empty wrapper ignores the call.
void CXmlNodeWrapper::SetText(LPCTSTR text)
{
    if (!m_xmlnode)
        return;
    Check(m_xmlnode->put_text(_bstr_t(XmlText(text))));
}

int CXmlNodeWrapper::GetTextInt()
{
    // An empty wrapper gives 0, and so does text that does not start with a number, so 0 does not
    // prove that a number was there.
    return _wtoi(GetText());
}

void CXmlNodeWrapper::SetTextInt(int value)
{
    // An int in base 10 needs at most 12 characters with sign and terminator, as in -2147483648,
    // so the buffer cannot overflow.
    wchar_t text[34];
    _itow(value, text, 10);
    SetText(text);
}

CString CXmlNodeWrapper::GetXML()
{
    if (!m_xmlnode)
        return CString();
    BSTR xml = NULL;
    Check(m_xmlnode->get_xml(&xml));
    return TakeText(xml);
}

CString CXmlNodeWrapper::GetBaseName()
{
    if (!m_xmlnode)
        return CString();
    BSTR name = NULL;
    Check(m_xmlnode->get_baseName(&name));
    return TakeText(name);
}

CString CXmlNodeWrapper::GetNodeTypeString()
{
    if (!m_xmlnode)
        return CString();
    BSTR type = NULL;
    Check(m_xmlnode->get_nodeTypeString(&type));
    return TakeText(type);
}

// The pointer comes with a reference that the caller must release, for example by passing it to a
// CXmlNodeWrapper. Null means an empty wrapper or a node without a parent. The sibling getters
// follow the same rule.
IXMLDOMNode* CXmlNodeWrapper::GetParent()
{
    if (!m_xmlnode)
        return NULL;
    IXMLDOMNode* node = NULL;
    Check(m_xmlnode->get_parentNode(&node));
    return node;
}

IXMLDOMNode* CXmlNodeWrapper::GetPreviousSibling()
{
    if (!m_xmlnode)
        return NULL;
    IXMLDOMNode* node = NULL;
    Check(m_xmlnode->get_previousSibling(&node));
    return node;
}

IXMLDOMNode* CXmlNodeWrapper::GetNextSibling()
{
    if (!m_xmlnode)
        return NULL;
    IXMLDOMNode* node = NULL;
    Check(m_xmlnode->get_nextSibling(&node));
    return node;
}

// The index counts child nodes of every kind, comments and text included, not just elements. A
// negative index or one past the end gives null.
IXMLDOMNode* CXmlNodeWrapper::GetChild(int index)
{
    if (!m_xmlnode || index < 0)
        return NULL;
    IXMLDOMNodeListPtr children;
    Check(m_xmlnode->get_childNodes(&children));
    long length = 0;
    Check(children->get_length(&length));
    if (index >= length)
        return NULL;
    IXMLDOMNode* node = NULL;
    Check(children->get_item(index, &node));
    return node;
}

int CXmlNodeWrapper::GetChildCount()
{
    if (!m_xmlnode)
        return 0;
    IXMLDOMNodeListPtr children;
    Check(m_xmlnode->get_childNodes(&children));
    long length = 0;
    Check(children->get_length(&length));
    return static_cast<int>(length);
}

// Raises on an empty wrapper, unlike GetParent. A document node has no owner and gives null;
// otherwise the caller owns the reference returned.
IXMLDOMDocument* CXmlNodeWrapper::GetOwnerDocument()
{
    IXMLDOMNodePtr node = NodeOrRaise();
    IXMLDOMDocument* document = NULL;
    Check(node->get_ownerDocument(&document));
    return document;
}

// Returns the first match with a reference the caller owns. Null covers no match, a malformed
// expression and an empty wrapper alike, so the caller cannot tell them apart.
IXMLDOMNode* CXmlNodeWrapper::SelectSingleNode(LPCTSTR xpath)
{
    if (!m_xmlnode)
        return NULL;
    // Building the _bstr_t can throw a _com_error when memory runs out; the handler gives that the
    // same null result as a failed query.
    try {
        IXMLDOMNode* node = NULL;
        const HRESULT hr = m_xmlnode->selectSingleNode(_bstr_t(XmlText(xpath)), &node);
        if (FAILED(hr)) {
            if (node)
                node->Release();
            return NULL;
        }
        return node;
    } catch (_com_error&) {
        return NULL;
    }
}

// A query without matches still gives a list, with a count of 0; null means that the query failed
// or the wrapper is empty. The caller owns the list.
IXMLDOMNodeList* CXmlNodeWrapper::SelectNodes(LPCTSTR xpath)
{
    if (!m_xmlnode)
        return NULL;
    try {
        IXMLDOMNodeList* list = NULL;
        const HRESULT hr = m_xmlnode->selectNodes(_bstr_t(XmlText(xpath)), &list);
        if (FAILED(hr)) {
            if (list)
                list->Release();
            return NULL;
        }
        return list;
    } catch (_com_error&) {
        return NULL;
    }
}

// COM errors are displayed rather than raised, so the caller is not told of them. Nodes removed
// before the error stay removed.
void CXmlNodeWrapper::RemoveNodes(LPCTSTR xpath)
{
    if (!m_xmlnode)
        return;
    try {
        IXMLDOMNodeListPtr list;
        Check(m_xmlnode->selectNodes(_bstr_t(XmlText(xpath)), &list));
        // The whole selection first, so that removing a node cannot change what is selected.
        std::vector<IXMLDOMNodePtr> selected;
        long length = 0;
        Check(list->get_length(&length));
        for (long i = 0; i < length; ++i) {
            IXMLDOMNodePtr node;
            Check(list->get_item(i, &node));
            if (node)
                selected.push_back(node);
        }
        for (size_t i = 0; i < selected.size(); ++i) {
            IXMLDOMNodePtr parent;
            Check(selected[i]->get_parentNode(&parent));
            // Nodes without a parent, such as attributes or the document itself, can be selected
            // but not removed this way, so they are passed over.
            if (!parent)
                continue;
            IXMLDOMNodePtr removed;
            Check(parent->removeChild(selected[i], &removed));
        }
    } catch (_com_error& e) {
        g_errorDisplay(e.ErrorMessage());
    }
}

IXMLDOMDocumentPtr CXmlNodeWrapper::DocumentForNewNodes()
{
    IXMLDOMNodePtr node = NodeOrRaise();
    IXMLDOMDocumentPtr document;
    Check(node->get_ownerDocument(&document));
    if (!document) {
        // A document node has no owner: it makes its own nodes.
        Check(node->QueryInterface(IID_IXMLDOMDocument, reinterpret_cast<void**>(&document)));
    }
    return document;
}

// The element belongs to the document but is not yet in its tree; InsertBeforeNode gives it a
// place.
IXMLDOMNodePtr CXmlNodeWrapper::NewElement(LPCTSTR nodeName)
{
    IXMLDOMDocumentPtr document = DocumentForNewNodes();
    IXMLDOMNodePtr element;
    Check(document->createNode(_variant_t(static_cast<long>(NODE_ELEMENT)), _bstr_t(XmlText(nodeName)), _bstr_t(L""),
                               &element));
    return element;
}

// The last step shared by the insert methods. A null refNode appends at the end. Callers make sure
// first that the wrapper holds a node, and the reference returned passes to their own caller.
IXMLDOMNode* CXmlNodeWrapper::InsertBeforeNode(IXMLDOMNode* newNode, IXMLDOMNode* refNode)
{
    IXMLDOMNode* inserted = NULL;
    if (refNode)
        Check(m_xmlnode->insertBefore(newNode, _variant_t(static_cast<IDispatch*>(refNode), true), &inserted));
    else
        Check(m_xmlnode->appendChild(newNode, &inserted));
    return inserted;
}

// A negative index, or one at or past the child count, leaves the reference node null and so
// appends. With three children, index 1 puts the new node before the second child, while 3 and -1
// both put it last.
IXMLDOMNode* CXmlNodeWrapper::InsertAt(int index, IXMLDOMNode* newNode)
{
    IXMLDOMNodePtr before;
    if (index >= 0) {
        IXMLDOMNodeListPtr children;
        Check(m_xmlnode->get_childNodes(&children));
        long length = 0;
        Check(children->get_length(&length));
        if (index < length)
            Check(children->get_item(index, &before));
    }
    return InsertBeforeNode(newNode, before);
}

IXMLDOMNode* CXmlNodeWrapper::InsertNode(int index, LPCTSTR nodeName)
{
    NodeOrRaise();
    IXMLDOMNodePtr element = NewElement(nodeName);
    return InsertAt(index, element);
}

// Inserts a deep copy, so the node passed in stays where it is. The pointer returned is the copy;
// later changes to the original do not reach it.
IXMLDOMNode* CXmlNodeWrapper::InsertNode(int index, IXMLDOMNode* node)
{
    NodeOrRaise();
    if (!node)
        _com_issue_error(E_POINTER);
    IXMLDOMNodePtr copy;
    Check(node->cloneNode(VARIANT_TRUE, &copy));
    return InsertAt(index, copy);
}

// A null refNode is accepted and appends the new element, whereas InsertAfter raises E_POINTER for
// it.
IXMLDOMNode* CXmlNodeWrapper::InsertBefore(IXMLDOMNode* refNode, LPCTSTR nodeName)
{
    NodeOrRaise();
    IXMLDOMNodePtr element = NewElement(nodeName);
    return InsertBeforeNode(element, refNode);
}

IXMLDOMNode* CXmlNodeWrapper::InsertAfter(IXMLDOMNode* refNode, LPCTSTR nodeName)
{
    NodeOrRaise();
    if (!refNode)
        _com_issue_error(E_POINTER);
    IXMLDOMNodePtr element = NewElement(nodeName);
    IXMLDOMNodePtr next;
    // The DOM can only insert before a node, so the sibling after refNode becomes the reference.
    // For the last child it is null, and the element is appended.
    Check(refNode->get_nextSibling(&next));
    return InsertBeforeNode(element, next);
}

// Inserts the node itself, not a copy as InsertNode does, so a node that already has a place in a
// tree moves from there.
IXMLDOMNode* CXmlNodeWrapper::InsertAfter(IXMLDOMNode* refNode, IXMLDOMNode* node)
{
    NodeOrRaise();
    if (!refNode || !node)
        _com_issue_error(E_POINTER);
    IXMLDOMNodePtr next;
    Check(refNode->get_nextSibling(&next));
    return InsertBeforeNode(node, next);
}

// The removed node comes back with a reference the caller owns; a caller that drops the result
// leaks it.
IXMLDOMNode* CXmlNodeWrapper::RemoveChild(IXMLDOMNode* child)
{
    if (!m_xmlnode)
        return NULL;
    IXMLDOMNode* removed = NULL;
    Check(m_xmlnode->removeChild(child, &removed));
    return removed;
}

IXMLDOMNode* CXmlNodeWrapper::ReplaceChild(IXMLDOMNode* oldChild, IXMLDOMNode* newChild)
{
    if (!m_xmlnode)
        return NULL;
    IXMLDOMNodePtr replaced;
    Check(m_xmlnode->replaceChild(newChild, oldChild, &replaced));
    // The result is newChild itself, not the node it replaced. The added reference lets the caller
    // release it like the other results, while the replaced node is released here.
    if (newChild)
        newChild->AddRef();
    return newChild;
}

// --- CXmlDocumentWrapper --------------------------------------------------------------------------

namespace {

// The children that carry content: not white space between elements, not the XML declaration
// (whose attributes a writer sets anew).
std::vector<IXMLDOMNodePtr> ContentChildren(IXMLDOMNode* node)
{
    std::vector<IXMLDOMNodePtr> children;
    IXMLDOMNodeListPtr list;
    Check(node->get_childNodes(&list));
    long length = 0;
    Check(list->get_length(&length));
    for (long i = 0; i < length; ++i) {
        IXMLDOMNodePtr child;
        Check(list->get_item(i, &child));
        if (!child)
            continue;
        DOMNodeType type = NODE_INVALID;
        Check(child->get_nodeType(&type));
        // Only plain text is tested: a CDATA section has a node type of its own and is kept even
        // when it holds nothing but blanks.
        if (type == NODE_TEXT) {
            BSTR text = NULL;
            Check(child->get_text(&text));
            const CString value = TakeText(text);
            // True when the leading run of blanks is the whole text: for a space and a line feed
            // it is 2 of 2, for " a" it is 1 of 2. Empty text matches too and is skipped.
            if (value.SpanIncluding(L" \t\r\n").GetLength() == value.GetLength())
                continue;
        } else if (type == NODE_PROCESSING_INSTRUCTION) {
            BSTR name = NULL;
            Check(child->get_nodeName(&name));
            if (TakeText(name) == L"xml")
                continue;
        }
        children.push_back(child);
    }
    return children;
}

CString NameOf(IXMLDOMNode* node)
{
    BSTR name = NULL;
    Check(node->get_nodeName(&name));
    return TakeText(name);
}

CString ValueOf(IXMLDOMNode* node)
{
    _variant_t value;
    Check(node->get_nodeValue(&value));
    // Elements have no value of their own; the variant then holds no string and the result is
    // empty, which compares equal on both sides.
    if (value.vt != VT_BSTR)
        return CString();
    return CString(value.bstrVal, static_cast<int>(SysStringLen(value.bstrVal)));
}

// The order of attributes does not count. Equal numbers, with each attribute of the first found by
// name and value in the second, mean equal sets, because names are unique within an element.
bool SameAttributes(IXMLDOMNode* a, IXMLDOMNode* b)
{
    IXMLDOMNamedNodeMapPtr first, second;
    Check(a->get_attributes(&first));
    Check(b->get_attributes(&second));
    // Node kinds without attributes give null maps: two nulls are equal, one null is a difference.
    if (!first || !second)
        return !first && !second;
    long length = 0, otherLength = 0;
    Check(first->get_length(&length));
    Check(second->get_length(&otherLength));
    if (length != otherLength)
        return false;
    for (long i = 0; i < length; ++i) {
        IXMLDOMNodePtr attribute, other;
        Check(first->get_item(i, &attribute));
        Check(second->getNamedItem(_bstr_t(NameOf(attribute).GetString()), &other));
        if (!other || ValueOf(attribute) != ValueOf(other))
            return false;
    }
    return true;
}

// Whether two trees hold the same nodes, names, values and attributes, ignoring the white space
// between elements.
bool SameContent(IXMLDOMNode* a, IXMLDOMNode* b)
{
    // The two nodes passed in are not compared themselves, only what lies below them, in order.
    // The recursion ends at nodes without content children.
    const std::vector<IXMLDOMNodePtr> first = ContentChildren(a);
    const std::vector<IXMLDOMNodePtr> second = ContentChildren(b);
    if (first.size() != second.size())
        return false;
    for (size_t i = 0; i < first.size(); ++i) {
        DOMNodeType type = NODE_INVALID, otherType = NODE_INVALID;
        Check(first[i]->get_nodeType(&type));
        Check(second[i]->get_nodeType(&otherType));
        // The order matters for cost: the first difference in type, name, value or attributes ends
        // the comparison before it descends into the children.
        if (type != otherType || NameOf(first[i]) != NameOf(second[i]) || ValueOf(first[i]) != ValueOf(second[i]) ||
            !SameAttributes(first[i], second[i]) || !SameContent(first[i], second[i]))
            return false;
    }
    return true;
}

// COM for the calling thread: multithreaded when it has no apartment; otherwise the apartment it
// has, entered once more. True when the second form succeeded and must be balanced.
bool InitializeCom()
{
    // On a thread already in a single-threaded apartment, such as a typical user-interface thread,
    // this call fails with RPC_E_CHANGED_MODE. CoInitialize then succeeds because the mode
    // matches, and the result is true.
    if (SUCCEEDED(CoInitializeEx(NULL, COINIT_MULTITHREADED)))
        return false;
    return SUCCEEDED(CoInitialize(NULL));
}

} // namespace

CXmlDocumentWrapper::CXmlDocumentWrapper() : m_bCoInitialized(InitializeCom())
{
    // C++ runs no destructor for an object whose constructor throws, so COM is balanced here
    // before the exception goes on.
    try {
        CreateDocument();
    } catch (...) {
        if (m_bCoInitialized)
            CoUninitialize();
        throw;
    }
}

// Takes over the caller's reference without adding one. A null document is accepted and gives a
// wrapper for which IsValid answers FALSE.
CXmlDocumentWrapper::CXmlDocumentWrapper(IXMLDOMDocument* document) : m_bCoInitialized(InitializeCom())
{
    m_xmldoc.Attach(document);
}

// The smart pointer's own destructor would run only after this body, and so after CoUninitialize.
CXmlDocumentWrapper::~CXmlDocumentWrapper()
{
    m_xmldoc.Attach(NULL);  // the document goes before COM is balanced
    if (m_bCoInitialized)
        CoUninitialize();
}

void CXmlDocumentWrapper::CreateDocument()
{
    IXMLDOMDocumentPtr document;
    Check(CoCreateInstance(CLSID_DOMDocument, NULL, CLSCTX_ALL, IID_IXMLDOMDocument,
                           reinterpret_cast<void**>(&document)));
    // Queries are XPath, whatever the library's default selection language.
    IXMLDOMDocument2Ptr document2;
    // The result of setProperty is not checked, and a document without this interface is kept as
    // it is.
    if (SUCCEEDED(document->QueryInterface(IID_IXMLDOMDocument2, reinterpret_cast<void**>(&document2))))
        document2->setProperty(_bstr_t(L"SelectionLanguage"), _variant_t(L"XPath"));
    // Assigned last, so a failure above leaves the wrapper's earlier state alone.
    m_xmldoc = document;
}

void CXmlDocumentWrapper::Attach(IXMLDOMDocument* document)
{
    m_xmldoc.Attach(document);
}

BOOL CXmlDocumentWrapper::IsValid()
{
    return m_xmldoc ? TRUE : FALSE;
}

// Borrowed like the pointer of CXmlNodeWrapper::Interface: no reference is added, so the caller
// must not release it.
IXMLDOMDocument* CXmlDocumentWrapper::Interface()
{
    return m_xmldoc;
}

// The caller now owns the document, and the wrapper's destructor will no longer release it. COM
// must stay initialized for as long as the document is used.
IXMLDOMDocument* CXmlDocumentWrapper::Detach()
{
    return m_xmldoc.Detach();
}

IXMLDOMDocumentPtr CXmlDocumentWrapper::DocumentOrRaise()
{
    if (!m_xmldoc)
        _com_issue_error(E_POINTER);
    return m_xmldoc;
}

bool CXmlDocumentWrapper::Load(LPCTSTR path)
{
    if (!m_xmldoc)
        return false;
    // MSXML loads asynchronously by default; without this the load could return before the tree is
    // complete.
    Check(m_xmldoc->put_async(VARIANT_FALSE));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    const HRESULT hr = m_xmldoc->load(_variant_t(XmlText(path)), &loaded);
    // A file that does not parse gives a success code with loaded false, so both have to be
    // tested.
    return SUCCEEDED(hr) && loaded == VARIANT_TRUE;
}

// Malformed text gives false, but a failed HRESULT raises here, while Load turns it into false.
bool CXmlDocumentWrapper::LoadXML(LPCTSTR text)
{
    if (!m_xmldoc)
        return false;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    Check(m_xmldoc->loadXML(_bstr_t(XmlText(text)), &loaded));
    return loaded == VARIANT_TRUE;
}

bool CXmlDocumentWrapper::Save(LPCTSTR path, bool indent)
{
    try {
        if (!m_xmldoc)
            return false;
        CString target(XmlText(path));
        // Without a path the document goes back to the file it was loaded from. A document with no
        // URL, such as one built from text, gives false.
        if (target.IsEmpty())
            target = FilePathOfUrl(GetUrl());
        if (target.IsEmpty())
            return false;
        // Done before the file is written: when Reindent raises, nothing is saved and the result
        // is false.
        if (indent)
            Reindent();
        Check(m_xmldoc->save(_variant_t(target.GetString())));
        return true;
    } catch (CException* e) {
        // MFC throws its exceptions as pointers that the handler must delete; the general handler
        // below could not free them.
        e->Delete();
        return false;
    } catch (...) {
        return false;
    }
}

// Swaps the document's tree for an indented one with the same content. The new bytes are first
// tried in a separate copy and loaded into the document only after the comparison succeeds. Node
// pointers fetched earlier refer to the old tree, so fetch them again after an indented save.
void CXmlDocumentWrapper::Reindent()
{
    IXMLDOMDocumentPtr document = DocumentOrRaise();

    // The document's own bytes, parsed by a SAX reader whose events an indenting writer turns into
    // new bytes; comments, CDATA sections and declarations go to the writer too.
    StreamPtr original = NewMemoryStream();
    Check(document->save(UnknownVariant(original)));
    Rewind(original);

    IMXWriterPtr writer;
    Check(CoCreateInstance(CLSID_MXXMLWriter, NULL, CLSCTX_ALL, IID_IMXWriter, reinterpret_cast<void**>(&writer)));
    Check(writer->put_indent(VARIANT_TRUE));
    Check(writer->put_encoding(_bstr_t(L"utf-8")));
    Check(writer->put_standalone(VARIANT_FALSE));
    StreamPtr indented = NewMemoryStream();
    // With a stream as its output the writer produces bytes in the encoding set above.
    Check(writer->put_output(UnknownVariant(indented)));

    ISAXXMLReaderPtr reader;
    Check(CoCreateInstance(CLSID_SAXXMLReader, NULL, CLSCTX_ALL, IID_ISAXXMLReader, reinterpret_cast<void**>(&reader)));
    ISAXContentHandlerPtr content;
    Check(writer->QueryInterface(IID_ISAXContentHandler, reinterpret_cast<void**>(&content)));
    ISAXContentHandlerPtr forwarder;
    // Attach takes over the count of one that the constructor starts with.
    forwarder.Attach(new ContentForwarder(content));
    Check(reader->putContentHandler(forwarder));
    ISAXLexicalHandlerPtr lexical;
    Check(writer->QueryInterface(IID_ISAXLexicalHandler, reinterpret_cast<void**>(&lexical)));
    // The content handler alone receives neither comments nor CDATA boundaries. Without this
    // property comments would be lost and SameContent would reject the result.
    Check(reader->putProperty(L"http://xml.org/sax/properties/lexical-handler", UnknownVariant(lexical)));
    ISAXDeclHandlerPtr declarations;
    Check(writer->QueryInterface(IID_ISAXDeclHandler, reinterpret_cast<void**>(&declarations)));
    Check(reader->putProperty(L"http://xml.org/sax/properties/declaration-handler", UnknownVariant(declarations)));

    Check(reader->parse(UnknownVariant(original)));
    // Pushes out what the writer still buffers; otherwise the stream could end in the middle of
    // the document.
    Check(writer->flush());

    // The indentation is white space between elements: keep it while the new bytes load. They
    // replace the content only when they hold the same content: a writer that drops or alters
    // anything must not cost the document a byte.
    CXmlDocumentWrapper copy;
    // Synchronous, so that the comparison below sees a complete tree.
    Check(copy.m_xmldoc->put_async(VARIANT_FALSE));
    Check(copy.m_xmldoc->put_preserveWhiteSpace(VARIANT_TRUE));
    VARIANT_BOOL loaded = VARIANT_FALSE;
    Rewind(indented);
    Check(copy.m_xmldoc->load(UnknownVariant(indented), &loaded));
    // Up to here only the copy has been loaded, so raising now leaves the document exactly as it
    // was.
    if (loaded != VARIANT_TRUE || !SameContent(document, copy.m_xmldoc))
        _com_issue_error(E_FAIL);

    // Read before it is changed, so that later loads treat white space as the caller had set it.
    VARIANT_BOOL preserve = VARIANT_FALSE;
    Check(document->get_preserveWhiteSpace(&preserve));
    Check(document->put_async(VARIANT_FALSE));
    Check(document->put_preserveWhiteSpace(VARIANT_TRUE));
    Rewind(indented);
    const HRESULT hr = document->load(UnknownVariant(indented), &loaded);
    // Put back before the result is examined, so it also applies to the recovery load below. The
    // call is not checked, because raising here would skip that recovery.
    document->put_preserveWhiteSpace(preserve);
    if (FAILED(hr) || loaded != VARIANT_TRUE) {
        // A failed load empties the document: put the original content back.
        Rewind(original);
        VARIANT_BOOL restored = VARIANT_FALSE;
        document->load(UnknownVariant(original), &restored);
        // The caller gets the error of the failed load, not that of the recovery. E_FAIL stands in
        // when the load reported a success code but loaded nothing.
        _com_issue_error(FAILED(hr) ? hr : E_FAIL);
    }
}

IXMLDOMNode* CXmlDocumentWrapper::GetRootElement()
{
    if (!m_xmldoc)
        return NULL;
    IXMLDOMElementPtr root;
    Check(m_xmldoc->get_documentElement(&root));
    if (!root)
        return NULL;
    IXMLDOMNode* node = NULL;
    // The query adds the reference that the caller receives; root releases its own on return.
    Check(root->QueryInterface(IID_IXMLDOMNode, reinterpret_cast<void**>(&node)));
    return node;
}

CString CXmlDocumentWrapper::GetXML()
{
    if (!m_xmldoc)
        return CString();
    BSTR xml = NULL;
    Check(m_xmldoc->get_xml(&xml));
    return TakeText(xml);
}

// Raises E_POINTER on an empty wrapper, where GetXML gives empty text. Save checks for a document
// before calling it.
CString CXmlDocumentWrapper::GetUrl()
{
    IXMLDOMDocumentPtr document = DocumentOrRaise();
    BSTR url = NULL;
    Check(document->get_url(&url));
    return TakeText(url);
}

// The copy shares no nodes with this document, so either can change without affecting the other.
// The caller owns the result; null means an empty wrapper.
IXMLDOMDocument* CXmlDocumentWrapper::Clone()
{
    if (!m_xmldoc)
        return NULL;
    CXmlDocumentWrapper copy;
    IXMLDOMNodePtr first;
    Check(m_xmldoc->get_firstChild(&first));
    // A document without children has nothing to parse, and loading its bytes would fail; the
    // result is then the new empty document.
    if (first) {
        // Saved into the copy through the document's own bytes.
        StreamPtr bytes = NewMemoryStream();
        Check(m_xmldoc->save(UnknownVariant(bytes)));
        Rewind(bytes);
        VARIANT_BOOL preserve = VARIANT_FALSE;
        Check(m_xmldoc->get_preserveWhiteSpace(&preserve));
        // Has to come before the load, because white space is kept or dropped while parsing.
        Check(copy.m_xmldoc->put_preserveWhiteSpace(preserve));
        Check(copy.m_xmldoc->put_async(VARIANT_FALSE));
        VARIANT_BOOL loaded = VARIANT_FALSE;
        Check(copy.m_xmldoc->load(UnknownVariant(bytes), &loaded));
        if (loaded != VARIANT_TRUE)
            _com_issue_error(E_FAIL);
    }
    // Detaching hands the only reference to the caller, so the destructor of copy has no document
    // left to release.
    return copy.Detach();
}

// --- CXmlNodeListWrapper --------------------------------------------------------------------------

CXmlNodeListWrapper::CXmlNodeListWrapper()
{
}

// Takes over the reference passed in, such as the one from SelectNodes, and releases it with the
// wrapper.
CXmlNodeListWrapper::CXmlNodeListWrapper(IXMLDOMNodeList* list)
{
    m_xmlnodelist.Attach(list);
}

CXmlNodeListWrapper::~CXmlNodeListWrapper()
{
}

void CXmlNodeListWrapper::Attach(IXMLDOMNodeList* list)
{
    m_xmlnodelist.Attach(list);
}

BOOL CXmlNodeListWrapper::IsValid()
{
    return m_xmlnodelist ? TRUE : FALSE;
}

int CXmlNodeListWrapper::Count()
{
    if (!m_xmlnodelist)
        return 0;
    long length = 0;
    Check(m_xmlnodelist->get_length(&length));
    return static_cast<int>(length);
}

// Reads by position without moving the place that Next continues from. The caller owns the node;
// an index out of range gives null.
IXMLDOMNode* CXmlNodeListWrapper::GetItem(int index)
{
    if (!m_xmlnodelist || index < 0 || index >= Count())
        return NULL;
    IXMLDOMNode* node = NULL;
    Check(m_xmlnodelist->get_item(index, &node));
    return node;
}

// Moves forward by one node at each call and gives null after the last; Reset goes back to before
// the first. The caller owns each node returned.
IXMLDOMNode* CXmlNodeListWrapper::Next()
{
    if (!m_xmlnodelist)
        return NULL;
    IXMLDOMNode* node = NULL;
    Check(m_xmlnodelist->nextNode(&node));
    return node;
}

void CXmlNodeListWrapper::Reset()
{
    if (m_xmlnodelist)
        Check(m_xmlnodelist->reset());
}

IXMLDOMDocument* CXmlNodeListWrapper::AsDocument()
{
    if (!m_xmlnodelist)
        return NULL;
    CXmlDocumentWrapper document;
    if (!document.LoadXML(L"<NodeList></NodeList>"))
        _com_issue_error(E_FAIL);
    // Declared after document, so it is destroyed first: the root node is released before the
    // destructor of document balances COM.
    CXmlNodeWrapper root(document.GetRootElement());
    const int count = Count();
    for (int i = 0; i < count; ++i) {
        CXmlNodeWrapper item(GetItem(i));
        // The child count as index appends, so the order of the list is kept. InsertNode clones,
        // so the listed nodes stay in their own document, and the temporary wrapper releases the
        // reference to each copy.
        if (item.IsValid())
            CXmlNodeWrapper inserted(root.InsertNode(root.GetChildCount(), item.Interface()));
    }
    return document.Detach();
}
