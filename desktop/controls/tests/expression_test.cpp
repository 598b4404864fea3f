/*
 * Runs texts through the expression evaluator: Create parses, Set gives a variable its value and
 * Evaluate returns a double. One helper returns the value of a text, the other the message of the
 * XError it raises, so the table tests need only a text and its expected answer. The variable test
 * keeps one parsed expression and evaluates it again after each Set.
 */
#include "desktop/controls/expression.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using NExpression::Expression;
using NExpression::XError;

double Value(const char* text, double x = 0.0) {
  auto expression = Expression::Create(text);
  expression->Set("x", x);
  return expression->Evaluate();
}

// Parsing and evaluation both run inside the try, so an XError from either stage gives its
// message. An accepted text gives a marker that equals no expected message.
std::string ErrorOf(const char* text) {
  try {
    Value(text);
  } catch (const XError& error) {
    return error.Message();
  }
  return "(no error)";
}

TEST(Expression, EvaluatesByPrecedenceAndGroupsFromTheLeft) {
  // 1 || 0 && 0 is 0 because it groups as (1 || 0) && 0; C's precedence would give 1. Logical
  // operators yield 1 or 0, not an operand, so 0 || -3 is 1.
  const struct {
    const char* text;
    double value;
  } cases[] = {
      {"2 + 3 * 4", 14},  {"(2 + 3) * 4", 20},  {"8 - 2 - 1", 5},   {"-2 * 3", -6},    {"3 * -2", -6},
      {"1 || 0 && 0", 0}, {"7 / 2", 3.5},       {"5 < 3", 0},       {"3 < 5", 1},      {"3 <= 3", 1},
      {"3 > 3", 0},       {"3 >= 3", 1},        {"2 != 2", 0},      {"2 && 0.5", 1},   {"0 || -3", 1},
      {"!0", 1},          {"!7", 0},            {"sqrt(16)", 4},    {"ln(1)", 0},      {"log(1000)", 3},
      {"- -2", 2},        {"-sqrt(4) * 2", -4}, {"12 / 2 / 3", 2},  {"16 - 4 + 2", 14}, {"(((1)))", 1},
      {"exp(0) + cos(0)", 2}, {"1 < 2 == 1", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_DOUBLE_EQ(Value(c.text), c.value);
  }
  // Division by zero is a value, not an XError.
  EXPECT_TRUE(std::isinf(Value("1 / 0")));
  EXPECT_TRUE(std::isnan(Value("0 / 0")));
}

TEST(Expression, VariablesAreReadAtEachEvaluation) {
  auto filter = Expression::Create("x == 3 || x == 7");
  for (int x = 0; x < 10; ++x) {
    filter->Set("x", x);
    EXPECT_EQ(filter->Evaluate(), (x == 3 || x == 7) ? 1.0 : 0.0) << x;
  }
  // A single = compares just as == does.
  auto single = Expression::Create("x = 3");
  for (int x = 0; x < 5; ++x) {
    single->Set("x", x);
    filter->Set("x", x);
    EXPECT_EQ(single->Evaluate(), Value("x == 3", x));
  }
  for (double x : {-1.0, 0.0, 1000.0}) EXPECT_EQ(Value("1 || x", x), 1.0);
  // Names are case-sensitive and an unset one is 0.
  auto cased = Expression::Create("X + x + never");
  cased->Set("x", 2);
  EXPECT_EQ(cased->Evaluate(), 2.0);
  cased->Set("X", 5);
  EXPECT_EQ(cased->Evaluate(), 7.0);
  EXPECT_EQ(cased->Variables().size(), 3u);
}

// Operator characters written together form one token: 3*-2 is refused with "*-", while 3 * -2 is
// accepted above.
TEST(Expression, RefusesMalformedTextsWithTheOffendingToken) {
  const struct {
    const char* text;
    const char* message;
  } cases[] = {
      {"3*-2", "*-"},       {"sin 1", "Syntax error"},          {"(1 + 2", "Missing closed bracket"},
      {"1 + 2)", "Missing open bracket"}, {"1 +", "Syntax error"}, {"", "Syntax error"},
      {"   ", "Syntax error"}, {"abc1", "Syntax error"},         {"1 2", "Syntax error"},
      {"1 ** 2", "**"},     {"x y", "Syntax error"},            {"()", ")"},
      {"1 % 2", "%"},       {".5", "."},                         {"sqrt)", ")"},
      {"+1", "+"},          {"1 + (2 * 3))", "Missing open bracket"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ErrorOf(c.text), c.message);
  }
}

}  // namespace
