// NExpression: a small infix language over doubles with named variables. A text is parsed once into postfix form
// (operator precedence with an operator stack) and can then be evaluated many times with different variable values.
// The export's object type filter compiles its setting with it ("1 || x": x is the object's type code).
//
// Operators, loosest first: "&&" "||" (30, one level, grouped from the left, no short-circuit); "==" "=" "!="
// "<" "<=" ">" ">=" (40); "+" "-" (50); "*" "/" (60); unary "-" "!" and the functions sin cos tan asin acos atan sqrt
// ln log exp (100, a function needs its argument in brackets). Comparisons and logical operators give exactly 1 or 0.
// Variable names are runs of letters, compared case-sensitively; an unset variable is 0.
#pragma once

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace NExpression {

// Every parse and evaluation error; the message is one of "Syntax error", "Missing open bracket", "Missing closed
// bracket", "Empty Stack", "Bracket in postfix expression", or the text of an operator token that is not known.
class XError : public std::runtime_error {
 public:
  explicit XError(const std::string& message) : std::runtime_error(message) {}
  std::string Message() const { return what(); }
};

class Expression;
using ExpressionPtr = std::shared_ptr<Expression>;

class Expression {
 public:
  // Parses `text`; throws XError when it does not parse.
  static ExpressionPtr Create(const char* text);
  ~Expression();
  Expression(const Expression&) = delete;
  Expression& operator=(const Expression&) = delete;

  // The value for the current variable values; throws XError("Empty Stack") when the postfix form lacks operands.
  double Evaluate() const;
  // The variable table: the parser enters every name it meets with 0. Setting a name the text does not use has no
  // effect on the value.
  std::map<std::string, double>& Variables() { return m_variables; }
  // Sets a variable (entered when new).
  void Set(const std::string& name, double value) { m_variables[name] = value; }

  struct Item;

 private:
  Expression();
  std::vector<std::unique_ptr<Item>> m_postfix;
  std::map<std::string, double> m_variables;
};

}  // namespace NExpression
