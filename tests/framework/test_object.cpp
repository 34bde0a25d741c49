/*
 * Checks the hand-written runtime type records: each holds a class name and a pointer to the
 * record of its base, and a type test follows those pointers up towards CObject. Two small classes
 * made here cover a chain of three, and a table then covers the framework's own classes. Identity
 * is the address of a record, not its name.
 */
#include <gtest/gtest.h>

#include "framework/FrameWnd.h"
#include "framework/ObList.h"
#include "framework/Object.h"
#include "framework/WinApp.h"

namespace {

class CAnimal : public CObject {
public:
    static const CRuntimeClass runtimeClass;
    // Needed in each class with a record of its own; without the override a CDog would report the
    // record of CAnimal.
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }
};
const CRuntimeClass CAnimal::runtimeClass{"CAnimal", &CObject::runtimeClass};

class CDog : public CAnimal {
public:
    static const CRuntimeClass runtimeClass;
    const CRuntimeClass* GetRuntimeClass() const override { return &runtimeClass; }
};
const CRuntimeClass CDog::runtimeClass{"CDog", &CAnimal::runtimeClass};

TEST(RuntimeClass, TypeTestFollowsTheBaseChain)
{
    const CDog dog;
    const CAnimal animal;
    EXPECT_TRUE(dog.IsKindOf(&CDog::runtimeClass));
    EXPECT_TRUE(dog.IsKindOf(&CAnimal::runtimeClass));
    EXPECT_TRUE(dog.IsKindOf(&CObject::runtimeClass));
    EXPECT_FALSE(animal.IsKindOf(&CDog::runtimeClass)) << "a base is not of its derived class";
    // CObList and CDog share nothing but CObject, so following the chain from CDog never meets the
    // CObList record.
    EXPECT_FALSE(dog.IsKindOf(&CObList::runtimeClass)) << "a sibling class is no match";
    EXPECT_STREQ(dog.GetRuntimeClass()->m_lpszClassName, "CDog");
    // Through a base pointer the record is still the most derived one.
    const CObject& object = dog;
    EXPECT_EQ(object.GetRuntimeClass(), &CDog::runtimeClass);
}

TEST(RuntimeClass, FrameworkClassesKnowTheirBases)
{
    struct Case {
        const CRuntimeClass* record;
        const char* name;
        const CRuntimeClass* base;
    };
    const Case cases[] = {
        {&CObList::runtimeClass, "CObList", &CObject::runtimeClass},
        {&CCmdTarget::runtimeClass, "CCmdTarget", &CObject::runtimeClass},
        {&CWinApp::runtimeClass, "CWinApp", &CCmdTarget::runtimeClass},
        {&CWnd::runtimeClass, "CWnd", &CCmdTarget::runtimeClass},
        {&CFrameWnd::runtimeClass, "CFrameWnd", &CWnd::runtimeClass},
    };
    for (const Case& c : cases) {
        EXPECT_STREQ(c.record->m_lpszClassName, c.name);
        // Checks the direct base, which the derivation test below cannot do: a record that skipped
        // a level would still reach CObject.
        EXPECT_EQ(c.record->m_pBaseClass, c.base) << c.name;
        EXPECT_TRUE(c.record->IsDerivedFrom(&CObject::runtimeClass)) << c.name;
    }
    const CFrameWnd frame;
    EXPECT_TRUE(frame.IsKindOf(&CWnd::runtimeClass));
    EXPECT_FALSE(frame.IsKindOf(&CWinApp::runtimeClass));
}

}  // namespace
