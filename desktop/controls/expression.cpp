// The expression parser: tokens are read one at a time in the light of what the parser expects next, operators go
// through an operator stack into the postfix list, and evaluation runs the list over a value stack.
#include "desktop/controls/expression.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/kernel/strings.h"

namespace NExpression {

namespace {

using Unary = double (*)(double);
using Binary = double (*)(double, double);

// Above every binary level, so a sign or function binds tighter than a binary operator: "-2 + 5"
// is 3, not -7.
constexpr int kUnaryPrecedence = 100;
constexpr int kBracketPrecedence = 1000;

double Truth(bool value) { return value ? 1.0 : 0.0; }

// NaN counts as true in "!", "&&" and "||" (it is not 0) and compares unequal to everything, as in C.
struct UnaryEntry {
  const char* text;
  Unary function;
};
// Kept apart from the binary table because "-" is in both; the parser's state decides which table
// is searched.
const UnaryEntry kUnaryOperators[] = {
    {"-", [](double a) { return -a; }},
    {"!", [](double a) { return Truth(a == 0.0); }},
};
const UnaryEntry kFunctions[] = {
    {"sin", [](double a) { return std::sin(a); }},   {"cos", [](double a) { return std::cos(a); }},
    {"tan", [](double a) { return std::tan(a); }},   {"asin", [](double a) { return std::asin(a); }},
    {"acos", [](double a) { return std::acos(a); }}, {"atan", [](double a) { return std::atan(a); }},
    {"sqrt", [](double a) { return std::sqrt(a); }}, {"ln", [](double a) { return std::log(a); }},
    {"log", [](double a) { return std::log10(a); }}, {"exp", [](double a) { return std::exp(a); }},
};
struct BinaryEntry {
  const char* text;
  Binary function;
  int precedence;
};
// Whole tokens are compared, so the order of the entries does not matter and "<" cannot hide "<=".
// A new operator must be made of punctuation without brackets, or the tokeniser will not deliver
// it as one token.
const BinaryEntry kBinaryOperators[] = {
    {"*", [](double a, double b) { return a * b; }, 60},
    {"/", [](double a, double b) { return a / b; }, 60},
    {"+", [](double a, double b) { return a + b; }, 50},
    {"-", [](double a, double b) { return a - b; }, 50},
    {"==", [](double a, double b) { return Truth(a == b); }, 40},
    {"=", [](double a, double b) { return Truth(a == b); }, 40},
    {"!=", [](double a, double b) { return Truth(a != b); }, 40},
    {"<", [](double a, double b) { return Truth(a < b); }, 40},
    {"<=", [](double a, double b) { return Truth(a <= b); }, 40},
    {">", [](double a, double b) { return Truth(a > b); }, 40},
    {">=", [](double a, double b) { return Truth(a >= b); }, 40},
    {"&&", [](double a, double b) { return Truth(a != 0.0 && b != 0.0); }, 30},
    {"||", [](double a, double b) { return Truth(a != 0.0 || b != 0.0); }, 30},
};

// Returns a pointer into a static table, which tokens can hold without owning it; null when the
// text has no entry.
template <typename Entry, size_t N>
const Entry* Find(const Entry (&table)[N], const std::string& text) {
  for (const Entry& entry : table) {
    if (text == entry.text) return &entry;
  }
  return nullptr;
}

// Each kind is a single bit, so that Create can test a token against a mask of the kinds allowed
// at that point.
enum Kind : unsigned {
  kVariable = 1,
  kNumber = 2,
  kBinary = 4,
  kUnary = 8,
  kFunction = 16,
  kOpen = 32,
  kClose = 64,
  kEnd = 128,
};

// The values index kAllowed in Create, so both must keep the same order.
enum class Expect { kOperand, kOperator, kFunctionBracket };

bool IsSpace(char c) { return _ismbcspace(static_cast<unsigned char>(c)) != 0; }
bool IsAlpha(char c) { return _ismbcalpha(static_cast<unsigned char>(c)) != 0; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsPunct(char c) { return _ismbcpunct(static_cast<unsigned char>(c)) != 0; }

}  // namespace

// One postfix item: a number, a variable (a pointer into the expression's table, whose entries never move), a unary
// operator or function, a binary operator or, on the operator stack only, an open bracket.
struct Expression::Item {
  Kind kind = kNumber;
  double value = 0.0;
  const double* variable = nullptr;
  Unary unary = nullptr;
  Binary binary = nullptr;
  int precedence = 0;

