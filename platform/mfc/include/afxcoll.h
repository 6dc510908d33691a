#pragma once
// MFC's simple collections: growable arrays (CStringArray, CDWordArray, CUIntArray, CPtrArray)
// a doubly linked string list walked with POSITION values (CStringList), a list of pointers
// (CPtrList) and a map from pointer to pointer (CMapPtrToPtr).
// Indexes are zero-based; an index out of range throws the layer's invalid-argument
// CException*, as MFC does.
#include <afx.h>
#include <map>
#include <vector>

#ifndef VYX_MFC_POSITION_DEFINED
#define VYX_MFC_POSITION_DEFINED
// An opaque place in a list; NULL means "before the first" / "past the last".
struct __POSITION {};
typedef __POSITION* POSITION;
#endif

namespace vyx_mfc_detail {

// The behaviour shared by the array classes; T is the element, ARG how an element is passed in.
template <class T, class ARG>
class SimpleArray
{
public:
    SimpleArray() {}
    SimpleArray(const SimpleArray&) = delete;
    SimpleArray& operator=(const SimpleArray&) = delete;

    INT_PTR GetSize() const { return static_cast<INT_PTR>(m_data.size()); }
    INT_PTR GetCount() const { return GetSize(); }
    INT_PTR GetUpperBound() const { return GetSize() - 1; }
    BOOL IsEmpty() const { return m_data.empty(); }
    // New elements are default (empty/zero); nGrowBy is accepted for compatibility only.
    void SetSize(INT_PTR nNewSize, INT_PTR nGrowBy = -1)
    {
        (void)nGrowBy;
        if (nNewSize < 0)
            ThrowInvalidArg();
        m_data.resize(static_cast<size_t>(nNewSize));
    }
    void RemoveAll() { m_data.clear(); }
    void FreeExtra() { m_data.shrink_to_fit(); }

    const T& GetAt(INT_PTR nIndex) const { return m_data[Checked(nIndex)]; }
    void SetAt(INT_PTR nIndex, ARG newElement) { m_data[Checked(nIndex)] = newElement; }
    T& ElementAt(INT_PTR nIndex) { return m_data[Checked(nIndex)]; }
    const T& ElementAt(INT_PTR nIndex) const { return m_data[Checked(nIndex)]; }
    const T& operator[](INT_PTR nIndex) const { return GetAt(nIndex); }
    T& operator[](INT_PTR nIndex) { return ElementAt(nIndex); }
    T* GetData() { return m_data.empty() ? NULL : m_data.data(); }
    const T* GetData() const { return m_data.empty() ? NULL : m_data.data(); }

    // Sets an element, growing the array first when nIndex is past its end.
    void SetAtGrow(INT_PTR nIndex, ARG newElement)
    {
        if (nIndex < 0)
            ThrowInvalidArg();
        if (nIndex >= GetSize())
            m_data.resize(static_cast<size_t>(nIndex) + 1);
        m_data[static_cast<size_t>(nIndex)] = newElement;
    }
    // Returns the index of the new element.
    INT_PTR Add(ARG newElement)
    {
        m_data.push_back(newElement);
        return GetSize() - 1;
    }
    // Appends a copy of src's elements; returns the index of the first one.
    INT_PTR Append(const SimpleArray& src)
    {
        INT_PTR first = GetSize();
        if (&src == this)
        {
            std::vector<T> copy(src.m_data);
            m_data.insert(m_data.end(), copy.begin(), copy.end());
        }
        else
            m_data.insert(m_data.end(), src.m_data.begin(), src.m_data.end());
        return first;
    }
    void Copy(const SimpleArray& src)
    {
        if (&src != this)
            m_data = src.m_data;
    }
    // Inserts nCount copies at nIndex; an index past the end grows the array up to it.
    void InsertAt(INT_PTR nIndex, ARG newElement, INT_PTR nCount = 1)
    {
        if (nIndex < 0 || nCount <= 0)
            ThrowInvalidArg();
        T value(newElement);
        if (nIndex >= GetSize())
            m_data.resize(static_cast<size_t>(nIndex));
        m_data.insert(m_data.begin() + nIndex, static_cast<size_t>(nCount), value);
    }
    void InsertAt(INT_PTR nStartIndex, const SimpleArray* pNewArray)
    {
        if (!pNewArray || nStartIndex < 0)
            ThrowInvalidArg();
        if (pNewArray->m_data.empty())
            return;
        std::vector<T> copy(pNewArray->m_data);
        if (nStartIndex >= GetSize())
            m_data.resize(static_cast<size_t>(nStartIndex));
        m_data.insert(m_data.begin() + nStartIndex, copy.begin(), copy.end());
    }
    void RemoveAt(INT_PTR nIndex, INT_PTR nCount = 1)
    {
        if (nIndex < 0 || nCount < 0 || nIndex > GetSize() - nCount)
            ThrowInvalidArg();
        m_data.erase(m_data.begin() + nIndex, m_data.begin() + nIndex + nCount);
    }

protected:
    size_t Checked(INT_PTR nIndex) const
    {
        if (nIndex < 0 || nIndex >= GetSize())
            ThrowInvalidArg();
        return static_cast<size_t>(nIndex);
    }

