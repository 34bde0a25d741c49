/*
 * Finds the handler for a message by walking linked tables from the object's own class to the
 * root, and runs it.
 */
#include "framework/CmdTarget.h"

#include "framework/WaitCursor.h"

const CRuntimeClass CCmdTarget::runtimeClass{"CCmdTarget", &CObject::runtimeClass};

const CRuntimeClass* CCmdTarget::GetRuntimeClass() const
{
    return &runtimeClass;
}

// The root table: its null base ends the walk in FindEntry.
const MessageMap CCmdTarget::messageMap{nullptr, {}};

const MessageMap* CCmdTarget::GetMessageMap() const
{
    return &messageMap;
}

const MessageMapEntry* CCmdTarget::FindEntry(const Message& message) const
{
    for (const MessageMap* pMap = GetMessageMap(); pMap != nullptr; pMap = pMap->pBaseMap) {
        // The first match wins, so a derived class's entry hides a base class's entry for the same
        // message.
        for (const MessageMapEntry& entry : pMap->entries) {
            // Only commands are told apart by their number; other messages by their code alone.
            if (entry.message == message.message &&
                (message.message != WM_COMMAND || entry.id == message.id)) {
                return &entry;
            }
        }
    }
    return nullptr;
}

bool CCmdTarget::Dispatch(const Message& message)
{
    const MessageMapEntry* pEntry = FindEntry(message);
    if (pEntry == nullptr) {
        return false;
    }
    // The cast inside invoke is unchecked; it holds because the entry comes from a table of this
    // object's class chain.
    pEntry->invoke(*this, message);
    return true;
}

void CCmdTarget::BeginWaitCursor()
{
    AfxBeginWaitCursor();
}

void CCmdTarget::EndWaitCursor()
{
    AfxEndWaitCursor();
}