  // Whether this item, on top of the operator stack, is moved out before an incoming operator of `incoming`.
  bool GivesWayTo(int incoming) const {
    // Equal levels leave too, which groups them from the left: in "8 - 3 - 2" the first minus
    // moves out before the second goes on, giving 3. In "1 + 2 * 3" the plus (50) stays below the
    // incoming times (60).
    if (kind == kBinary) return precedence >= incoming;
    // An incoming sign or function has level 100 itself and does not push this one out, so in "!
    // !x" the inner operator is applied first.
    if (kind == kUnary || kind == kFunction) return incoming < kUnaryPrecedence;
    return false;
  }
};

namespace {

struct Token {
  Kind kind = kEnd;
  std::string text;
  double number = 0.0;
  const UnaryEntry* unary = nullptr;
  const BinaryEntry* binary = nullptr;
};

class Tokeniser {
 public:
  explicit Tokeniser(const char* text) : m_cursor(text) {}

  // Letters and digits classify themselves; punctuation is looked up in the table that `expect`
  // selects, so "-" is a sign where an operand is due and a subtraction after one. Punctuation
  // that does not fit throws its own text. The end of the text gives kEnd, however often it is
  // asked for.
  Token Next(Expect expect) {
    while (*m_cursor != '\0' && IsSpace(*m_cursor)) ++m_cursor;
    Token token;
    if (*m_cursor == '\0') return token;
    const char* start = m_cursor;
    if (IsAlpha(*m_cursor)) {
      while (*m_cursor != '\0' && IsAlpha(*m_cursor)) ++m_cursor;
      token.text.assign(start, m_cursor);
      token.unary = Find(kFunctions, token.text);
      // A function name can therefore not be a variable, though "Sin" can, as case counts. Digits
      // do not belong to names: "x1" is x followed by 1, which Create rejects.
      token.kind = token.unary != nullptr ? kFunction : kVariable;
      return token;
    }
    if (IsDigit(*m_cursor)) {
      char* end = nullptr;
      // strtod also takes a fraction and an exponent, so "1e3" is one number. A sign does not get
      // here, as the token must begin with a digit.
      token.number = std::strtod(start, &end);
      m_cursor = end > start ? end : start + 1;
      token.kind = kNumber;
      token.text.assign(start, m_cursor);
      return token;
    }
    ++m_cursor;
    // A bracket is a token by itself, so "((" gives two. Other punctuation runs on to the next
    // bracket or non-punctuation character: "<=" stays whole, but "*-" is read as one unknown
    // operator, so "2 * -3" needs its space.
    if (*start != '(' && *start != ')') {
      while (*m_cursor != '\0' && *m_cursor != '(' && *m_cursor != ')' && IsPunct(*m_cursor)) ++m_cursor;
    }
    token.text.assign(start, m_cursor);
    switch (expect) {
      case Expect::kOperand:
        if (token.text == "(") {
          token.kind = kOpen;
        } else if ((token.unary = Find(kUnaryOperators, token.text)) != nullptr) {
          token.kind = kUnary;
        } else {
          throw XError(token.text);
        }
        break;
      case Expect::kOperator:
        if (token.text == ")") {
          token.kind = kClose;
        } else if ((token.binary = Find(kBinaryOperators, token.text)) != nullptr) {
          token.kind = kBinary;
        } else {
          throw XError(token.text);
        }
        break;
      case Expect::kFunctionBracket:
        if (token.text != "(") throw XError(token.text);
        token.kind = kOpen;
        break;
    }
    return token;
  }