    std::vector<T> m_data;
};

} // namespace vyx_mfc_detail

class CStringArray : public vyx_mfc_detail::SimpleArray<CString, const CString&>
{
};

class CDWordArray : public vyx_mfc_detail::SimpleArray<DWORD, DWORD>
{
};

class CUIntArray : public vyx_mfc_detail::SimpleArray<UINT, UINT>
{
};

class CPtrArray : public vyx_mfc_detail::SimpleArray<void*, void*>
{
};

// A doubly linked list of strings. GetNext/GetPrev return the element at pos and move pos on
// (to NULL after the last/first).
class CStringList
{
public:
    explicit CStringList(INT_PTR nBlockSize = 10);
    ~CStringList();
    CStringList(const CStringList&) = delete;
    CStringList& operator=(const CStringList&) = delete;

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // The list must not be empty for these.
    CString& GetHead();
    const CString& GetHead() const;
    CString& GetTail();
    const CString& GetTail() const;
    CString RemoveHead();
    CString RemoveTail();

    POSITION AddHead(const CString& newElement);
    POSITION AddTail(const CString& newElement);
    void AddHead(const CStringList* pNewList);
    void AddTail(const CStringList* pNewList);
    void RemoveAll();

    POSITION GetHeadPosition() const { return ToPosition(m_pHead); }
    POSITION GetTailPosition() const { return ToPosition(m_pTail); }
    CString& GetNext(POSITION& rPosition);
    const CString& GetNext(POSITION& rPosition) const;
    CString& GetPrev(POSITION& rPosition);
    const CString& GetPrev(POSITION& rPosition) const;

    CString& GetAt(POSITION position);
    const CString& GetAt(POSITION position) const;
    void SetAt(POSITION pos, const CString& newElement);
    void RemoveAt(POSITION position);
    POSITION InsertBefore(POSITION position, const CString& newElement);
    POSITION InsertAfter(POSITION position, const CString& newElement);

    // Exact (case-sensitive) search starting after startAfter (NULL: from the head); NULL when
    // not found.
    POSITION Find(LPCTSTR searchValue, POSITION startAfter = NULL) const;
    // The position of the nIndex-th element, NULL when out of range.
    POSITION FindIndex(INT_PTR nIndex) const;

private:
    struct Node
    {
        Node* pNext;
        Node* pPrev;
        CString data;
    };
    static POSITION ToPosition(Node* p) { return reinterpret_cast<POSITION>(p); }
    static Node* ToNode(POSITION pos);

    Node* m_pHead;
    Node* m_pTail;
    INT_PTR m_nCount;
};

// A doubly linked list of pointers, walked as CStringList is.
class CPtrList
{
public:
    explicit CPtrList(INT_PTR nBlockSize = 10) : m_pHead(NULL), m_pTail(NULL), m_nCount(0) { (void)nBlockSize; }
    ~CPtrList() { RemoveAll(); }
    CPtrList(const CPtrList&) = delete;
    CPtrList& operator=(const CPtrList&) = delete;

    INT_PTR GetCount() const { return m_nCount; }
    INT_PTR GetSize() const { return m_nCount; }
    BOOL IsEmpty() const { return m_nCount == 0; }

    // The list must not be empty for these.
    void*& GetHead() { return Checked(m_pHead)->data; }
    void* GetHead() const { return Checked(m_pHead)->data; }
    void*& GetTail() { return Checked(m_pTail)->data; }
    void* GetTail() const { return Checked(m_pTail)->data; }
    void* RemoveHead() { void* p = GetHead(); RemoveAt(ToPosition(m_pHead)); return p; }
    void* RemoveTail() { void* p = GetTail(); RemoveAt(ToPosition(m_pTail)); return p; }

    POSITION AddHead(void* newElement) { return InsertNode(NULL, m_pHead, newElement); }
    POSITION AddTail(void* newElement) { return InsertNode(m_pTail, NULL, newElement); }
    void RemoveAll()
    {
        for (Node* p = m_pHead; p != NULL;) {
            Node* next = p->pNext;
            delete p;
            p = next;
        }
        m_pHead = m_pTail = NULL;
        m_nCount = 0;
    }

