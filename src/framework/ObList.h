#pragma once
// A doubly linked list of CObject pointers, walked with opaque positions. It does not own what it
// holds: an owner deletes the objects before removing the nodes.

#include "framework/Object.h"

struct ObListNode;
using POSITION = ObListNode*;

class CObList : public CObject {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;

    // The list's block size is kept as a setting (GetBlockSize) and no more: nodes are allocated
    // one at a time. One that is not positive gives the default.
    static constexpr int kDefaultBlockSize = 10;
    explicit CObList(int blockSize = kDefaultBlockSize);
    ~CObList() override;
    CObList(const CObList&) = delete;
    CObList& operator=(const CObList&) = delete;

    int GetCount() const;
    bool IsEmpty() const;
    int GetBlockSize() const;

    // Allocation failure raises CMemoryException.
    POSITION AddTail(CObject* pObject);
    POSITION AddHead(CObject* pObject);
    void RemoveAll();

    POSITION GetHeadPosition() const;
    POSITION GetTailPosition() const;
    // Returns the object at `position` and moves `position` on to the next node (null after the tail).
    CObject* GetNext(POSITION& position) const;
    CObject* GetAt(POSITION position) const;

private:
    ObListNode* m_pHead = nullptr;
    ObListNode* m_pTail = nullptr;
    int m_count = 0;
    int m_blockSize;
};
