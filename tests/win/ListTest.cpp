/*
 * Checks that CList keeps insertion order, can be refilled after being emptied and hands out
 * elements that can be changed in place.
 */
#include "framework/List.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

std::vector<int> Walk(CList<int, int>& list)
{
    std::vector<int> values;
    // GetNext returns the element at position and advances position itself, which becomes null
    // after the tail and ends the loop.
    for (POSITION position = list.GetHeadPosition(); position;)
        values.push_back(list.GetNext(position));
    return values;
}

}  // namespace

TEST(CListTest, WalksFromHeadToTailInInsertionOrder)
{
    CList<int, int> list(10);
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    for (int value : {3, 1, 2})
        list.AddTail(value);
    EXPECT_EQ(Walk(list), (std::vector<int>{3, 1, 2}));
}

TEST(CListTest, RemoveAllEmptiesAndAllowsReuse)
{
    CList<int, int> list;
    list.AddTail(1);
    list.AddTail(2);
    list.RemoveAll();
    EXPECT_EQ(list.GetHeadPosition(), nullptr);
    list.AddTail(7);
    EXPECT_EQ(Walk(list), (std::vector<int>{7}));
}

TEST(CListTest, GetNextGivesAWritableElement)
{
    CList<int, int> list;
    list.AddTail(1);
    POSITION position = list.GetHeadPosition();
    list.GetNext(position) = 5;
    // The list had one element, so stepping past it leaves null.
    EXPECT_EQ(position, nullptr);
    EXPECT_EQ(Walk(list), (std::vector<int>{5}));
}
