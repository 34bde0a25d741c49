/*
 * Checks CObList through the calls a caller uses to fill, walk and empty it. Items live on the
 * test's stack and the list holds pointers to them, so clearing the list must leave them intact.
 * Order is judged by reading the values back from head to tail, and positions returned on
 * insertion are compared with the ones reported later.
 */
#include <gtest/gtest.h>

#include <vector>

#include "framework/ObList.h"

namespace {

class CItem : public CObject {
public:
    explicit CItem(int value) : m_value(value) {}
    int m_value;
};

// GetNext advances the position by reference, which is why the loop header has no step of its own.
// The cast is unchecked, so the list may hold nothing but CItem objects.
std::vector<int> Walk(const CObList& list)
{
    std::vector<int> values;
    for (POSITION position = list.GetHeadPosition(); position != nullptr;) {
        values.push_back(static_cast<CItem*>(list.GetNext(position))->m_value);
    }
    return values;
}

TEST(ObList, KeepsOrderAndWalksHeadToTail)
{
    CItem one(1), two(2), three(3), zero(0);
    CObList list;
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    EXPECT_EQ(list.GetBlockSize(), 10);

    // This position is taken while the item is the head; it must still lead to the same item after
    // AddHead puts another one before it.
    const POSITION first = list.AddTail(&one);
    list.AddTail(&two);
    const POSITION last = list.AddTail(&three);
    list.AddHead(&zero);

    EXPECT_EQ(list.GetCount(), 4);
    EXPECT_EQ(Walk(list), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(list.GetAt(first), &one);
    EXPECT_EQ(list.GetTailPosition(), last);

    // GetNext hands back the object it stood on and moves past the tail to null.
    POSITION position = last;
    EXPECT_EQ(list.GetNext(position), &three);
    EXPECT_EQ(position, nullptr);
    EXPECT_EQ(list.GetNext(position), nullptr) << "walking on from the end stays at the end";
}

TEST(ObList, RemoveAllLeavesTheObjectsAndAnEmptyList)
{
    CItem one(1), two(2);
    CObList list(4);
    EXPECT_EQ(list.GetBlockSize(), 4);
    list.AddTail(&one);
    list.AddTail(&two);
    list.RemoveAll();
    EXPECT_TRUE(list.IsEmpty());
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    EXPECT_EQ(list.GetTailPosition(), nullptr);
    EXPECT_EQ(one.m_value, 1) << "the list does not own its objects";

    // The emptied list is as good as new.
    list.AddHead(&two);
    list.AddHead(&one);
    EXPECT_EQ(Walk(list), (std::vector<int>{1, 2}));
}

}  // namespace
