#pragma once
// CString-based wrappers over the MSXML document object model, used through COM.
//
//   CXmlDocumentWrapper doc;                       // initialises COM for this thread
//   if (!doc.Load(path)) ...                       // missing, unreadable or malformed file
//   CXmlNodeWrapper root(doc.GetRootElement());
//   CXmlNodeWrapper node(root.SelectSingleNode(L"/config/item[@name='port']"));
//   if (node.IsValid()) {
//       CString port = node.GetAttributeText(L"value", L"");
//       node.SetAttributeText(L"value", L"8080");
//   }
//   if (!doc.Save(path, false)) ...
//
// Ownership: a constructor or Attach that receives an interface pointer takes over the caller's
// reference. Operations that return an interface pointer return a new reference that the caller
// releases, usually by handing it to a wrapper. Interface() lends the held pointer; Detach() hands
// the held reference over and empties the wrapper.
//
// Errors: a failing MSXML call raises _com_error with its HRESULT. Operations marked "needs a
// node" (or a document) raise _com_error(E_POINTER) on an empty wrapper; every other operation
// answers an empty result (null, empty text, 0 or false) for an empty wrapper.
//
// Include this header before <msxml2.h>: it declares the smart pointers the wrappers use, which
// must not meet those <comdef.h> would declare after <msxml2.h>.
#if defined(__msxml2_h__)
#error "include XML/XmlNodeWrapper.h before <msxml2.h>"
#endif
#include <comdef.h>
#include <msxml2.h>

#include <afx.h>

_COM_SMARTPTR_TYPEDEF(IXMLDOMDocument, IID_IXMLDOMDocument);
_COM_SMARTPTR_TYPEDEF(IXMLDOMNode, IID_IXMLDOMNode);
_COM_SMARTPTR_TYPEDEF(IXMLDOMNodeList, IID_IXMLDOMNodeList);
_COM_SMARTPTR_TYPEDEF(IXMLDOMNamedNodeMap, IID_IXMLDOMNamedNodeMap);
_COM_SMARTPTR_TYPEDEF(IXMLDOMAttribute, IID_IXMLDOMAttribute);
_COM_SMARTPTR_TYPEDEF(IXMLDOMElement, IID_IXMLDOMElement);

// One DOM node.
class CXmlNodeWrapper
{
public:
    CXmlNodeWrapper();  // empty; releases what it is later given
    // Takes over node; with autoRelease false the destructor forgets the node without releasing it.
    explicit CXmlNodeWrapper(IXMLDOMNode* node, BOOL autoRelease = TRUE);
    virtual ~CXmlNodeWrapper();
    CXmlNodeWrapper(const CXmlNodeWrapper&) = delete;
    CXmlNodeWrapper& operator=(const CXmlNodeWrapper&) = delete;

    void Attach(IXMLDOMNode* node);  // releases the node held before
    BOOL IsValid();
    IXMLDOMNode* Interface();
    IXMLDOMNode* Detach();

    // Attributes by name. The typed readers answer false and leave value alone when the attribute
    // is missing; a null name raises PreconditionFailed0 ("valueName != NULL").
    CString GetAttributeText(LPCTSTR valueName, LPCTSTR defaultValue);
    bool GetAttributeLong(LPCTSTR valueName, long& value);
    bool GetAttributeShort(LPCTSTR valueName, short& value);
    bool GetAttributeDouble(LPCTSTR valueName, double& value);
    bool GetAttributeFloat(LPCTSTR valueName, float& value);
    bool GetAttributeBool(LPCTSTR valueName, bool& value);  // exactly "True" or "False"
    // Needs a node. Creates or replaces the attribute; nothing happens for a node without an owner
    // document or without attributes (a document, a text node).
    void SetAttributeText(LPCTSTR valueName, LPCTSTR value);
    void SetAttributeLong(LPCTSTR valueName, long value);      // "%ld"
    void SetAttributeShort(LPCTSTR valueName, short value);    // "%hd"
    void SetAttributeDouble(LPCTSTR valueName, double value);  // "%f"
    void SetAttributeFloat(LPCTSTR valueName, float value);    // "%f"
    void SetAttributeBool(LPCTSTR valueName, bool value);      // "True" / "False"

    // Attributes by index.
    int GetAttributeCount();
    CString GetAttributeName(int index);
    CString GetAttributeValue(int index);

    // The node's own text and names.
    CString GetText();
    void SetText(LPCTSTR text);
    int GetTextInt();
    void SetTextInt(int value);
    CString GetXML();
    CString GetBaseName();
    CString GetNodeTypeString();  // "element", "text", ...

    // Navigation: new references, null when there is no such node.
    IXMLDOMNode* GetParent();
    IXMLDOMNode* GetPreviousSibling();
    IXMLDOMNode* GetNextSibling();
    IXMLDOMNode* GetChild(int index);
    int GetChildCount();
    IXMLDOMDocument* GetOwnerDocument();  // needs a node

