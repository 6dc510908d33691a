/*
 * CArray and CTypedPtrArray are thin layers over base classes that hold the elements, while CList
 * and CMap own heap nodes joined by previous and next pointers. A POSITION is the address of such
 * a node in disguise, so it stays good while other entries come and go and is dead once its own
 * node is removed. CMap keeps two views of the same nodes, a hash index for lookup by key and a
 * linked chain for walking, and a change to one must be matched in the other. HashKey supplies the
 * hash for that index, chosen by overload from the map's ARG_KEY.
 */
#pragma once
// MFC's collection templates: CArray (a growable array), CList (a doubly linked list walked with
// POSITION values), CMap (a hash map walked with POSITION values) and the typed pointer
// collections over CPtrArray. An index out of range throws the layer's invalid-argument
// CException*.
#include <afxcoll.h>
#include <unordered_map>

// Adds just a default constructor to SimpleArray; storage and element access come from the base.
template <class TYPE, class ARG_TYPE = const TYPE&>
class CArray : public vyx_mfc_detail::SimpleArray<TYPE, ARG_TYPE>
{
public:
    CArray() {}
};

// Hash of a key: MFC's rule for numbers and pointers; texts hash their characters.
template <class ARG_KEY>
inline UINT AFXAPI HashKey(ARG_KEY key)
{
    // Dropping the low four bits gives 16 neighbouring keys one hash: 32 to 47 all yield 2. The
    // map still tells them apart, because it compares the keys themselves after hashing.
    return static_cast<UINT>(static_cast<ULONGLONG>(key) >> 4);
}
inline UINT AFXAPI HashKey(LPCWSTR key);
template <class T>
inline UINT AFXAPI HashKey(T* key)
{
    return static_cast<UINT>(reinterpret_cast<UINT_PTR>(key) >> 4);
}
inline UINT AFXAPI HashKey(LPCWSTR key)
{
    // Multiplies the running hash by 33 and adds the next character, wrapping on overflow: "ab"
    // gives 97 * 33 + 98 = 3299. NULL and an empty text both hash to 0.
    UINT nHash = 0;
    if (key != NULL)
        while (*key)
            nHash = (nHash << 5) + nHash + static_cast<UINT>(*key++);
    return nHash;
}
inline UINT AFXAPI HashKey(const CString& key) { return HashKey(key.GetString()); }
inline UINT AFXAPI HashKey(CString key) { return HashKey(key.GetString()); }

