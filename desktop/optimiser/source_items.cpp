// The class table and the level rules of the import.
#include "desktop/optimiser/source_items.h"

#include <array>

namespace {

// Sorts source streets by type: one function gives a type its network class by a linear search
// through a fixed table, the other decides whether a street belongs to a network level. For the
// level, a street's own mask has priority; without one, a rule table is searched, and the first
// row whose level, hint and type all match is enough. Both tables are constant and the functions
// keep no state, so calls may come in any order.
struct TypeClass {
  int type;
  int network_class;
};
constexpr std::array<TypeClass, 15> kTypeClasses{{{1010, 0},
                                                  {1020, 1},
                                                  {1030, 2},
                                                  {1040, 3},
                                                  {1050, 4},
                                                  {1060, 5},
                                                  {1070, 6},
                                                  {1080, 7},
                                                  {1005, 24},
                                                  {1007, 26},
                                                  {1090, 28},
                                                  {1091, 25},
                                                  {1099, 27},
                                                  {1410, 16},
                                                  {1420, 16}}};

// A rule {level, hint code, type code}. Hint code 9 takes any hint, 8 a nonzero one, any other code its own value.
// Type code 39 takes any type, 32 to 37 the road types 1010 up to 1020 ... 1070, 38 the two ferry types.
struct LevelRule {
  int level;
  int hint_code;
  int type_code;
};
// The rows of one level are alternatives. A ferry 1410 with hint 0 at level 1 fails the row for
// nonzero hints and the road row, but the row with type code 38 takes it.
constexpr std::array<LevelRule, 7> kLevelRules{{{0, 9, 39},
                                                {1, 8, 39},
                                                {1, 0, 36},
                                                {1, 9, 38},
                                                {2, 8, 39},
                                                {2, 0, 33},
                                                {2, 9, 38}}};
constexpr int kUnleveledType = 1091;

bool HintMatches(int hint_code, int hint) {
  if (hint_code == 9) return true;
  if (hint_code == 8) return hint != 0;
  return hint == hint_code;
}

bool TypeMatches(int type_code, int type) {
  if (type_code == 39) return true;
  // Code 33 gives an upper bound of 1020 + 10 * 1 = 1030, code 36 gives 1060. The test is a plain
  // range, so a value such as 1015 matches too.
  if (type_code >= 32 && type_code <= 37) return type >= 1010 && type <= 1020 + 10 * (type_code - 32);
  if (type_code == 38) return type == 1410 || type == 1420;
  return type == type_code;
}

}  // namespace

int NetworkClassOfType(int type) {
  // This returns before the table is searched, so a table row for a type from 0 to 31 would have
  // no effect.
  if (type >= 0 && type <= 31) return type;
  for (const TypeClass& entry : kTypeClasses) {
    if (entry.type == type) return entry.network_class;
  }
  return -1;
}

bool BelongsToLevel(int level, int hint, int type, int mask) {
  // The mask is tested before the type, so it can place even type 1091. Mask 5 has bits 0 and 2
  // set and gives levels 0 and 2; mask 0 gives no level. The range check keeps the shift count
  // valid.
  if (mask != -1) return level >= 0 && level < 16 && (mask & (1 << level)) != 0;
  // This must come before the loop, because the level 0 row takes any hint and any type and would
  // accept 1091.
  if (type == kUnleveledType) return false;
  for (const LevelRule& rule : kLevelRules) {
    if (rule.level == level && HintMatches(rule.hint_code, hint) && TypeMatches(rule.type_code, type)) return true;
  }
  return false;
}
