/*
 * Keeps strings in a doubly linked list whose nodes are allocated one by one and owned by the
 * list. A POSITION is a node pointer in another type, so lookups and iteration hand one out and
 * edits take it back through ToNode. Each insertion or removal must keep the neighbour links,
 * m_pHead, m_pTail and m_nCount in step, because the bulk adds and FindIndex rely on the count
 * matching the chain.
 */
#include <afxcoll.h>

CStringList::CStringList(INT_PTR /*nBlockSize*/) : m_pHead(NULL), m_pTail(NULL), m_nCount(0)
{
}

CStringList::~CStringList()
{
    RemoveAll();
}

// Null is the one bad value caught here. The caller must pass a position from this list whose node
// has not been removed.
CStringList::Node* CStringList::ToNode(POSITION pos)
{
    if (!pos)
        vyx_mfc_detail::ThrowInvalidArg();
    return reinterpret_cast<Node*>(pos);
}

CString& CStringList::GetHead()
{
    return ToNode(GetHeadPosition())->data;
}

const CString& CStringList::GetHead() const
{
    return ToNode(GetHeadPosition())->data;
}

CString& CStringList::GetTail()
{
    return ToNode(GetTailPosition())->data;
}

const CString& CStringList::GetTail() const
{
    return ToNode(GetTailPosition())->data;
}

CString CStringList::RemoveHead()
{
    // Copied first because RemoveAt deletes the node that holds the string. A null head position
    // throws here, before anything changes.
    CString value = GetHead();
    RemoveAt(GetHeadPosition());
    return value;
}

CString CStringList::RemoveTail()
{
    CString value = GetTail();
    RemoveAt(GetTailPosition());
    return value;
}

POSITION CStringList::AddHead(const CString& newElement)
{
    // The initialisers run next, previous, data. Allocating before any link is touched leaves the
    // list as it was if this throws.
    Node* node = new Node{m_pHead, NULL, newElement};
    // With no old head the list was empty, so the new node is also the tail.
    if (m_pHead)
        m_pHead->pPrev = node;
    else
        m_pTail = node;
    m_pHead = node;
    ++m_nCount;
    return ToPosition(node);
}

POSITION CStringList::AddTail(const CString& newElement)
{
    Node* node = new Node{NULL, m_pTail, newElement};
    if (m_pTail)
        m_pTail->pNext = node;
    else
        m_pHead = node;
    m_pTail = node;
    ++m_nCount;
    return ToPosition(node);
}

void CStringList::AddHead(const CStringList* pNewList)
{
    if (!pNewList)
        vyx_mfc_detail::ThrowInvalidArg();
    // Walk backwards so the other list's order is kept in front of ours; snapshot the count so
    // adding a list to itself terminates.
    INT_PTR n = pNewList->m_nCount;
    Node* p = pNewList->m_pTail;
    for (INT_PTR i = 0; i < n && p; ++i)
    {
        // Adding [a, b] to itself adds b, then a, giving [a, b, a, b]. By then the old head's
        // pPrev leads to a new node, so the count ends the loop, not a null link.
        Node* prev = p->pPrev;
        AddHead(p->data);
        p = prev;
    }
}

void CStringList::AddTail(const CStringList* pNewList)
{
    if (!pNewList)
        vyx_mfc_detail::ThrowInvalidArg();
    // The count is taken before anything is added: when the list is added to itself, pNext keeps
    // leading to fresh nodes and would never reach null.
    INT_PTR n = pNewList->m_nCount;
    Node* p = pNewList->m_pHead;
    for (INT_PTR i = 0; i < n && p; ++i)
    {
        Node* next = p->pNext;
        AddTail(p->data);
        p = next;
    }
}

void CStringList::RemoveAll()
{
    Node* p = m_pHead;
    while (p)
    {
        // Read the link before delete frees the node holding it.
        Node* next = p->pNext;
        delete p;
        p = next;
    }
    // Cleared so that the list can be filled again after RemoveAll.
    m_pHead = m_pTail = NULL;
    m_nCount = 0;
}

CString& CStringList::GetNext(POSITION& rPosition)
{
    Node* node = ToNode(rPosition);
    // Returns the current element and steps past it, leaving null after the last one, which ends
    // the caller's loop. To remove the returned element, save the position before the call.
    rPosition = ToPosition(node->pNext);
    return node->data;
}

const CString& CStringList::GetNext(POSITION& rPosition) const
{
    Node* node = ToNode(rPosition);
    rPosition = ToPosition(node->pNext);
    return node->data;
}

CString& CStringList::GetPrev(POSITION& rPosition)
{
    Node* node = ToNode(rPosition);
    rPosition = ToPosition(node->pPrev);
    return node->data;
}

const CString& CStringList::GetPrev(POSITION& rPosition) const
{
    Node* node = ToNode(rPosition);
    rPosition = ToPosition(node->pPrev);
    return node->data;
}

CString& CStringList::GetAt(POSITION position)
{
    return ToNode(position)->data;
}

const CString& CStringList::GetAt(POSITION position) const
{
    return ToNode(position)->data;
}

void CStringList::SetAt(POSITION pos, const CString& newElement)
{
    ToNode(pos)->data = newElement;
}

void CStringList::RemoveAt(POSITION position)
{
    // For a sole element both else branches run, leaving head and tail null. Positions of other
    // nodes stay usable.
    Node* node = ToNode(position);
    if (node->pPrev)
        node->pPrev->pNext = node->pNext;
    else
        m_pHead = node->pNext;
    if (node->pNext)
        node->pNext->pPrev = node->pPrev;
    else
        m_pTail = node->pPrev;
    delete node;
    --m_nCount;
}

POSITION CStringList::InsertBefore(POSITION position, const CString& newElement)
{
    // A null position means the front of the list here rather than an error.
    if (!position)
        return AddHead(newElement);
    Node* at = ToNode(position);
    Node* node = new Node{at, at->pPrev, newElement};
    if (at->pPrev)
        at->pPrev->pNext = node;
    else
        m_pHead = node;
    // Must come after the predecessor is relinked; set earlier, at->pPrev would already be the new
    // node, which would then point to itself.
    at->pPrev = node;
    ++m_nCount;
    return ToPosition(node);
}

POSITION CStringList::InsertAfter(POSITION position, const CString& newElement)
{
    // A null position means the end of the list.
    if (!position)
        return AddTail(newElement);
    Node* at = ToNode(position);
    Node* node = new Node{at->pNext, at, newElement};
    if (at->pNext)
        at->pNext->pPrev = node;
    else
        m_pTail = node;
    at->pNext = node;
    ++m_nCount;
    return ToPosition(node);
}

POSITION CStringList::Find(LPCTSTR searchValue, POSITION startAfter) const
{
    // The search starts after the given node, so passing the last match back finds the next one;
    // null starts at the head.
    Node* p = startAfter ? ToNode(startAfter)->pNext : m_pHead;
    for (; p; p = p->pNext)
        if (p->data == searchValue)
            return ToPosition(p);
    return NULL;
}

POSITION CStringList::FindIndex(INT_PTR nIndex) const
{
    // Rejects every index on an empty list, and keeps the walk below from running off the end.
    if (nIndex < 0 || nIndex >= m_nCount)
        return NULL;
    Node* p = m_pHead;
    // Index 2 follows two links from the head, so the cost grows with the index.
    while (nIndex-- > 0)
        p = p->pNext;
    return ToPosition(p);
}