template <class TYPE, class ARG_TYPE = const TYPE&>
class CList
{
    struct Node
    {
        Node* pNext;
        Node* pPrev;
        TYPE data;
    };

public:
    // The block size is accepted for MFC's signature and ignored, since nodes are allocated one at
    // a time.
    explicit CList(INT_PTR nBlockSize = 10) : m_pHead(NULL), m_pTail(NULL), m_nCount(0) { (void)nBlockSize; }
    ~CList() { RemoveAll(); }
    CList(const CList&) = delete;
    CList& operator=(const CList&) = delete;

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }
    TYPE& GetHead() { return Checked(m_pHead)->data; }
    const TYPE& GetHead() const { return Checked(m_pHead)->data; }
    TYPE& GetTail() { return Checked(m_pTail)->data; }
    const TYPE& GetTail() const { return Checked(m_pTail)->data; }
    // The value is copied out first because Unlink deletes the node. An empty list throws from
    // Checked.
    TYPE RemoveHead() { Node* p = Checked(m_pHead); TYPE v = p->data; Unlink(p); return v; }
    TYPE RemoveTail() { Node* p = Checked(m_pTail); TYPE v = p->data; Unlink(p); return v; }
    POSITION AddHead(ARG_TYPE newElement) { return InsertBefore(GetHeadPosition(), newElement); }
    POSITION AddTail(ARG_TYPE newElement) { return InsertAfter(GetTailPosition(), newElement); }
    // Walks the source from its tail so that its order survives: putting {1, 2} ahead of {3} adds
    // 2, then 1, and gives {1, 2, 3}. The source list keeps its elements.
    void AddHead(CList* pNewList) { for (POSITION pos = pNewList->GetTailPosition(); pos;) AddHead(pNewList->GetPrev(pos)); }
    void AddTail(CList* pNewList) { for (POSITION pos = pNewList->GetHeadPosition(); pos;) AddTail(pNewList->GetNext(pos)); }
    void RemoveAll()
    {
        while (m_pHead)
            Unlink(m_pHead);
    }
    POSITION GetHeadPosition() const { return ToPos(m_pHead); }
    POSITION GetTailPosition() const { return ToPos(m_pTail); }
    // rPosition moves on before the element is returned, and becomes NULL after the last one. A
    // caller that saved the old position can therefore remove that element and continue the walk.
    TYPE& GetNext(POSITION& rPosition) { Node* p = ToNode(rPosition); rPosition = ToPos(p->pNext); return p->data; }
    const TYPE& GetNext(POSITION& rPosition) const { Node* p = ToNode(rPosition); rPosition = ToPos(p->pNext); return p->data; }
    TYPE& GetPrev(POSITION& rPosition) { Node* p = ToNode(rPosition); rPosition = ToPos(p->pPrev); return p->data; }
    const TYPE& GetPrev(POSITION& rPosition) const { Node* p = ToNode(rPosition); rPosition = ToPos(p->pPrev); return p->data; }
    TYPE& GetAt(POSITION position) { return ToNode(position)->data; }
    const TYPE& GetAt(POSITION position) const { return ToNode(position)->data; }
    void SetAt(POSITION pos, ARG_TYPE newElement) { ToNode(pos)->data = newElement; }
    void RemoveAt(POSITION position) { Unlink(ToNode(position)); }
    // A NULL position inserts at the head (InsertBefore) or the tail (InsertAfter).
    POSITION InsertBefore(POSITION position, ARG_TYPE newElement)
    {
        Node* pOld = position ? ToNode(position) : m_pHead;
        Node* p = new Node{pOld, pOld ? pOld->pPrev : m_pTail, TYPE(newElement)};
        // Without an old node the list is empty, so the new node has no neighbours and Link makes
        // it both head and tail.
        if (!pOld)
            p->pPrev = NULL;
        Link(p);
        return ToPos(p);
    }
    POSITION InsertAfter(POSITION position, ARG_TYPE newElement)
    {
        Node* pOld = position ? ToNode(position) : m_pTail;
        Node* p = new Node{pOld ? pOld->pNext : NULL, pOld, TYPE(newElement)};
        Link(p);
        return ToPos(p);
    }
    // The search begins after startAfter, not at it, so passing back the last hit finds the next
    // match. Elements are compared with ==.
    POSITION Find(ARG_TYPE searchValue, POSITION startAfter = NULL) const
    {
        Node* p = startAfter ? ToNode(startAfter)->pNext : m_pHead;
        for (; p; p = p->pNext)
            if (p->data == searchValue)
                return ToPos(p);
        return NULL;
    }
    // Walks from the head, so the cost grows with the index. An index outside the list returns
    // NULL instead of throwing.
    POSITION FindIndex(INT_PTR nIndex) const
    {
        if (nIndex < 0 || nIndex >= m_nCount)
            return NULL;
        Node* p = m_pHead;
        while (nIndex--)
            p = p->pNext;
        return ToPos(p);
    }

private:
    static POSITION ToPos(Node* p) { return reinterpret_cast<POSITION>(p); }
    static Node* ToNode(POSITION pos)
    {
        if (pos == NULL)
            vyx_mfc_detail::ThrowInvalidArg();
        return reinterpret_cast<Node*>(pos);
    }
    static Node* Checked(Node* p)
    {
        if (p == NULL)
            vyx_mfc_detail::ThrowInvalidArg();
        return p;
    }
    // Expects p's own pointers to be set already; a NULL neighbour means p becomes that end of the
    // list.
    void Link(Node* p)
    {
        if (p->pPrev) p->pPrev->pNext = p; else m_pHead = p;
        if (p->pNext) p->pNext->pPrev = p; else m_pTail = p;
        ++m_nCount;
    }
    // Joins the neighbours, or moves the head or tail when p was at an end, before freeing p.
    void Unlink(Node* p)
    {
        if (p->pPrev) p->pPrev->pNext = p->pNext; else m_pHead = p->pNext;
        if (p->pNext) p->pNext->pPrev = p->pPrev; else m_pTail = p->pPrev;
        --m_nCount;
        delete p;
    }
    Node* m_pHead;
    Node* m_pTail;
    INT_PTR m_nCount;
};

template <class KEY, class ARG_KEY, class VALUE, class ARG_VALUE>
class CMap
{
    struct Node
    {
        Node* pNext;
        Node* pPrev;
        KEY key;
        VALUE value;
    };
    struct Hasher
    {
        // The cast to ARG_KEY selects the HashKey overload, so a type used as ARG_KEY needs a
        // matching one.
        size_t operator()(const KEY& key) const { return HashKey(static_cast<ARG_KEY>(key)); }
    };

public:
    explicit CMap(INT_PTR nBlockSize = 10) : m_pHead(NULL), m_pTail(NULL) { (void)nBlockSize; }
    ~CMap() { RemoveAll(); }
    CMap(const CMap&) = delete;
    CMap& operator=(const CMap&) = delete;