    POSITION GetHeadPosition() const { return ToPosition(m_pHead); }
    POSITION GetTailPosition() const { return ToPosition(m_pTail); }
    void*& GetNext(POSITION& rPosition) { Node* p = ToNode(rPosition); rPosition = ToPosition(p->pNext); return p->data; }
    void* GetNext(POSITION& rPosition) const { Node* p = ToNode(rPosition); rPosition = ToPosition(p->pNext); return p->data; }
    void*& GetPrev(POSITION& rPosition) { Node* p = ToNode(rPosition); rPosition = ToPosition(p->pPrev); return p->data; }
    void* GetPrev(POSITION& rPosition) const { Node* p = ToNode(rPosition); rPosition = ToPosition(p->pPrev); return p->data; }
    void*& GetAt(POSITION position) { return ToNode(position)->data; }
    void* GetAt(POSITION position) const { return ToNode(position)->data; }
    void SetAt(POSITION pos, void* newElement) { ToNode(pos)->data = newElement; }
    void RemoveAt(POSITION position)
    {
        Node* p = ToNode(position);
        (p->pPrev != NULL ? p->pPrev->pNext : m_pHead) = p->pNext;
        (p->pNext != NULL ? p->pNext->pPrev : m_pTail) = p->pPrev;
        delete p;
        m_nCount--;
    }
    POSITION InsertBefore(POSITION position, void* newElement)
    {
        if (position == NULL)
            return AddHead(newElement);
        Node* p = ToNode(position);
        return InsertNode(p->pPrev, p, newElement);
    }
    POSITION InsertAfter(POSITION position, void* newElement)
    {
        if (position == NULL)
            return AddTail(newElement);
        Node* p = ToNode(position);
        return InsertNode(p, p->pNext, newElement);
    }
    // The first element equal to searchValue after startAfter (NULL: from the head); NULL when none.
    POSITION Find(void* searchValue, POSITION startAfter = NULL) const
    {
        for (Node* p = startAfter != NULL ? ToNode(startAfter)->pNext : m_pHead; p != NULL; p = p->pNext) {
            if (p->data == searchValue)
                return ToPosition(p);
        }
        return NULL;
    }
    POSITION FindIndex(INT_PTR nIndex) const
    {
        if (nIndex < 0)
            return NULL;
        Node* p = m_pHead;
        for (INT_PTR i = 0; p != NULL && i < nIndex; i++)
            p = p->pNext;
        return ToPosition(p);
    }

private:
    struct Node
    {
        Node* pNext;
        Node* pPrev;
        void* data;
    };
    static POSITION ToPosition(Node* p) { return reinterpret_cast<POSITION>(p); }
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
    POSITION InsertNode(Node* pPrev, Node* pNext, void* data)
    {
        Node* p = new Node{pNext, pPrev, data};
        (pPrev != NULL ? pPrev->pNext : m_pHead) = p;
        (pNext != NULL ? pNext->pPrev : m_pTail) = p;
        m_nCount++;
        return ToPosition(p);
    }

    Node* m_pHead;
    Node* m_pTail;
    INT_PTR m_nCount;
};

// A map from pointer to pointer (keys compared as addresses). Walked in key order with
// GetStartPosition / GetNextAssoc.
class CMapPtrToPtr
{
public:
    explicit CMapPtrToPtr(INT_PTR nBlockSize = 10) { (void)nBlockSize; }
    CMapPtrToPtr(const CMapPtrToPtr&) = delete;
    CMapPtrToPtr& operator=(const CMapPtrToPtr&) = delete;

    INT_PTR GetCount() const { return static_cast<INT_PTR>(m_map.size()); }
    INT_PTR GetSize() const { return GetCount(); }
    BOOL IsEmpty() const { return m_map.empty(); }
    BOOL Lookup(void* key, void*& rValue) const
    {
        auto it = m_map.find(key);
        if (it == m_map.end())
            return FALSE;
        rValue = it->second;
        return TRUE;
    }
    void*& operator[](void* key) { return m_map[key]; }
    void SetAt(void* key, void* newValue) { m_map[key] = newValue; }
    BOOL RemoveKey(void* key) { return m_map.erase(key) != 0; }
    void RemoveAll() { m_map.clear(); }
    POSITION GetStartPosition() const { return m_map.empty() ? NULL : ToPosition(m_map.begin()); }
    void GetNextAssoc(POSITION& rNextPosition, void*& rKey, void*& rValue) const
    {
        if (rNextPosition == NULL)
            vyx_mfc_detail::ThrowInvalidArg();
        auto it = m_map.find(*reinterpret_cast<void* const*>(rNextPosition));
        if (it == m_map.end())
            vyx_mfc_detail::ThrowInvalidArg();
        rKey = it->first;
        rValue = it->second;
        ++it;
        rNextPosition = it == m_map.end() ? NULL : ToPosition(it);
    }

private:
    // A position is the address of the element's key inside the map (stable while it lives).
    static POSITION ToPosition(std::map<void*, void*>::const_iterator it)
    {
        return reinterpret_cast<POSITION>(const_cast<void**>(&it->first));
    }
    std::map<void*, void*> m_map;
};
