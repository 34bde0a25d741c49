#include "panel/SFPObjectList.h"

#include "panel/SFPObject.h"

namespace {

// The block size the panel list is made with. The list keeps it as its setting only: its nodes are
// allocated one at a time.
constexpr int kListBlockSize = 10;

}  // namespace

CSFPObjectList::CSFPObjectList() : CObList(kListBlockSize) {}

CSFPObjectList::~CSFPObjectList()
{
    DeleteAll();
}

POSITION CSFPObjectList::AddTail(CSFPObject* object)
{
    return CObList::AddTail(object);
}

CSFPObject* CSFPObjectList::Find(const std::string& name) const
{
    for (POSITION position = GetHeadPosition(); position != nullptr;) {
        auto* object = static_cast<CSFPObject*>(GetNext(position));
        if (object->m_name == name) {
            return object;
        }
    }
    return nullptr;
}

void CSFPObjectList::DeleteAll()
{
    for (POSITION position = GetHeadPosition(); position != nullptr;) {
        delete GetNext(position);
    }
    RemoveAll();
}
