/*
 * Checks that TIntList's Append returns each new index and Clear empties it, and that TPtrList
 * keeps pointers in insertion order and finds them by address.
 */
#include "protocol/uLists.h"

#include <gtest/gtest.h>

TEST(TIntList, appendReturnsIndexAndClearEmpties) {
  TIntList list;
  EXPECT_EQ(list.Append(5), 0);
  EXPECT_EQ(list.Append(5), 1);
  EXPECT_EQ(list.Count(), 2);
  EXPECT_EQ(list[1], 5);
  list.Clear();
  EXPECT_EQ(list.Count(), 0);
  TIntList sized(3);
  EXPECT_EQ(sized.Count(), 3);
}

TEST(TPtrList, keepsInsertionOrderAndFindsMembers) {
  int a = 0, b = 0;
  TPtrList<int> list;
  list.Append(&b);
  list.Append(&a);
  EXPECT_EQ(list[0], &b);
  EXPECT_TRUE(list.Contains(&a));
  list.Clear();
  EXPECT_FALSE(list.Contains(&a));
}
