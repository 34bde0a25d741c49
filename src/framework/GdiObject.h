#pragma once
// CGdiObject: the root of the drawing objects (pens, brushes, fonts, bitmaps).
//
// A drawing object is empty until one of its kind's Create operations succeeds. Selecting an
// object into a device context copies what the context needs from it, so the object may be
// deleted after it has been deselected without any care for the order. The stock objects live for
// the whole run; deleting one does nothing.

#include "framework/Object.h"
#include "framework/Types.h"

// Stock objects, with the window system's numbers.
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int SYSTEM_FONT = 13;

class CGdiObject : public CObject {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override;

    ~CGdiObject() override;

    // True once a Create operation has succeeded (always for a stock object).
    bool IsCreated() const { return m_created; }
    bool IsStock() const { return m_stock; }

    // Makes the object empty again; a stock object stays as it is. False if there was nothing to
    // delete.
    BOOL DeleteObject();

protected:
    CGdiObject() = default;
    CGdiObject(const CGdiObject&) = default;
    CGdiObject& operator=(const CGdiObject&) = default;

    // Called by the kinds' Create operations and stock definitions.
    void SetCreated() { m_created = true; }
    void SetStock()
    {
        m_created = true;
        m_stock = true;
    }
    // What a kind releases when it becomes empty.
    virtual void ReleaseContents() {}

private:
    bool m_created = false;
    bool m_stock = false;
};

// The stock object `index`, or null for an index that names none.
CGdiObject* GetStockObject(int index);
