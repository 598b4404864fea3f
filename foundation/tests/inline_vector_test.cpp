// The inline vector against std::vector as the model: the same operations must leave the same elements in the same
// order, whether the elements still sit inline, have just moved to the heap, or come back inline after clear().
#include "foundation/inline_vector.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

template <class T, size_t N>
std::vector<T> Contents(InlineVector<T, N>& vector) {
  std::vector<T> out;
  for (T* p = vector.begin(); p != vector.end(); ++p) out.push_back(*p);
  return out;
}

TEST(InlineVector, FollowsTheVectorModelAcrossTheSpill) {
  // Each script: 'p' pushes the next number, 'i<k>' inserts it before position k, 'o' pops, 'c' clears.
  struct Case {
    const char* what;
    std::vector<std::string> script;
  } cases[] = {
      {"inline only", {"p", "p", "p", "o", "p"}},
      {"spills at capacity", {"p", "p", "p", "p", "p", "p"}},
      {"insert at front while inline", {"p", "p", "i0", "i1"}},
      {"insert that spills", {"p", "p", "p", "p", "i2"}},
      {"insert at end after spill", {"p", "p", "p", "p", "p", "i5", "i0"}},
      {"pop back to below capacity", {"p", "p", "p", "p", "p", "o", "o", "o", "p"}},
      {"clear after spill, then inline again", {"p", "p", "p", "p", "p", "c", "p", "p", "i1", "o"}},
      {"clear while inline", {"p", "p", "c", "p"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    InlineVector<int, 4> vector;
    std::vector<int> model;
    int next = 1;
    for (const std::string& step : c.script) {
      if (step == "p") {
        vector.push_back(next);
        model.push_back(next++);
      } else if (step[0] == 'i') {
        const size_t at = std::stoul(step.substr(1));
        vector.insert(vector.begin() + at, next);
        model.insert(model.begin() + static_cast<std::ptrdiff_t>(at), next++);
      } else if (step == "o") {
        vector.pop_back();
        model.pop_back();
      } else if (step == "c") {
        vector.clear();
        model.clear();
      }
      ASSERT_EQ(Contents(vector), model) << "after " << step;
      ASSERT_EQ(vector.size(), model.size());
      ASSERT_EQ(vector.empty(), model.empty());
      if (!model.empty()) {
        ASSERT_EQ(vector.back(), model.back());
      }
    }
  }
}

TEST(InlineVector, MovesElementsThatCannotBeCopied) {
  InlineVector<std::unique_ptr<int>, 2> vector;
  for (int i = 0; i < 5; ++i) vector.push_back(std::make_unique<int>(i));
  vector.insert(vector.begin(), std::make_unique<int>(-1));
  std::vector<int> values;
  for (auto* p = vector.begin(); p != vector.end(); ++p) values.push_back(**p);
  EXPECT_EQ(values, (std::vector<int>{-1, 0, 1, 2, 3, 4}));
  vector.clear();
  EXPECT_TRUE(vector.empty());
}

}  // namespace
