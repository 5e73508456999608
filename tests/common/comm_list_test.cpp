/*
 * Checks that CCommList keeps a doubly linked chain in the order of AddTail calls, with null outer
 * links and a matching count, and that RemoveAll leaves an empty list that can be used again.
 */
#include "common/CommList.h"

#include <gtest/gtest.h>

namespace {

TEST(CommList, AppendsAtTailAndClears) {
  CCommList<int> list;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(list.AddTail(i * 10));
  ASSERT_EQ(list.count, 3);
  ASSERT_NE(list.head, nullptr);
  EXPECT_EQ(list.head->prev, nullptr);
  EXPECT_EQ(list.tail->next, nullptr);
  int expected = 0;
  // Walks from head to tail expecting 0, 10 and 20, so the item order is the order of the AddTail
  // calls.
  for (auto* n = list.head; n; n = n->next, expected += 10) EXPECT_EQ(n->item, expected);
  EXPECT_EQ(list.tail->prev->item, 10);
  list.RemoveAll();
  EXPECT_EQ(list.count, 0);
  EXPECT_EQ(list.head, nullptr);
  EXPECT_EQ(list.tail, nullptr);
  list.AddTail(7);  // usable after clearing
  EXPECT_EQ(list.head, list.tail);
}

}  // namespace