    INT_PTR GetCount() const { return static_cast<INT_PTR>(m_index.size()); }
    INT_PTR GetSize() const { return GetCount(); }
    BOOL IsEmpty() const { return m_index.empty(); }
    BOOL Lookup(ARG_KEY key, VALUE& rValue) const
    {
        auto it = m_index.find(KEY(key));
        if (it == m_index.end())
            return FALSE;
        rValue = it->second->value;
        return TRUE;
    }
    // The value of the key, made (default) when the key is new.
    VALUE& operator[](ARG_KEY key)
    {
        auto it = m_index.find(KEY(key));
        if (it != m_index.end())
            return it->second->value;
        // New entries go to the tail of the chain. The value lives in the node, not in the index,
        // so the returned reference survives rehashing and lasts until the key is removed.
        Node* p = new Node{NULL, m_pTail, KEY(key), VALUE()};
        if (m_pTail) m_pTail->pNext = p; else m_pHead = p;
        m_pTail = p;
        m_index.emplace(p->key, p);
        return p->value;
    }
    void SetAt(ARG_KEY key, ARG_VALUE newValue) { (*this)[key] = newValue; }
    BOOL RemoveKey(ARG_KEY key)
    {
        auto it = m_index.find(KEY(key));
        if (it == m_index.end())
            return FALSE;
        // The node pointer is fetched before the erase, which invalidates the iterator.
        Node* p = it->second;
        m_index.erase(it);
        if (p->pPrev) p->pPrev->pNext = p->pNext; else m_pHead = p->pNext;
        if (p->pNext) p->pNext->pPrev = p->pPrev; else m_pTail = p->pPrev;
        delete p;
        return TRUE;
    }
    void RemoveAll()
    {
        m_index.clear();
        while (m_pHead) {
            Node* p = m_pHead;
            m_pHead = p->pNext;
            delete p;
        }
        // The loop leaves m_pHead NULL but not m_pTail; a stale tail would make the next insertion
        // write into a freed node.
        m_pTail = NULL;
    }
    // Walks the entries in insertion order.
    POSITION GetStartPosition() const { return reinterpret_cast<POSITION>(m_pHead); }
    // Copies the entry out and steps on; rNextPosition is NULL after the last entry, and calling
    // again with it throws.
    void GetNextAssoc(POSITION& rNextPosition, KEY& rKey, VALUE& rValue) const
    {
        if (rNextPosition == NULL)
            vyx_mfc_detail::ThrowInvalidArg();
        Node* p = reinterpret_cast<Node*>(rNextPosition);
        rKey = p->key;
        rValue = p->value;
        rNextPosition = reinterpret_cast<POSITION>(p->pNext);
    }
    // Reserves room for at least hashSize entries and keeps existing ones; GetHashTableSize may
    // report a larger number.
    void InitHashTable(UINT hashSize, BOOL bAllocNow = TRUE) { (void)bAllocNow; m_index.reserve(hashSize); }
    UINT GetHashTableSize() const { return static_cast<UINT>(m_index.bucket_count()); }

private:
    Node* m_pHead;
    Node* m_pTail;
    std::unordered_map<KEY, Node*, Hasher> m_index;
};

// Arrays of typed pointers over CPtrArray (or another pointer array).
template <class BASE_CLASS, class TYPE>
class CTypedPtrArray : public BASE_CLASS
{
public:
    TYPE GetAt(INT_PTR nIndex) const { return static_cast<TYPE>(BASE_CLASS::GetAt(nIndex)); }
    // Views the base's stored slot as a TYPE, so assigning through the reference changes the
    // array. TYPE must be a pointer with the same representation as the base's element.
    TYPE& ElementAt(INT_PTR nIndex) { return reinterpret_cast<TYPE&>(BASE_CLASS::ElementAt(nIndex)); }
    void SetAt(INT_PTR nIndex, TYPE ptr) { BASE_CLASS::SetAt(nIndex, ptr); }
    void SetAtGrow(INT_PTR nIndex, TYPE newElement) { BASE_CLASS::SetAtGrow(nIndex, newElement); }
    INT_PTR Add(TYPE newElement) { return BASE_CLASS::Add(newElement); }
    void InsertAt(INT_PTR nIndex, TYPE newElement, INT_PTR nCount = 1) { BASE_CLASS::InsertAt(nIndex, newElement, nCount); }
    TYPE operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    TYPE& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }
};
