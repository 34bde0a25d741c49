#pragma once
// The application's list of panel objects. It owns them: DeleteAll, or the list's own end, deletes
// every object still in it through its virtual destructor.

#include <string>

#include "framework/ObList.h"

class CSFPObject;

class CSFPObjectList : public CObList {
public:
    CSFPObjectList();
    ~CSFPObjectList() override;

    // Takes ownership of `object`. Only panel objects go in, so that Find can read their names.
    POSITION AddTail(CSFPObject* object);

    // The first object, from head to tail, whose name equals `name` byte for byte (so case
    // matters); null when there is none.
    CSFPObject* Find(const std::string& name) const;

    // Deletes every object, from head to tail, then removes all nodes.
    void DeleteAll();
};