 private:
  const char* m_cursor;
};

}  // namespace

Expression::Expression() = default;
Expression::~Expression() = default;

// Operands go straight to the postfix list; operators wait on the stack until a looser or equal
// one, a closing bracket or the end moves them out. "2 * (3 + 4)" becomes 2 3 4 + *. Null is
// parsed as an empty text, which is a syntax error because an operand is due.
ExpressionPtr Expression::Create(const char* text) {
  ExpressionPtr expression(new Expression());
  std::vector<std::unique_ptr<Item>> stack;
  Tokeniser tokens(text != nullptr ? text : "");
  Expect expect = Expect::kOperand;
  // One mask for each Expect value. The end is accepted only after an operand, so "2 +" fails here
  // and not in Evaluate.
  constexpr unsigned kAllowed[] = {kVariable | kNumber | kUnary | kFunction | kOpen, kBinary | kClose | kEnd, kOpen};
  auto& postfix = expression->m_postfix;
  for (;;) {
    const Token token = tokens.Next(expect);
    if ((kAllowed[static_cast<int>(expect)] & token.kind) == 0) throw XError("Syntax error");
    auto item = std::make_unique<Item>();
    item->kind = token.kind;
    switch (token.kind) {
      case kNumber:
        item->value = token.number;
        postfix.push_back(std::move(item));
        expect = Expect::kOperator;
        break;
      case kVariable:
        // emplace keeps the entry of a name met before, so both uses in "x * x" read one value.
        // Map entries keep their address when others are added; the pointer stays good as long as
        // nobody erases the entry through Variables().
        item->variable = &expression->m_variables.emplace(token.text, 0.0).first->second;
        postfix.push_back(std::move(item));
        expect = Expect::kOperator;
        break;
      case kBinary:
      case kUnary:
      case kFunction: {
        if (token.kind == kBinary) {
          item->binary = token.binary->function;
          item->precedence = token.binary->precedence;
        } else {
          item->unary = token.unary->function;
          item->precedence = kUnaryPrecedence;
        }
        while (!stack.empty() && stack.back()->GivesWayTo(item->precedence)) {
          postfix.push_back(std::move(stack.back()));
          stack.pop_back();
        }
        stack.push_back(std::move(item));
        expect = token.kind == kFunction ? Expect::kFunctionBracket : Expect::kOperand;
        break;
      }
      case kOpen:
        item->precedence = kBracketPrecedence;
        stack.push_back(std::move(item));
        expect = Expect::kOperand;
        break;
      // Moves out the operators above the matching open bracket and drops the bracket. A function
      // in front of it stays on the stack and follows its argument at the next binary operator,
      // closing bracket or the end.
      case kClose:
        for (;;) {
          if (stack.empty()) throw XError("Missing open bracket");
          std::unique_ptr<Item> top = std::move(stack.back());
          stack.pop_back();
          if (top->kind == kOpen) break;
          postfix.push_back(std::move(top));
        }
        expect = Expect::kOperator;
        break;
      case kEnd:
        while (!stack.empty()) {
          if (stack.back()->kind == kOpen) throw XError("Missing closed bracket");
          postfix.push_back(std::move(stack.back()));
          stack.pop_back();
        }
        return expression;
    }
  }
}

// Runs the list from left to right over a value stack. Variables are read through their pointers,
// so a Set between two calls takes effect without parsing again. Division by zero gives an
// infinity or NaN, not an XError.
double Expression::Evaluate() const {
  std::vector<double> values;
  values.reserve(m_postfix.size());
  for (const auto& item : m_postfix) {
    switch (item->kind) {
      case kNumber:
        values.push_back(item->value);
        break;
      case kVariable:
        values.push_back(*item->variable);
        break;
      case kUnary:
      case kFunction:
        if (values.empty()) throw XError("Empty Stack");
        values.back() = item->unary(values.back());
        break;
      case kBinary: {
        if (values.size() < 2) throw XError("Empty Stack");
        // The right operand was pushed last: for "8 - 3" the 3 is popped and the 8 is replaced by
        // 5.
        const double right = values.back();
        values.pop_back();
        values.back() = item->binary(values.back(), right);
        break;
      }
      default:
        throw XError("Bracket in postfix expression");
    }
  }
  if (values.empty()) throw XError("Empty Stack");
  return values.back();
}

}  // namespace NExpression