    // XPath selection; a malformed query gives null instead of an error.
    IXMLDOMNode* SelectSingleNode(LPCTSTR xpath);
    IXMLDOMNodeList* SelectNodes(LPCTSTR xpath);
    // Removes every selected node from its parent; an error is shown to the user (see
    // SetXmlErrorDisplay) and ends the operation.
    void RemoveNodes(LPCTSTR xpath);

    // Changing the tree; each needs a node and returns the inserted node. An index without a
    // child there appends. InsertNode with a node inserts a deep copy of it, InsertAfter with a
    // node moves that very node.
    IXMLDOMNode* InsertNode(int index, LPCTSTR nodeName);
    IXMLDOMNode* InsertNode(int index, IXMLDOMNode* node);
    IXMLDOMNode* InsertBefore(IXMLDOMNode* refNode, LPCTSTR nodeName);
    IXMLDOMNode* InsertAfter(IXMLDOMNode* refNode, LPCTSTR nodeName);
    IXMLDOMNode* InsertAfter(IXMLDOMNode* refNode, IXMLDOMNode* node);
    IXMLDOMNode* RemoveChild(IXMLDOMNode* child);  // the removed node
    IXMLDOMNode* ReplaceChild(IXMLDOMNode* oldChild, IXMLDOMNode* newChild);  // newChild, now in the tree

private:
    IXMLDOMNodePtr NodeOrRaise();
    IXMLDOMDocumentPtr DocumentForNewNodes();
    bool FindAttributeText(LPCTSTR valueName, CString& text);
    IXMLDOMNodePtr NewElement(LPCTSTR nodeName);
    IXMLDOMNode* InsertAt(int index, IXMLDOMNode* newNode);
    IXMLDOMNode* InsertBeforeNode(IXMLDOMNode* newNode, IXMLDOMNode* refNode);

    BOOL m_bAutoRelease;
    IXMLDOMNodePtr m_xmlnode;
};

// One DOM document. Constructing one initialises COM on the calling thread: multithreaded when
// the thread has no apartment yet (left in force), otherwise CoInitialize, balanced by the
// destructor. Documents it creates use XPath for selections.
class CXmlDocumentWrapper
{
public:
    CXmlDocumentWrapper();  // a new empty document
    explicit CXmlDocumentWrapper(IXMLDOMDocument* document);  // takes it over
    virtual ~CXmlDocumentWrapper();
    CXmlDocumentWrapper(const CXmlDocumentWrapper&) = delete;
    CXmlDocumentWrapper& operator=(const CXmlDocumentWrapper&) = delete;

    void Attach(IXMLDOMDocument* document);
    BOOL IsValid();
    IXMLDOMDocument* Interface();
    IXMLDOMDocument* Detach();

    // False for a file that is missing, unreadable or malformed; never raises for those.
    bool Load(LPCTSTR path);
    bool LoadXML(LPCTSTR text);
    // Saves to path, or to the file the document was loaded from when path is empty; indent
    // re-indents the document first. False for an empty wrapper or any failure.
    bool Save(LPCTSTR path, bool indent);
    // Replaces the content with an indented copy of itself. Raises, leaving the document as it
    // was, when the copy would not hold exactly the same content (white space between elements
    // aside).
    void Reindent();

    IXMLDOMNode* GetRootElement();
    CString GetXML();
    CString GetUrl();  // needs a document; empty when it was not loaded from a URL
    // A new document holding a copy of this one (null for an empty wrapper).
    IXMLDOMDocument* Clone();

private:
    IXMLDOMDocumentPtr DocumentOrRaise();
    void CreateDocument();

    IXMLDOMDocumentPtr m_xmldoc;
    bool m_bCoInitialized;
};

// One node list.
class CXmlNodeListWrapper
{
public:
    CXmlNodeListWrapper();
    explicit CXmlNodeListWrapper(IXMLDOMNodeList* list);  // takes it over
    virtual ~CXmlNodeListWrapper();
    CXmlNodeListWrapper(const CXmlNodeListWrapper&) = delete;
    CXmlNodeListWrapper& operator=(const CXmlNodeListWrapper&) = delete;

    void Attach(IXMLDOMNodeList* list);
    BOOL IsValid();
    int Count();
    IXMLDOMNode* GetItem(int index);
    IXMLDOMNode* Next();  // null past the end
    void Reset();
    // A new document whose root element "NodeList" holds deep copies of the items, in order.
    IXMLDOMDocument* AsDocument();

private:
    IXMLDOMNodeListPtr m_xmlnodelist;
};

// Where CXmlNodeWrapper::RemoveNodes shows an error: by default a message box without owner and
// with an empty caption. Returns the display in place before; null restores the default.
typedef void (*XmlErrorDisplay)(LPCTSTR text);
XmlErrorDisplay SetXmlErrorDisplay(XmlErrorDisplay display);
