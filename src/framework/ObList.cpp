/*
 * Implements the list with one heap node per entry; a position is the node's own pointer, so it
 * stays usable until RemoveAll or the destructor deletes the nodes. AddTail and AddHead keep head,
 * tail and count in step, and both ends are null exactly when the list is empty.
 */
#include "framework/ObList.h"

#include <new>

#include "core/Exceptions.h"

struct ObListNode {
    ObListNode* pNext = nullptr;
    ObListNode* pPrev = nullptr;
    CObject* pObject = nullptr;
};

const CRuntimeClass CObList::runtimeClass{"CObList", &CObject::runtimeClass};

const CRuntimeClass* CObList::GetRuntimeClass() const
{
    return &runtimeClass;
}

CObList::CObList(int blockSize) : m_blockSize(blockSize > 0 ? blockSize : kDefaultBlockSize) {}

CObList::~CObList()
{
    RemoveAll();
}

int CObList::GetCount() const
{
    return m_count;
}

bool CObList::IsEmpty() const
{
    return m_count == 0;
}

int CObList::GetBlockSize() const
{
    return m_blockSize;
}

POSITION CObList::AddTail(CObject* pObject)
{
    auto* pNode = new (std::nothrow) ObListNode{nullptr, m_pTail, pObject};
    // The list is touched only after the allocation has succeeded, so a failure leaves it as it
    // was.
    if (pNode == nullptr) {
        AfxThrowMemoryException();
    }
    if (m_pTail != nullptr) {
        m_pTail->pNext = pNode;
    } else {
        m_pHead = pNode;
    }
    m_pTail = pNode;
    ++m_count;
    return pNode;
}

POSITION CObList::AddHead(CObject* pObject)
{
    auto* pNode = new (std::nothrow) ObListNode{m_pHead, nullptr, pObject};
    if (pNode == nullptr) {
        AfxThrowMemoryException();
    }
    if (m_pHead != nullptr) {
        m_pHead->pPrev = pNode;
    } else {
        m_pTail = pNode;
    }
    m_pHead = pNode;
    ++m_count;
    return pNode;
}

void CObList::RemoveAll()
{
    while (m_pHead != nullptr) {
        // The link must be read before the delete frees the node that holds it.
        ObListNode* pNext = m_pHead->pNext;
        delete m_pHead;
        m_pHead = pNext;
    }
    m_pTail = nullptr;
    m_count = 0;
}

POSITION CObList::GetHeadPosition() const
{
    return m_pHead;
}

POSITION CObList::GetTailPosition() const
{
    return m_pTail;
}

CObject* CObList::GetNext(POSITION& position) const
{
    // A stored null object gives the same answer as a null position, so end a walk by testing the
    // position, not the result.
    if (position == nullptr) {
        return nullptr;
    }
    CObject* pObject = position->pObject;
    position = position->pNext;
    return pObject;
}

CObject* CObList::GetAt(POSITION position) const
{
    return position != nullptr ? position->pObject : nullptr;
}
