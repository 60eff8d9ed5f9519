// Box: value semantics of the owning pointer, and assignment into a box that
// already holds a value.

#include "trovine/box.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace trovine {
namespace {

struct Record {
  std::string name;
  std::vector<int> values;
  friend bool operator==(const Record&, const Record&) = default;
};

TEST(Box, CopiesAreDeepAndAssignmentKeepsTheBox) {
  const Record long_record{std::string(80, 'x'), {1, 2, 3}};
  const Record other{"y", {4}};

  Box<Record> a(long_record);
  Box<Record> b(a);
  ASSERT_TRUE(b.has_value());
  EXPECT_NE(a.get(), b.get());
  EXPECT_EQ(*b, long_record);

  // Assignment into a full box reuses that box; the copy stays independent.
  const Record* box = b.get();
  const Box<Record> other_box(other);
  b = other_box;
  EXPECT_EQ(b.get(), box);
  EXPECT_EQ(*b, other);
  b->name += "z";
  EXPECT_EQ(*a, long_record);

  // Empty on either side, and self-assignment.
  Box<Record> empty;
  b = empty;
  EXPECT_FALSE(b.has_value());
  b = a;
  ASSERT_TRUE(b.has_value());
  EXPECT_EQ(*b, long_record);
  EXPECT_NE(b.get(), a.get());
  const Box<Record>& alias = b;
  b = alias;
  EXPECT_EQ(*b, long_record);
  EXPECT_TRUE(empty == Box<Record>());
  EXPECT_FALSE(empty == b);
}

}  // namespace
}  // namespace trovine
