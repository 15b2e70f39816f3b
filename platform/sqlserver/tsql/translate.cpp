// The translator: a recursive-descent parser for the subset of T-SQL that the
// business objects send, and an emitter that resolves every name against the
// catalogue, types every expression the way the server does, and writes the
// SQLite statement with each string literal as a bound parameter.
//
// Names are resolved here rather than left to SQLite because T-SQL and SQLite
// disagree: T-SQL resolves an unqualified name in an ON clause against the
// tables joined so far, and types decide whether + adds or concatenates and
// whether money must be scaled.
#include <algorithm>
#include <cctype>
#include <memory>
#include <set>
#include <unordered_map>
#include <utility>

#include "platform/automation/conversions.h"
#include "platform/sqlserver/tsql/internal.h"
#include "platform/sqlserver/tsql/tsql.h"

namespace zv::sqlserver::tsql {
namespace {

using internal::Fail;

// Turns T-SQL text into SQLite statements with their parameters, result columns and XML shape.
// Translate lexes the text, Parser builds one SelectAst per SELECT, and Translator walks these in
// order, carrying temporary tables from earlier statements to later ones. Within a statement, Eval
// gives a Value whose literals and markers are still unbound; Materialize then settles the type,
// adds the parameter to the current Statement and returns the text. FROM has to be handled before
// the other clauses, because it fills the sources that names resolve against.
[[noreturn]] void Refuse(const std::string& construct) {
  Fail("Unsupported T-SQL: " + construct);
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // The cast to unsigned char is needed: tolower is undefined for negative values other than EOF,
  // and bytes above 127 are negative where char is signed.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string Upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

const char* TypeName(SqlType t) {
  switch (t) {
    case SqlType::Int:
      return "int";
    case SqlType::SmallInt:
      return "smallint";
    case SqlType::Bit:
      return "bit";
    case SqlType::Money:
      return "money";
    case SqlType::DateTime:
      return "datetime";
    case SqlType::VarChar:
      return "varchar";
    case SqlType::Float:
      return "float";
    case SqlType::Unknown:
      break;
  }
  // Unknown is the type of NULL and of a parameter marker, so messages need a phrase here rather
  // than a type name.
  return "an untyped value";
}

bool IsIntegral(SqlType t) {
  // Bit counts as integral, so it mixes with int without a conversion. Code that must keep it out,
  // such as sum, tests for it separately.
  return t == SqlType::Int || t == SqlType::SmallInt || t == SqlType::Bit;
}
bool IsNumeric(SqlType t) {
  return IsIntegral(t) || t == SqlType::Money || t == SqlType::Float;
}

// ---------------------------------------------------------------- syntax tree

enum class Op {
  Number,
  String,
  Null,
  Marker,
  Column,
  Call,
  Convert,
  Negate,
  Arith,
  Compare,
  Like,
  In,
  Between,
  IsNull,
  Not,
  And,
  Or,
  Case,
};

struct Expr;
using ExprPtr = std::unique_ptr<Expr>;

// One node type serves the whole grammar: op tells which other fields have meaning. A chain such
// as a - b + c is a single Arith node with three args and the ops "-" and "+", so args has one
// entry more than ops.
struct Expr {
  Op op;
  std::string text;  // Number: as written; String: the value; Call: lower name; Compare: operator
  std::vector<std::string> ops;       // Arith: the operator before each operand after the first
  std::vector<std::string> name;      // Column: the parts as written
  std::vector<ExprPtr> args;          // operands; Case: when, then, ..., [else]
  bool negated = false;               // NOT LIKE, NOT IN, NOT BETWEEN, IS NOT NULL
  bool star = false;                  // count(*)
  bool has_else = false;              // Case
  int marker = -1;                    // Marker: its index in the batch
  SqlType target = SqlType::Unknown;  // Convert
  int length = 0;                     // Convert: varchar(n)
  int style = -1;                     // Convert: the style argument
};

ExprPtr Make(Op op) {
  auto e = std::make_unique<Expr>();
  e->op = op;
  return e;
}

bool HasAggregate(const Expr& e) {
  // Relies on the lower-case name ParseCall stored. The search goes down through the operands, so
  // isnull(sum(x), 0) counts as an aggregate expression too.
  if (e.op == Op::Call &&
      (e.text == "sum" || e.text == "count" || e.text == "min" || e.text == "max"))
    return true;
  return std::any_of(e.args.begin(), e.args.end(),
                     [](const ExprPtr& a) { return a && HasAggregate(*a); });
}

struct SelectItem {
  ExprPtr expr;         // null for * and t.*
  std::string star_of;  // t of t.*; empty for *
  std::string alias;    // empty when none
};

struct TableRef {
  std::string table;    // as written, without a dbo. prefix
  std::string exposed;  // the alias, else the table
  bool left = false;
  // Null for the first table and set for each joined one; TranslateSelect tells FROM from JOIN by
  // this.
  ExprPtr on;
};

struct OrderItem {
  ExprPtr expr;
  bool desc = false;
};

struct SelectAst {
  bool distinct = false;
  // Optional because zero is a valid count: TOP 0 becomes LIMIT 0, while no TOP gives no LIMIT.
  std::optional<long long> top;
  std::vector<SelectItem> items;
  std::string into;
  std::vector<TableRef> from;
  ExprPtr where;
  std::vector<ExprPtr> group_by;
  std::vector<OrderItem> order_by;
  bool for_xml = false;
};

// ---------------------------------------------------------------- parser

// Words that end an expression or a clause and so can never be an alias.
bool IsReserved(std::string_view word) {
  // An alias may follow without AS, so a word left out of this set can be swallowed as one:
  // without ORDER, "FROM t ORDER BY a" would make ORDER the alias of t. SELECT and SET are listed
  // too, which lets the next statement start without a semicolon.
  static const std::set<std::string> kReserved = {
      "ALL",    "AND",    "AS",      "ASC",    "BEGIN",   "BETWEEN",  "BY",     "CASE",
      "CREATE", "CROSS",  "DECLARE", "DELETE", "DESC",    "DISTINCT", "DROP",   "ELSE",
      "END",    "ESCAPE", "EXCEPT",  "EXEC",   "EXECUTE", "EXISTS",   "FOR",    "FROM",
      "FULL",   "GROUP",  "HAVING",  "IF",     "IN",      "INNER",    "INSERT", "INTERSECT",
      "INTO",   "IS",     "JOIN",    "LEFT",   "LIKE",    "NOT",      "NULL",   "ON",
      "OPTION", "OR",     "ORDER",   "OUTER",  "RETURN",  "RIGHT",    "SELECT", "SET",
      "THEN",   "TOP",    "UNION",   "UPDATE", "WHEN",    "WHERE",    "WHILE",  "WITH"};
  return kReserved.count(Upper(word)) > 0;
}

// Each parsing method starts at pos_ and leaves it just after what it consumed. References from
// Peek and Next stay valid while parsing goes on, because t_ is not changed after construction.
class Parser {
 public:
  explicit Parser(std::vector<Token> tokens) : t_(std::move(tokens)) {}

  // The statements of the batch that produce SQLite statements (SET NOCOUNT
  // produces none).
  std::vector<SelectAst> ParseBatch() {
    std::vector<SelectAst> out;
    while (Peek().kind != TokenKind::End) {
      if (AcceptSymbol(";")) continue;
      if (IsWord("SET")) {
        ParseSet();
      } else if (IsWord("SELECT")) {
        out.push_back(ParseSelect());
      } else {
        RefuseStatement();
      }
      // A statement ends at ";", at the end, or where the next one begins.
      const Token& next = Peek();
      // A word is let through because the loop decides about it: SET or SELECT starts a statement,
      // and anything else goes to RefuseStatement. Other leftovers, such as a stray ")", are
      // errors at once.
      if (next.kind != TokenKind::End && !(next.kind == TokenKind::Symbol && next.value == ";") &&
          next.kind != TokenKind::Word)
        SyntaxNear(next);
    }
    return out;
  }

 private:
  // Looking past the end gives the last token again, so lookahead needs no bounds checks. This
  // requires a list that is not empty and ends with an End token, which is also what stops
  // ParseBatch.
  const Token& Peek(std::size_t k = 0) const { return t_[std::min(pos_ + k, t_.size() - 1)]; }
  const Token& Next() {
    const Token& t = t_[pos_];
    // Does not move off the last token, so reading at the end returns End repeatedly instead of
    // leaving the list.
    if (pos_ + 1 < t_.size()) ++pos_;
    return t;
  }
  bool IsWord(std::string_view w, std::size_t k = 0) const {
    return Peek(k).kind == TokenKind::Word && automation::EqualsNoCase(Peek(k).value, w);
  }
  bool IsSymbol(std::string_view s, std::size_t k = 0) const {
    return Peek(k).kind == TokenKind::Symbol && Peek(k).value == s;
  }
  bool Accept(std::string_view w) {
    if (!IsWord(w)) return false;
    Next();
    return true;
  }
  bool AcceptSymbol(std::string_view s) {
    if (!IsSymbol(s)) return false;
    Next();
    return true;
  }
  void Expect(std::string_view w) {
    if (!Accept(w)) SyntaxNear(Peek());
  }
  void ExpectSymbol(std::string_view s) {
    if (!AcceptSymbol(s)) SyntaxNear(Peek());
  }

  [[noreturn]] static void SyntaxNear(const Token& t) {
    // A string literal is reported without its content, and other tokens are cut to 64 characters,
    // which keeps query data and very long words out of the message.
    switch (t.kind) {
      case TokenKind::End:
        Fail("Incorrect syntax near the end of the command.");
      case TokenKind::String:
        Fail("Incorrect syntax near a string literal.");
      default:
        Fail("Incorrect syntax near '" + t.value.substr(0, 64) + "'.");
    }
  }

  // A name: a plain word that is no keyword, or a quoted name.
  bool IsName(std::size_t k = 0) const {
    const Token& t = Peek(k);
    // A quoted name passes even when it spells a keyword, so [Order] can name a table or a column
    // where plain ORDER cannot.
    return t.kind == TokenKind::QuotedName || (t.kind == TokenKind::Word && !IsReserved(t.value));
  }
  std::string ExpectName() {
    if (Peek().kind == TokenKind::Word && Peek().value[0] == '@') Refuse("variables");
    if (!IsName()) SyntaxNear(Peek());
    return Next().value;
  }

  [[noreturn]] void RefuseStatement() {
    const Token& t = Peek();
    if (t.kind != TokenKind::Word) SyntaxNear(t);
    const std::string w = Upper(t.value);
    if (w == "EXEC" || w == "EXECUTE") Refuse("EXEC inside a batch");
    if (w == "DECLARE" || w[0] == '@') Refuse("variables");
    static const std::set<std::string> kStatements = {
        "ALTER",  "BEGIN",     "BREAK",   "COMMIT", "CONTINUE", "CREATE", "DELETE",
        "DROP",   "GO",        "GOTO",    "GRANT",  "IF",       "INSERT", "MERGE",
        "PRINT",  "RAISERROR", "RETURN",  "REVOKE", "ROLLBACK", "SAVE",   "TRUNCATE",
        "UPDATE", "USE",       "WAITFOR", "WHILE",  "WITH"};
    // Known statements are refused by name. A word outside the set, such as a misspelling or a
    // clause in the wrong place, becomes a syntax error instead.
    if (kStatements.count(w)) Refuse(w + " statement");
    SyntaxNear(t);
  }

  void ParseSet() {
    Expect("SET");
    if (Peek().kind == TokenKind::Word && Peek().value[0] == '@') Refuse("variables");
    if (!Accept("NOCOUNT")) Refuse("SET " + Upper(Peek().value));
    if (!Accept("ON") && !Accept("OFF")) SyntaxNear(Peek());
  }

  // Clauses are tried once each in the grammar's fixed order. One out of place stays unread:
  // "SELECT a FROM t ORDER BY a WHERE b = 1" stops before WHERE, and ParseBatch then reports that
  // word.
  SelectAst ParseSelect() {
    SelectAst s;
    Expect("SELECT");
    if (Accept("DISTINCT")) {
      s.distinct = true;
    } else {
      Accept("ALL");
    }
    if (Accept("TOP")) {
      // Accepts both TOP 10 and TOP (10); the closing parenthesis is demanded just when one was
      // opened. A fraction or a negative count is a syntax error.
      const bool paren = AcceptSymbol("(");
      const Token& n = Next();
      const auto value = internal::ParseInt(n.value);
      if (n.kind != TokenKind::Number || !value || *value < 0) SyntaxNear(n);
      s.top = *value;
      if (paren) ExpectSymbol(")");
      if (IsWord("PERCENT")) Refuse("TOP ... PERCENT");
      if (IsWord("WITH")) Refuse("TOP ... WITH TIES");
    }
    do {
      s.items.push_back(ParseSelectItem());
    } while (AcceptSymbol(","));
    if (Accept("INTO")) {
      s.into = ExpectName();
      // The single leading # matters later: Translator::Table looks such names up among the
      // batch's temporary tables and the others in the catalogue.
      if (s.into[0] != '#') Refuse("SELECT INTO a permanent table");
      if (s.into.size() > 1 && s.into[1] == '#') Refuse("global temporary tables");
    }
    if (Accept("FROM")) ParseFrom(&s);
    if (Accept("WHERE")) s.where = ParseExpr();
    if (Accept("GROUP")) {
      Expect("BY");
      do {
        s.group_by.push_back(ParseExpr());
      } while (AcceptSymbol(","));
    }
    if (IsWord("HAVING")) Refuse("HAVING");
    if (Accept("ORDER")) {
      Expect("BY");
      do {
        OrderItem item{ParseExpr()};
        if (Accept("DESC")) {
          item.desc = true;
        } else {
          Accept("ASC");
        }
        s.order_by.push_back(std::move(item));
      } while (AcceptSymbol(","));
    }
    if (Accept("FOR")) {
      if (!Accept("XML")) Refuse("FOR " + Upper(Peek().value));
      if (!Accept("AUTO")) Refuse("FOR XML " + Upper(Peek().value));
      if (IsSymbol(",")) Refuse("options of FOR XML AUTO");
      s.for_xml = true;
    }
    // Checked after the last clause so that these are refused by name. Left unread, they would
    // come back from ParseBatch as plain syntax errors.
    for (const char* w : {"UNION", "EXCEPT", "INTERSECT", "COMPUTE"})
      if (IsWord(w)) Refuse(w);
    if (IsWord("OPTION")) Refuse("query hints (OPTION)");
    return s;
  }

  SelectItem ParseSelectItem() {
    SelectItem item;
    if (AcceptSymbol("*")) return item;
    // Looks two tokens ahead before consuming anything. ParseExpr would take "t." as the start of
    // a column name and fail on the star.
    if (IsName() && IsSymbol(".", 1) && IsSymbol("*", 2)) {
      item.star_of = Next().value;
      Next();
      Next();
      return item;
    }
    item.expr = ParseExpr();
    // T-SQL reads "x = expr" here as naming a column, not as a comparison, so it gets its own
    // message before an alias is looked for.
    if (item.expr->op == Op::Compare && item.expr->text == "=")
      Refuse("alias = expression in a select list");
    if (Accept("AS")) {
      if (Peek().kind == TokenKind::String) Refuse("a string as a column alias");
      item.alias = ExpectName();
    } else if (IsName()) {
      item.alias = Next().value;
    }
    return item;
  }

  void ParseFrom(SelectAst* s) {
    s->from.push_back(ParseTableRef());
    // Adds one joined table per round and returns at the first token that starts no join. Because
    // LEFT, INNER and JOIN are reserved, ParseTableRef does not mistake them for an alias of the
    // table before.
    for (;;) {
      bool left = false;
      if (Accept("INNER")) {
        Expect("JOIN");
      } else if (Accept("JOIN")) {
      } else if (Accept("LEFT")) {
        Accept("OUTER");
        Expect("JOIN");
        left = true;
      } else if (IsWord("RIGHT") || IsWord("FULL") || IsWord("CROSS")) {
        Refuse(Upper(Peek().value) + " JOIN");
      } else if (IsSymbol(",")) {
        Refuse("a comma-separated FROM list");
      } else {
        return;
      }
      TableRef ref = ParseTableRef();
      ref.left = left;
      Expect("ON");
      ref.on = ParseExpr();
      s->from.push_back(std::move(ref));
    }
  }

  TableRef ParseTableRef() {
    if (IsSymbol("(")) Refuse("derived tables");
    TableRef ref;
    ref.table = ExpectName();
    if (AcceptSymbol(".")) {
      // The prefix is checked and dropped, so dbo.Client and Client give the same table name and,
      // without an alias, the same exposed name.
      if (!automation::EqualsNoCase(ref.table, "dbo")) Refuse("schema " + ref.table);
      ref.table = ExpectName();
      if (IsSymbol(".")) Refuse("names of other databases");
    }
    ref.exposed = ref.table;
    if (Accept("AS")) {
      ref.exposed = ExpectName();
    } else if (IsName()) {
      ref.exposed = Next().value;
    }
    if (IsWord("WITH")) Refuse("table hints");
    return ref;
  }

  // Expressions, loosest first. depth_ bounds the recursion for any input.
  struct Depth {
    explicit Depth(int* d) : d_(d) {
      // ParseNot and ParseUnary each hold one level, so a pair of parentheses costs two. With n
      // nested pairs the count reaches 2(n + 1): 99 pairs give 200 and pass, the hundredth is
      // refused.
      if (++*d_ > 200) Refuse("an expression nested more than 200 levels deep");
    }
    ~Depth() { --*d_; }
    int* d_;
  };

  ExprPtr ParseExpr() { return ParseChain(Op::Or, "OR"); }

  ExprPtr ParseChain(Op op, const char* word) {
    // OR chains are built from AND chains, and these from NOT terms, which makes AND bind tighter:
    // a OR b AND c becomes Or(a, And(b, c)). A lone operand is returned without a wrapping node.
    ExprPtr first = op == Op::Or ? ParseChain(Op::And, "AND") : ParseNot();
    if (!IsWord(word)) return first;
    ExprPtr chain = Make(op);
    chain->args.push_back(std::move(first));
    while (Accept(word))
      chain->args.push_back(op == Op::Or ? ParseChain(Op::And, "AND") : ParseNot());
    return chain;
  }

  ExprPtr ParseNot() {
    Depth depth(&depth_);
    // NOT stands above the predicates, so NOT a = b negates the whole comparison. Repeated NOTs
    // recurse, each holding its own Depth.
    if (!Accept("NOT")) return ParsePredicate();
    ExprPtr e = Make(Op::Not);
    e->args.push_back(ParseNot());
    return e;
  }

  ExprPtr ParsePredicate() {
    if (IsWord("EXISTS")) Refuse("EXISTS");
    // Operands are additive expressions, so a condition used as an operand needs parentheses. At
    // most one predicate follows: in a = b = c the second = is left to the caller, which rejects
    // it.
    ExprPtr left = ParseAdditive();
    const Token& t = Peek();
    if (t.kind == TokenKind::Symbol &&
        (t.value == "=" || t.value == "<>" || t.value == "!=" || t.value == "<" || t.value == ">" ||
         t.value == "<=" || t.value == ">=")) {
      ExprPtr e = Make(Op::Compare);
      const std::string op = Next().value;
      // Folds both spellings of "not equal" into one, so Eval can copy the operator text into the
      // SQL.
      e->text = op == "!=" ? "<>" : op;
      e->args.push_back(std::move(left));
      e->args.push_back(ParseAdditive());
      return e;
    }
    if (t.kind == TokenKind::Symbol && (t.value == "!<" || t.value == "!>"))
      Refuse("the operator " + t.value);
    // This NOT belongs to a LIKE, IN or BETWEEN that must follow; when none does, the check
    // further down reports a syntax error.
    const bool negated = Accept("NOT");
    if (Accept("LIKE")) {
      ExprPtr e = Make(Op::Like);
      e->negated = negated;
      e->args.push_back(std::move(left));
      e->args.push_back(ParseAdditive());
      if (Accept("ESCAPE")) e->args.push_back(ParseAdditive());
      return e;
    }
    if (Accept("IN")) {
      ExprPtr e = Make(Op::In);
      e->negated = negated;
      e->args.push_back(std::move(left));
      ExpectSymbol("(");
      if (IsWord("SELECT")) Refuse("subqueries");
      do {
        e->args.push_back(ParseAdditive());
      } while (AcceptSymbol(","));
      ExpectSymbol(")");
      return e;
    }
    if (Accept("BETWEEN")) {
      ExprPtr e = Make(Op::Between);
      e->negated = negated;
      e->args.push_back(std::move(left));
      // The bounds must be read with ParseAdditive. ParseExpr would swallow the AND between them
      // as a logical operator.
      e->args.push_back(ParseAdditive());
      Expect("AND");
      e->args.push_back(ParseAdditive());
      return e;
    }
    if (negated) SyntaxNear(Peek());
    if (Accept("IS")) {
      ExprPtr e = Make(Op::IsNull);
      e->negated = Accept("NOT");
      Expect("NULL");
      e->args.push_back(std::move(left));
      return e;
    }
    return left;
  }

  ExprPtr ParseArith(bool additive) {
    // The additive level takes multiplicative chains as operands, and those take unary
    // expressions, so a + b * c becomes Arith(a, Arith(b, c)). Operators of one level stay in a
    // flat list, which ArithValue applies from left to right.
    ExprPtr first = additive ? ParseArith(false) : ParseUnary();
    auto is_op = [&] {
      return additive ? (IsSymbol("+") || IsSymbol("-"))
                      : (IsSymbol("*") || IsSymbol("/") || IsSymbol("%"));
    };
    if (!is_op()) return first;
    ExprPtr chain = Make(Op::Arith);
    chain->args.push_back(std::move(first));
    while (is_op()) {
      chain->ops.push_back(Next().value);
      chain->args.push_back(additive ? ParseArith(false) : ParseUnary());
    }
    return chain;
  }
  ExprPtr ParseAdditive() { return ParseArith(true); }

  ExprPtr ParseUnary() {
    Depth depth(&depth_);
    if (AcceptSymbol("+")) return ParseUnary();
    if (AcceptSymbol("-")) {
      ExprPtr e = Make(Op::Negate);
      e->args.push_back(ParseUnary());
      return e;
    }
    return ParsePrimary();
  }

  ExprPtr ParsePrimary() {
    const Token& t = Peek();
    switch (t.kind) {
      case TokenKind::Number: {
        ExprPtr e = Make(Op::Number);
        e->text = Next().value;
        return e;
      }
      case TokenKind::String: {
        ExprPtr e = Make(Op::String);
        e->text = Next().value;
        return e;
      }
      case TokenKind::Marker: {
        Next();
        ExprPtr e = Make(Op::Marker);
        // Numbered in reading order across the whole batch, not per statement, so the second
        // statement carries on where the first one stopped.
        e->marker = markers_++;
        return e;
      }
      case TokenKind::Symbol:
        if (t.value != "(") SyntaxNear(t);
        Next();
        if (IsWord("SELECT")) Refuse("subqueries");
        {
          ExprPtr e = ParseExpr();
          ExpectSymbol(")");
          return e;
        }
      case TokenKind::Word:
        if (t.value[0] == '@') Refuse("variables");
        if (Accept("NULL")) return Make(Op::Null);
        if (IsWord("CASE")) return ParseCase();
        // Comes after the NULL and CASE tests and looks for the parenthesis one token ahead. A
        // reserved word followed by "(" also goes this way, so LEFT(x, 2) is refused as a
        // function.
        if (IsSymbol("(", 1)) return ParseCall();
        [[fallthrough]];
      case TokenKind::QuotedName: {
        ExprPtr e = Make(Op::Column);
        e->name.push_back(ExpectName());
        while (AcceptSymbol(".")) e->name.push_back(ExpectName());
        // Leaves one or two parts, which ColumnValue relies on: the last is the column, and the
        // first of two is the exposed table name.
        if (e->name.size() > 2) Refuse("column names with a schema or database");
        return e;
      }
      case TokenKind::End:
        break;
    }
    SyntaxNear(t);
  }

  ExprPtr ParseCase() {
    Expect("CASE");
    // Since a WHEN is required here, the loop below runs at least once. args then holds condition
    // and result pairs, with the ELSE value last when has_else is set.
    if (!IsWord("WHEN")) Refuse("CASE with an input expression");
    ExprPtr e = Make(Op::Case);
    while (Accept("WHEN")) {
      e->args.push_back(ParseExpr());
      Expect("THEN");
      e->args.push_back(ParseExpr());
    }
    if (Accept("ELSE")) {
      e->args.push_back(ParseExpr());
      e->has_else = true;
    }
    Expect("END");
    return e;
  }

  ExprPtr ParseCall() {
    const std::string name = Lower(Next().value);
    ExpectSymbol("(");
    if (name == "convert") return ParseConvert();
    // Serves both as the list of supported functions and as their argument counts. A name added
    // here also needs a branch in Translator::CallValue, or it is handled there as an aggregate.
    static const std::unordered_map<std::string, int> kArity = {
        {"isnull", 2}, {"patindex", 2}, {"sum", 1},    {"count", 1},
        {"min", 1},    {"max", 1},      {"getdate", 0}};
    const auto it = kArity.find(name);
    if (it == kArity.end()) Refuse("the function " + name);
    ExprPtr e = Make(Op::Call);
    e->text = name;
    if (IsWord("DISTINCT")) Refuse(name + "(DISTINCT ...)");
    if (name == "count" && AcceptSymbol("*")) {
      e->star = true;
    } else if (!IsSymbol(")")) {
      do {
        e->args.push_back(ParseExpr());
      } while (AcceptSymbol(","));
    }
    ExpectSymbol(")");
    // count(*) has no args and is exempt from the check, whereas count() fails with zero arguments
    // instead of one.
    if (!e->star && static_cast<int>(e->args.size()) != it->second)
      Fail("The " + name + " function requires " + std::to_string(it->second) + " argument(s).");
    if (IsWord("OVER")) Refuse("window functions (OVER)");
    return e;
  }

  ExprPtr ParseConvert() {
    ExprPtr e = Make(Op::Convert);
    const std::string type = Lower(ExpectName());
    if (type == "varchar" || type == "nvarchar" || type == "char" || type == "nchar") {
      e->target = SqlType::VarChar;
      e->length = 30;  // the server's length of an unsized convert
      if (AcceptSymbol("(")) {
        const Token& n = Next();
        const auto length = internal::ParseInt(n.value);
        if (n.kind != TokenKind::Number || !length || *length < 1) {
          if (automation::EqualsNoCase(n.value, "max")) Refuse("convert to " + type + "(max)");
          SyntaxNear(n);
        }
        e->length = *length;
        ExpectSymbol(")");
      }
    } else if (type == "datetime" || type == "smalldatetime") {
      e->target = SqlType::DateTime;
    } else if (type == "int" || type == "integer") {
      e->target = SqlType::Int;
    } else if (type == "smallint") {
      e->target = SqlType::SmallInt;
    } else if (type == "bit") {
      e->target = SqlType::Bit;
    } else if (type == "money") {
      e->target = SqlType::Money;
    } else if (type == "float" || type == "real") {
      e->target = SqlType::Float;
    } else {
      Refuse("convert to " + type);
    }
    ExpectSymbol(",");
    e->args.push_back(ParseExpr());
    if (AcceptSymbol(",")) {
      const Token& n = Next();
      const auto style = internal::ParseInt(n.value);
      if (n.kind != TokenKind::Number || !style) SyntaxNear(n);
      e->style = *style;
    }
    ExpectSymbol(")");
    return e;
  }

  std::vector<Token> t_;
  std::size_t pos_ = 0;
  int markers_ = 0;
  int depth_ = 0;
};

// ---------------------------------------------------------------- emitter

// A translated expression. Literals and markers stay unbound until their type
// is known, so that a text compared with a number binds as that number.
struct Value {
  // Number and Text keep their source form, and Marker just its index, until Materialize is told a
  // target type. Conditions are Sql values with predicate set, which lets EvalValue and Condition
  // keep them apart from ordinary values.
  enum Kind { Sql, Text, Marker, Null, Number } kind = Sql;
  std::string sql;  // Sql: atomic SQLite text; Number: the number as written
  SqlType type = SqlType::Unknown;
  std::string text;  // Text: the literal
  int marker = -1;
  bool predicate = false;
  int source = -1;  // a plain column of this source
  int column = -1;
};

struct Source {
  std::string exposed;
  std::string table;
  // Not owned. It points into the catalogue's data or into temps_, whose elements keep their
  // addresses when the map grows.
  const std::vector<ColumnInfo>* columns;
};

struct ResultItem {
  std::string sql;
  ColumnInfo info;
  // Stays -1 for a computed item. Shape uses it to choose the XML element that gets the attribute.
  int source = -1;
};

// Just the order of these numbers matters. Varchar ranks lowest, so text is converted to the type
// it meets and not the other way round.
int Rank(SqlType t) {
  switch (t) {
    case SqlType::DateTime:
      return 6;
    case SqlType::Float:
      return 5;
    case SqlType::Money:
      return 4;
    case SqlType::Int:
      return 3;
    case SqlType::SmallInt:
      return 2;
    case SqlType::Bit:
      return 1;
    case SqlType::VarChar:
      return 0;
    case SqlType::Unknown:
      break;
  }
  return -1;
}

// The type two operands meet in, by the server's precedence of types.
SqlType Unify(SqlType a, SqlType b) {
  // Unknown yields to the other side, so a marker compared with an int column is read as int.
  // Datetime may meet text but no number. For '5' against an int column, int outranks varchar and
  // the literal is bound as 5.
  if (a == SqlType::Unknown) return b;
  if (b == SqlType::Unknown) return a;
  if ((a == SqlType::DateTime && IsNumeric(b)) || (b == SqlType::DateTime && IsNumeric(a)))
    Fail(std::string("Operand type clash: ") + TypeName(a) + " is incompatible with " +
         TypeName(b) + ".");
  return Rank(a) >= Rank(b) ? a : b;
}

bool IsAllowedStyle(int style) {
  static constexpr int kStyles[] = {0, 100, 101, 103, 110, 112, 23, 120};
  return std::find(std::begin(kStyles), std::end(kStyles), style) != std::end(kStyles);
}

// The text follows the column name in CREATE TEMP TABLE, where SQLite derives the column's
// affinity from it. For varchar it also sets the collation, and an Unknown column is declared
// without a type.
std::string DeclaredType(SqlType t) {
  switch (t) {
    case SqlType::Int:
      return "INT";
    case SqlType::SmallInt:
      return "SMALLINT";
    case SqlType::Bit:
      return "BIT";
    case SqlType::Money:
      return "MONEY";
    case SqlType::DateTime:
      return "DATETIME";
    case SqlType::VarChar:
      return "VARCHAR COLLATE TSQL";
    case SqlType::Float:
      return "FLOAT";
    case SqlType::Unknown:
      break;
  }
  return "";
}

// Made for one batch: temps_ lives from statement to statement, while TranslateSelect resets or
// refills the remaining state for each SELECT. The catalogue is held by reference and must outlive
// the object.
class Translator {
 public:
  explicit Translator(const Catalog& catalog) : catalog_(catalog) {}

  Batch Run(const std::vector<SelectAst>& selects) {
    Batch batch;
    for (const SelectAst& s : selects) TranslateSelect(s, &batch);
    return batch;
  }

 private:
  const std::vector<ColumnInfo>* Table(const std::string& name) const {
    // Names with # are looked up in temps_ alone, under a lower-case key, so a temporary table is
    // unknown until an earlier SELECT INTO in the batch has made it. A null result means no such
    // table.
    if (name[0] == '#') {
      auto it = temps_.find(Lower(name));
      return it == temps_.end() ? nullptr : &it->second;
    }
    return catalog_.Columns(name);
  }

  std::string Bind(Variant v, int marker = -1) {
    // The number is the size after the push, so the first parameter is ?1. Explicit numbers free
    // the clauses to be evaluated in another order than they are written, and let ORDER BY repeat
    // an item's text with its parameters.
    st_->binds.push_back(tsql::Bind{std::move(v), marker});
    return "?" + std::to_string(st_->binds.size());
  }

  static SqlType TypeOf(const Value& v) {
    switch (v.kind) {
      case Value::Text:
        return SqlType::VarChar;
      case Value::Number:
        return v.type;
      case Value::Marker:
      case Value::Null:
        return SqlType::Unknown;
      case Value::Sql:
        break;
    }
    return v.type;
  }

  // Whether an expression of type from needs a conversion to serve as to.
  static bool Converts(SqlType from, SqlType to) {
    // Unknown on either side needs no conversion. Integral types share a representation and SQLite
    // mixes integers with floats by itself, but int to money is a real change of scale.
    if (from == to || to == SqlType::Unknown || from == SqlType::Unknown) return false;
    if (IsIntegral(from) && IsIntegral(to)) return false;
    if (IsIntegral(from) && to == SqlType::Float) return false;
    return true;
  }

  // The SQLite text of v as a value of type target.
  std::string Materialize(const Value& v, SqlType target) {
    // For text and markers each call adds a parameter, so call this once for each value and reuse
    // the returned string if the text is needed twice.
    switch (v.kind) {
      case Value::Null:
        return "NULL";
      case Value::Marker: {
        std::string p = Bind(Variant(), v.marker);
        // A marker's value is not known during translation, so the conversion is written into the
        // SQL to happen at run time. For varchar or an unknown target the bare parameter is
        // enough.
        if (IsIntegral(target)) return "tsql_int(" + p + ")";
        if (target == SqlType::Money) return "tsql_money(" + p + ")";
        if (target == SqlType::DateTime) return "tsql_datetime(" + p + ")";
        if (target == SqlType::Float) return "tsql_float(" + p + ")";
        return p;
      }
      case Value::Text: {
        if (target == SqlType::VarChar || target == SqlType::Unknown) return Bind(Variant(v.text));
        if (IsIntegral(target)) {
          // Literals are converted here, during translation, so a bad one fails before anything
          // runs, and SQLite receives a parameter that already has the target type.
          const auto i = internal::ParseInt(v.text);
          if (!i) Fail("Conversion failed when converting a varchar literal to int.");
          return Bind(Variant(*i));
        }
        if (target == SqlType::Money) {
          const auto m = internal::ParseMoney(v.text);
          if (!m) Fail("Conversion failed when converting a varchar literal to money.");
          return Bind(Variant(automation::Currency{*m}));
        }
        if (target == SqlType::DateTime) {
          const auto d = internal::ParseDateTime(v.text);
          if (!d) Fail("Conversion failed when converting date and/or time from character string.");
          return Bind(Variant(*d));
        }
        const auto f = internal::ParseFloat(v.text);
        if (!f) Fail("Error converting a varchar literal to float.");
        return Bind(Variant(*f));
      }
      case Value::Number:
        if (target == SqlType::Money) {
          // Money is held as a whole number of ten-thousandths, so the literal 12.5 becomes
          // 125000. The rounding expression covers numbers that ParseMoney does not accept.
          if (auto m = internal::ParseMoney(v.sql)) return std::to_string(*m);
          return "CAST(round(" + v.sql + " * 10000) AS INTEGER)";
        }
        if (target == SqlType::VarChar || target == SqlType::DateTime)
          Fail(std::string("Implicit conversion from a number to ") + TypeName(target) +
               " is not allowed.");
        return v.sql;
      case Value::Sql:
        break;
    }
    return Convert(v.sql, v.type, target);
  }

  static std::string Convert(const std::string& sql, SqlType from, SqlType to) {
    // Handles the implicit conversions only: an int becomes money times 10000, and text goes
    // through a run-time function. Pairs such as int to varchar or money to int reach the Fail
    // below and need an explicit convert, which ConvertValue handles.
    if (!Converts(from, to)) return sql;
    if (IsIntegral(from) && to == SqlType::Money) return "(" + sql + " * 10000)";
    if (from == SqlType::Money && to == SqlType::Float) return "(" + sql + " / 10000.0)";
    if (from == SqlType::Float && to == SqlType::Money)
      return "CAST(round(" + sql + " * 10000) AS INTEGER)";
    if (from == SqlType::VarChar) {
      if (IsIntegral(to)) return "tsql_int(" + sql + ")";
      if (to == SqlType::Money) return "tsql_money(" + sql + ")";
      if (to == SqlType::DateTime) return "tsql_datetime(" + sql + ")";
      if (to == SqlType::Float) return "tsql_float(" + sql + ")";
    }
    Fail(std::string("Implicit conversion from ") + TypeName(from) + " to " + TypeName(to) +
         " is not allowed.");
  }

  static Value SqlValue(std::string sql, SqlType type, bool predicate = false) {
    Value v;
    v.sql = std::move(sql);
    v.type = type;
    v.predicate = predicate;
    return v;
  }

  Value EvalValue(const Expr& e) {
    Value v = Eval(e);
    // EvalValue and Condition are the two gates around Eval: the one rejects conditions used as
    // values, as in SELECT (a < b), the other rejects values used as conditions, as in WHERE a.
    if (v.predicate) Fail("Incorrect syntax: a condition stands where a value is expected.");
    return v;
  }

  std::string Condition(const Expr& e) {
    Value v = Eval(e);
    if (!v.predicate)
      Fail(
          "An expression of non-boolean type specified in a context where a condition is "
          "expected.");
    return v.sql;
  }

  // A text operand of LIKE or PATINDEX: text as it is, a whole number as its digits.
  std::string AsText(const Value& v, const char* where) {
    const SqlType t = TypeOf(v);
    if (t == SqlType::VarChar || t == SqlType::Unknown) return Materialize(v, SqlType::VarChar);
    // Whole-number columns and expressions are cast. A number literal has kind Number, so it goes
    // on to the error below.
    if (IsIntegral(t) && v.kind == Value::Sql) return "CAST(" + v.sql + " AS TEXT)";
    Fail(std::string("Unsupported T-SQL: ") + where + " of a " + TypeName(t) + " value");
  }

  Value Eval(const Expr& e) {
    switch (e.op) {
      case Op::Number: {
        Value v;
        v.kind = Value::Number;
        v.sql = e.text;
        // The spelling decides: 5 is an int, but 5.0 and 5e0 are floats. Digits that ParseInt
        // cannot take also become a float.
        const bool whole = e.text.find_first_of(".eE") == std::string::npos;
        v.type = whole && internal::ParseInt(e.text) ? SqlType::Int : SqlType::Float;
        return v;
      }
      case Op::String: {
        Value v;
        v.kind = Value::Text;
        v.text = e.text;
        return v;
      }
      case Op::Null: {
        Value v;
        v.kind = Value::Null;
        return v;
      }
      case Op::Marker: {
        Value v;
        v.kind = Value::Marker;
        v.marker = e.marker;
        return v;
      }
      case Op::Column:
        return ColumnValue(e);
      case Op::Call:
        return CallValue(e);
      case Op::Convert:
        return ConvertValue(e);
      case Op::Negate: {
        // A negated bit counts as int, since -1 is no bit. An int column x becomes tsql_int_ops(0,
        // code, x), with the number of ArithOp::Sub as the code, so the range is checked. A
        // literal carries no sign of its own, so it is written directly, as in (-5).
        const Value a = EvalValue(*e.args[0]);
        const SqlType t = TypeOf(a);
        if (!IsNumeric(t)) Fail("Operand type clash: a minus sign before a non-number.");
        const SqlType result = t == SqlType::Bit ? SqlType::Int : t;
        // -x leaves the type for the smallest int, and for the smallest money.
        if (a.kind != Value::Number && (IsIntegral(result) || result == SqlType::Money))
          return SqlValue(std::string(result == SqlType::Money ? "tsql_money" : "tsql_int") +
                              "_ops(0, " +
                              std::to_string(static_cast<int>(internal::ArithOp::Sub)) + ", " +
                              Materialize(a, t) + ")",
                          result);
        return SqlValue("(-" + Materialize(a, t) + ")", result);
      }
      case Op::Arith:
        return ArithValue(e);
      case Op::Compare: {
        const Value a = EvalValue(*e.args[0]), b = EvalValue(*e.args[1]);
        // Both types must be known before either side is materialized, because the shared type
        // decides how literals are bound. Two untyped sides, such as two markers, are compared as
        // text.
        SqlType t = Unify(TypeOf(a), TypeOf(b));
        if (t == SqlType::Unknown) t = SqlType::VarChar;
        std::string sa = Materialize(a, t), sb = Materialize(b, t);
        // COLLATE binds to the left operand, and SQLite lets an explicit collation there govern
        // the comparison.
        const char* collate = t == SqlType::VarChar ? " COLLATE TSQL " : " ";
        return SqlValue("(" + sa + collate + e.text + " " + sb + ")", SqlType::Bit, true);
      }
      case Op::Like: {
        // No COLLATE is added, because SQLite's LIKE does not use collating sequences. A third
        // argument is the ESCAPE character.
        const Value a = EvalValue(*e.args[0]), p = EvalValue(*e.args[1]);
        std::string sql = "(" + AsText(a, "LIKE") + (e.negated ? " NOT LIKE " : " LIKE ") +
                          AsText(p, "a LIKE pattern");
        if (e.args.size() == 3) sql += " ESCAPE " + AsText(EvalValue(*e.args[2]), "ESCAPE");
        return SqlValue(sql + ")", SqlType::Bit, true);
      }
      case Op::In:
      case Op::Between: {
        std::vector<Value> values;
        SqlType t = SqlType::Unknown;
        for (const ExprPtr& a : e.args) {
          values.push_back(EvalValue(*a));
          // The type is settled over the tested value and the whole list before any text is
          // written. In x IN (1, '2') with an int x, the '2' is therefore bound as the number 2.
          t = Unify(t, TypeOf(values.back()));
        }
        if (t == SqlType::Unknown) t = SqlType::VarChar;
        std::string sql = "(" + Materialize(values[0], t);
        // It is enough to mark the tested value: for both IN and BETWEEN, SQLite takes the
        // collation from the left operand.
        if (t == SqlType::VarChar) sql += " COLLATE TSQL";
        if (e.op == Op::In) {
          sql += e.negated ? " NOT IN (" : " IN (";
          for (std::size_t i = 1; i < values.size(); ++i)
            sql += (i > 1 ? ", " : "") + Materialize(values[i], t);
          sql += ")";
        } else {
          sql += e.negated ? " NOT BETWEEN " : " BETWEEN ";
          sql += Materialize(values[1], t) + " AND " + Materialize(values[2], t);
        }
        return SqlValue(sql + ")", SqlType::Bit, true);
      }
      case Op::IsNull: {
        const Value a = EvalValue(*e.args[0]);
        return SqlValue(
            "(" + Materialize(a, TypeOf(a)) + (e.negated ? " IS NOT NULL)" : " IS NULL)"),
            SqlType::Bit, true);
      }
      case Op::Not:
        return SqlValue("(NOT " + Condition(*e.args[0]) + ")", SqlType::Bit, true);
      case Op::And:
      case Op::Or: {
        // The parentheses around each chain keep the grouping of the tree, so OR inside AND
        // survives without relying on SQLite's precedence.
        std::string sql = "(";
        for (std::size_t i = 0; i < e.args.size(); ++i) {
          if (i > 0) sql += e.op == Op::And ? " AND " : " OR ";
          sql += Condition(*e.args[i]);
        }
        return SqlValue(sql + ")", SqlType::Bit, true);
      }
      case Op::Case:
        return CaseValue(e);
    }
    Fail("Incorrect syntax.");
  }

  Value ColumnValue(const Expr& e) {
    const std::string& column = e.name.back();
    int found_source = -1, found_column = -1;
    // Searches the first visible_ sources, which in an ON clause are the tables joined so far. An
    // unqualified name is checked against all of these even after a match, so that a second match
    // is reported as ambiguous; a qualified one stops at its table.
    for (std::size_t s = 0; s < visible_; ++s) {
      if (e.name.size() == 2 && !automation::EqualsNoCase(sources_[s].exposed, e.name[0])) continue;
      const auto& columns = *sources_[s].columns;
      for (std::size_t c = 0; c < columns.size(); ++c) {
        if (!automation::EqualsNoCase(columns[c].name, column)) continue;
        if (found_source >= 0) Fail("Ambiguous column name '" + column + "'.");
        found_source = static_cast<int>(s);
        found_column = static_cast<int>(c);
      }
      if (e.name.size() == 2 && found_source < 0) Fail("Invalid column name '" + column + "'.");
      if (e.name.size() == 2) break;
    }
    if (found_source < 0) {
      if (e.name.size() == 2)
        Fail("The multi-part identifier \"" + e.name[0] + "." + column + "\" could not be bound.");
      Fail("Invalid column name '" + column + "'.");
    }
    // With grouping, a plain column in the select list must be one of the GROUP BY columns or
    // stand inside an aggregate. SQLite would accept it and pick a value from some row of the
    // group.
    if (grouping_ && in_select_list_ && in_aggregate_ == 0 &&
        group_columns_.count({found_source, found_column}) == 0)
      Fail("Column '" + sources_[found_source].exposed + "." + column +
           "' is invalid in the select list because it is not contained in either an aggregate "
           "function or the GROUP BY clause.");
    const Source& src = sources_[found_source];
    const ColumnInfo& info = (*src.columns)[found_column];
    // Written with the qualifier and the declared spelling of the column, so SQLite does not have
    // to resolve it. source and column let GROUP BY and the XML shape recognise a plain column
    // later.
    Value v = SqlValue(QuoteName(src.exposed) + "." + QuoteName(info.name), info.type);
    v.source = found_source;
    v.column = found_column;
    return v;
  }

  Value CallValue(const Expr& e) {
    const std::string& f = e.text;
    if (f == "getdate") return SqlValue("tsql_getdate()", SqlType::DateTime);
    if (f == "isnull") {
      const Value a = EvalValue(*e.args[0]), b = EvalValue(*e.args[1]);
      // The first argument fixes the type and the second is converted to it. For a money column
      // price, isnull(price, 5) gives coalesce(price, 50000). Just when the first is untyped does
      // the second decide.
      SqlType t = TypeOf(a);
      if (t == SqlType::Unknown) t = TypeOf(b);
      return SqlValue("coalesce(" + Materialize(a, t) + ", " + Materialize(b, t) + ")", t);
    }
    if (f == "patindex") {
      const Value p = EvalValue(*e.args[0]), s = EvalValue(*e.args[1]);
      return SqlValue("tsql_patindex(" + AsText(p, "patindex") + ", " + AsText(s, "patindex") + ")",
                      SqlType::Int);
    }
    // The aggregates.
    if (!allow_aggregate_) Fail("An aggregate may not appear in the WHERE, ON or GROUP BY clause.");
    // in_aggregate_ is above zero while an argument is evaluated. That exposes sum(count(x)) here,
    // and it also exempts the argument's columns from the GROUP BY check in ColumnValue.
    if (in_aggregate_ > 0) Fail("Cannot perform an aggregate function on an aggregate.");
    if (e.star) return SqlValue("count(*)", SqlType::Int);
    ++in_aggregate_;
    const Value a = EvalValue(*e.args[0]);
    --in_aggregate_;
    const SqlType t = TypeOf(a);
    const std::string sa = Materialize(a, t);
    if (f == "count") return SqlValue("count(" + sa + ")", SqlType::Int);
    if (f == "sum") {
      // The untyped case fails here as well, so sum(?) is an error. Bit needs its own test because
      // IsNumeric includes it.
      if (!IsNumeric(t) || t == SqlType::Bit)
        Fail(std::string("Operand data type ") + TypeName(t) + " is invalid for sum operator.");
      // The sum of int values is an int, and overflows as one.
      if (IsIntegral(t)) return SqlValue("tsql_int_result(sum(" + sa + "))", SqlType::Int);
      return SqlValue("sum(" + sa + ")", t);
    }
    // Reached for min and max, which keep their argument's type. Text gets its collation inside
    // the call, since that is where SQLite takes the ordering from.
    return SqlValue(f + "(" + sa + (t == SqlType::VarChar ? " COLLATE TSQL)" : ")"), t);
  }

  Value ConvertValue(const Expr& e) {
    const Value x = EvalValue(*e.args[0]);
    const SqlType from = TypeOf(x);
    switch (e.target) {
      case SqlType::VarChar: {
        std::string sql;
        // The text form depends on the source type: dates use the style, with 0 when none was
        // given, and money goes through its own function because its stored integer is scaled. The
        // style is checked in this branch.
        if (from == SqlType::DateTime) {
          const int style = e.style < 0 ? 0 : e.style;
          if (!IsAllowedStyle(style)) Refuse("convert style " + std::to_string(style));
          sql = "tsql_date_text(" + Materialize(x, from) + ", " + std::to_string(style) + ")";
        } else if (from == SqlType::Money) {
          sql = "tsql_money_text(" + Materialize(x, from) + ")";
        } else if (IsNumeric(from)) {
          sql = "CAST(" + (x.kind == Value::Number ? x.sql : Materialize(x, from)) + " AS TEXT)";
        } else {
          sql = Materialize(x, SqlType::VarChar);
        }
        // Longer text is cut without an error: convert(varchar(4), 'abcdef') gives abcd.
        return SqlValue("substr(" + sql + ", 1, " + std::to_string(e.length) + ")",
                        SqlType::VarChar);
      }
      case SqlType::DateTime:
        if (from != SqlType::DateTime && from != SqlType::VarChar && from != SqlType::Unknown)
          Fail(std::string("Explicit conversion from ") + TypeName(from) +
               " to datetime is not allowed.");
        return SqlValue(Materialize(x, SqlType::DateTime), SqlType::DateTime);
      case SqlType::Int:
      case SqlType::SmallInt:
      case SqlType::Bit:
        if (from == SqlType::DateTime)
          Fail(std::string("Explicit conversion from datetime to ") + TypeName(e.target) +
               " is not allowed.");
        // Undoes the scale and rounds before the conversion: money 12.5000 is stored as 125000,
        // becomes 12.5 and rounds to 13.
        if (from == SqlType::Money)
          return SqlValue("tsql_int(round(" + Materialize(x, from) + " / 10000.0))", e.target);
        if (from == SqlType::Float)
          return SqlValue("tsql_int(" + Materialize(x, from) + ")", e.target);
        // Any whole number but zero becomes 1; a null stays null, because the comparison with it
        // is null.
        if (e.target == SqlType::Bit && IsIntegral(from))
          return SqlValue("(" + Materialize(x, from) + " <> 0)", SqlType::Bit);
        return SqlValue(Materialize(x, SqlType::Int), e.target);
      case SqlType::Money:
      case SqlType::Float:
        if (from == SqlType::DateTime)
          Fail(std::string("Explicit conversion from datetime to ") + TypeName(e.target) +
               " is not allowed.");
        return SqlValue(Materialize(x, e.target), e.target);
      case SqlType::Unknown:
        break;
    }
    Fail("Incorrect syntax in convert.");
  }

  // + - * / % over operands of one precedence level, left to right. Int and
  // money operations go through the checked functions (tsql_int_ops,
  // tsql_money_ops), which raise the server's errors for a zero divisor and a
  // result outside the type; a float divisor is checked for zero alone. A run
  // of operations of one checked type is one call of at most kMaxOps
  // operations, so a long chain nests only every kMaxOps operations. What a
  // call or a conversion puts in front of the running text is collected apart
  // and written once at the end: a long chain costs time linear in its length.
  Value ArithValue(const Expr& e) {
    Value acc = EvalValue(*e.args[0]);
    std::vector<std::string> opens;  // what goes before chain, innermost first
    std::string chain;               // the running text without its openings
    bool open = false;               // whether chain holds the running value
    SqlType run = SqlType::Unknown;  // the type of the checked call open at the end of chain
    int run_ops = 0;
    auto close_run = [&] {
      if (run != SqlType::Unknown) chain += ")";
      run = SqlType::Unknown;
    };
    for (std::size_t i = 1; i < e.args.size(); ++i) {
      const std::string& op = e.ops[i - 1];
      const Value rhs = EvalValue(*e.args[i]);
      // acc keeps the kind of the first operand, for which TypeOf may ignore the type field. Once
      // the chain is open, the type of the running value must come from acc.type.
      const SqlType ta = open ? acc.type : TypeOf(acc), tb = TypeOf(rhs);
      SqlType result, left_as, right_as;
      bool concat = false;
      // Joins text only when one side is varchar and the other is varchar or untyped. '5' + 1
      // falls to the other branch, where int wins and the literal is bound as the number 5.
      if (op == "+" && (ta == SqlType::VarChar || tb == SqlType::VarChar) &&
          (ta == SqlType::VarChar || ta == SqlType::Unknown) &&
          (tb == SqlType::VarChar || tb == SqlType::Unknown)) {
        result = left_as = right_as = SqlType::VarChar;
        concat = true;
      } else {
        if (ta == SqlType::Unknown && tb == SqlType::Unknown)
          Fail("Unsupported T-SQL: " + op + " between two untyped values");
        const SqlType t = Unify(ta, tb);
        if (t == SqlType::DateTime || t == SqlType::VarChar)
          Fail("Unsupported T-SQL: arithmetic on " + std::string(TypeName(t)) + " values");
        // Bit and smallint operands are computed as int, so the result has int range and goes
        // through the int checks.
        result = left_as = right_as =
            t == SqlType::Bit || t == SqlType::SmallInt ? SqlType::Int : t;
        if (t == SqlType::Money && (op == "*" || op == "/" || op == "%")) {
          if (op == "%" || ta == tb || (op == "/" && tb == SqlType::Money))
            Fail("Unsupported T-SQL: money " + op + " money");
          if (!IsNumeric(ta) || !IsNumeric(tb))
            Fail("Unsupported T-SQL: money " + op + " a value that is no number");
          // Scale only the money side: ten-thousandths times a plain factor.
          left_as = ta;
          right_as = tb;
        }
        if (op == "%" && t == SqlType::Float)
          Fail("The data types float and float are incompatible in the modulo operator.");
      }
      // Wraps the finished running value when its type changes. From int to money, Convert gives
      // "((hole) * 10000)": the part before the hole goes to opens and the rest to chain. For int
      // a, b and money m, a + b + m nests the int call, times 10000, inside a money call.
      if (open && Converts(acc.type, left_as)) {
        close_run();
        const std::string around = Convert(std::string("(") + kHole + ")", acc.type, left_as);
        const std::size_t hole = around.find(kHole);
        opens.push_back(around.substr(0, hole));
        chain += around.substr(hole + 1);
      } else if (!open) {
        chain = Materialize(acc, left_as);
      }
      const std::string right = Materialize(rhs, right_as);
      if (result == SqlType::Int || result == SqlType::Money) {
        // A full call holds the starting value and 60 pairs of code and operand, 121 arguments in
        // all. The next operation then starts an outer call that takes the full one as its first
        // argument.
        if (run != result || run_ops == kMaxOps) {
          close_run();
          opens.push_back(result == SqlType::Int ? "tsql_int_ops(" : "tsql_money_ops(");
          run = result;
          run_ops = 0;
        }
        chain += ", " + std::to_string(static_cast<int>(ArithCode(op))) + ", " + right;
        ++run_ops;
      } else {
        close_run();
        // Float and text operations are written inline. They can be strung together because
        // operands from other levels arrive in their own parentheses.
        chain += concat      ? " || " + right
                 : op == "/" ? " / tsql_divisor(" + right + ")"
                             : " " + op + " " + right;
      }
      open = true;
      acc.type = result;
    }
    close_run();
    std::string sql = "(";
    // Openings were collected innermost first, so they are written in reverse, with the outermost
    // at the front.
    for (auto it = opens.rbegin(); it != opens.rend(); ++it) sql += *it;
    return SqlValue(sql + chain + ")", acc.type);
  }

  // Where a conversion puts ArithValue's running text.
  static constexpr char kHole = '\x01';
  // The operations of one checked call: SQLite takes at most 127 arguments.
  static constexpr int kMaxOps = 60;

  static internal::ArithOp ArithCode(const std::string& op) {
    using internal::ArithOp;
    // ParseArith produces five operators, so what is left for the last case is %.
    return op == "+"   ? ArithOp::Add
           : op == "-" ? ArithOp::Sub
           : op == "*" ? ArithOp::Mul
           : op == "/" ? ArithOp::Div
                       : ArithOp::Mod;
  }

  Value CaseValue(const Expr& e) {
    std::vector<std::string> conditions;
    std::vector<Value> results;
    SqlType t = SqlType::Unknown;
    // Without the ELSE value the count is even, so the loop takes whole pairs of condition and
    // result.
    const std::size_t pairs = e.args.size() - (e.has_else ? 1 : 0);
    for (std::size_t i = 0; i + 1 < pairs; i += 2) {
      conditions.push_back(Condition(*e.args[i]));
      results.push_back(EvalValue(*e.args[i + 1]));
      // Results are kept as Values until all their types are known. THEN 1 ELSE 2.5 unifies to
      // float, and a bare NULL leaves the type to the other branches.
      t = Unify(t, TypeOf(results.back()));
    }
    if (e.has_else) {
      results.push_back(EvalValue(*e.args.back()));
      t = Unify(t, TypeOf(results.back()));
    }
    std::string sql = "(CASE";
    for (std::size_t i = 0; i < conditions.size(); ++i)
      sql += " WHEN " + conditions[i] + " THEN " + Materialize(results[i], t);
    if (e.has_else) sql += " ELSE " + Materialize(results.back(), t);
    return SqlValue(sql + " END)", t);
  }

  void TranslateSelect(const SelectAst& s, Batch* batch) {
    Statement st;
    // Bind writes through st_, so it must point at this statement before the first expression is
    // evaluated. It refers to a local and is cleared at the end, when that local has been moved
    // into the batch.
    st_ = &st;
    sources_.clear();
    group_columns_.clear();
    visible_ = 0;

    std::string from;
    std::set<std::string> exposed;
    for (const TableRef& ref : s.from) {
      const auto* columns = Table(ref.table);
      if (columns == nullptr) Fail("Invalid object name '" + ref.table + "'.");
      // Compared by exposed name in lower case, so joining a table to itself needs an alias on at
      // least one side.
      if (!exposed.insert(Lower(ref.exposed)).second)
        Fail("The correlation name '" + ref.exposed + "' is specified multiple times.");
      sources_.push_back({ref.exposed, ref.table, columns});
      std::string named = QuoteName(ref.table) + " AS " + QuoteName(ref.exposed);
      // Raised before the ON condition is translated, so that the condition sees the table being
      // joined and those before it, but none after it.
      visible_ = sources_.size();
      if (!ref.on) {
        from = " FROM " + named;
      } else {
        from += (ref.left ? " LEFT JOIN " : " INNER JOIN ") + named + " ON " + Condition(*ref.on);
      }
    }

    // An aggregate in the select list groups the query even without GROUP BY: SELECT a, count(*)
    // FROM t must fail on a.
    grouping_ = !s.group_by.empty() ||
                std::any_of(s.items.begin(), s.items.end(),
                            [](const SelectItem& i) { return i.expr && HasAggregate(*i.expr); });
    std::string group;
    for (const ExprPtr& g : s.group_by) {
      const Value v = EvalValue(*g);
      // Just plain columns are recorded. Grouping by an expression such as a + 1 does not permit a
      // itself in the select list.
      if (v.source >= 0) group_columns_.insert({v.source, v.column});
      group += (group.empty() ? " GROUP BY " : ", ") + Materialize(v, TypeOf(v)) +
               (TypeOf(v) == SqlType::VarChar ? " COLLATE TSQL" : "");
    }

    std::vector<ResultItem> items;
    // These flags steer ColumnValue and CallValue, so they must change in step with the clauses.
    // GROUP BY was evaluated above with aggregates still disallowed, and WHERE switches them off
    // again.
    in_select_list_ = true;
    allow_aggregate_ = true;
    for (const SelectItem& item : s.items) {
      if (!item.expr) {
        if (grouping_) Fail("Unsupported T-SQL: * in a select list with GROUP BY");
        bool matched = item.star_of.empty();
        for (std::size_t src = 0; src < sources_.size(); ++src) {
          if (!item.star_of.empty() &&
              !automation::EqualsNoCase(sources_[src].exposed, item.star_of))
            continue;
          matched = true;
          // A star is expanded here into one item per column, in the order of FROM, so that the
          // types and sources are known for temporary tables, XML and positions in ORDER BY.
          for (const ColumnInfo& c : *sources_[src].columns)
            items.push_back({QuoteName(sources_[src].exposed) + "." + QuoteName(c.name), c,
                             static_cast<int>(src)});
        }
        if (!matched)
          Fail("The object name '" + item.star_of + "' is not a table of the FROM clause.");
        if (sources_.empty()) Fail("SELECT * needs a FROM clause.");
        continue;
      }
      const Value v = EvalValue(*item.expr);
      const SqlType t = TypeOf(v);
      ResultItem r{Materialize(v, t), ColumnInfo{item.alias, t}, v.source};
      // An unaliased column is named as the query spells it. Computed items without an alias stay
      // nameless, which SELECT INTO and FOR XML AUTO reject.
      if (r.info.name.empty() && item.expr->op == Op::Column) r.info.name = item.expr->name.back();
      items.push_back(std::move(r));
    }
    in_select_list_ = false;

    std::string where;
    allow_aggregate_ = false;
    if (s.where) where = " WHERE " + Condition(*s.where);

    // ORDER BY may name a result column; the first of a name wins, as on the server.
    std::unordered_map<std::string, std::size_t> by_name;
    for (std::size_t i = 0; i < items.size(); ++i)
      if (!items[i].info.name.empty()) by_name.emplace(Lower(items[i].info.name), i);
    std::string order;
    allow_aggregate_ = true;
    for (const OrderItem& o : s.order_by) {
      std::string term;
      SqlType t = SqlType::Unknown;
      const Expr& x = *o.expr;
      // A qualified name skips the result columns and goes straight to the tables, so ORDER BY t.a
      // sorts by the table's column even when an alias a exists.
      if (x.op == Op::Column && x.name.size() == 1) {
        if (auto it = by_name.find(Lower(x.name[0])); it != by_name.end()) {
          term = items[it->second].sql;
          t = items[it->second].info.type;
        }
      } else if (x.op == Op::Number) {
        // A bare number is a position counted from 1, hence the - 1 below; 0 and anything past the
        // last item fail.
        const auto n = internal::ParseInt(x.text);
        if (!n || *n < 1 || static_cast<std::size_t>(*n) > items.size())
          Fail(
              "The ORDER BY position number is out of range of the number of items in the "
              "select list.");
        term = items[*n - 1].sql;
        t = items[*n - 1].info.type;
      }
      // Still empty when the term is neither a result column nor a position. It is then evaluated
      // as an ordinary expression over the tables.
      if (term.empty()) {
        const Value v = EvalValue(x);
        t = TypeOf(v);
        term = Materialize(v, t);
      }
      if (t == SqlType::VarChar) term += " COLLATE TSQL";
      order += (order.empty() ? " ORDER BY " : ", ") + term + (o.desc ? " DESC" : "");
    }
    allow_aggregate_ = false;
    grouping_ = false;

    std::string sql = s.distinct ? "SELECT DISTINCT " : "SELECT ";
    for (std::size_t i = 0; i < items.size(); ++i) {
      if (i > 0) sql += ", ";
      sql += items[i].sql;
      // DISTINCT compares whole rows, so each text item needs the collation for values that are
      // equal under it to count as duplicates.
      if (s.distinct && items[i].info.type == SqlType::VarChar) sql += " COLLATE TSQL";
      if (!items[i].info.name.empty()) sql += " AS " + QuoteName(items[i].info.name);
    }
    sql += from + where + group + order;
    // Written after ORDER BY, so the limit applies to the sorted rows, and it also bounds what a
    // SELECT INTO inserts.
    if (s.top) sql += " LIMIT " + std::to_string(*s.top);

    for (const ResultItem& r : items) st.result.push_back(r.info);
    if (!s.into.empty()) {
      if (s.for_xml) Fail("Unsupported T-SQL: FOR XML with SELECT INTO");
      // Adds the CREATE to the batch before this INSERT is pushed, so they run in that order. Both
      // use the same item list, which is why the INSERT can go by position without naming columns.
      CreateTemp(s.into, st.result, batch);
      st.sql = "INSERT INTO " + QuoteName(s.into) + " " + sql;
      // The INSERT returns no rows, so the columns are cleared once CreateTemp has copied them.
      st.result.clear();
    } else {
      st.sql = std::move(sql);
      if (s.for_xml) st.for_xml = Shape(items);
    }
    batch->statements.push_back(std::move(st));
    st_ = nullptr;
  }

  void CreateTemp(const std::string& name, const std::vector<ColumnInfo>& columns, Batch* batch) {
    // Compared without regard to case and over the whole batch. There is no DROP in the supported
    // subset, so a name can be created once.
    if (temps_.count(Lower(name)))
      Fail("There is already an object named '" + name + "' in the database.");
    std::string sql = "CREATE TEMP TABLE " + QuoteName(name) + " (";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (columns[i].name.empty())
        Fail("No column name was specified for column " + std::to_string(i + 1) + " of '" + name +
             "'.");
      for (std::size_t j = 0; j < i; ++j)
        if (automation::EqualsNoCase(columns[j].name, columns[i].name))
          Fail("Column names in each table must be unique. Column name '" + columns[i].name +
               "' in table '" + name + "' is specified more than once.");
      sql += (i > 0 ? ", " : "") + QuoteName(columns[i].name);
      const std::string type = DeclaredType(columns[i].type);
      if (!type.empty()) sql += " " + type;
    }
    Statement create;
    create.sql = sql + ")";
    batch->statements.push_back(std::move(create));
    batch->temp_tables.push_back(name);
    // Entered after the SELECT's own names were resolved, so a SELECT INTO cannot read its target,
    // while later statements find it with its column types.
    temps_.emplace(Lower(name), columns);
  }

  // The FOR XML AUTO nesting: one element per table in the order its columns
  // first appear, each inside the one before; a computed column joins the
  // deepest element open at its place (the first one when it leads).
  XmlShape Shape(const std::vector<ResultItem>& items) const {
    XmlShape shape;
    // Maps each source to its element, or -1 until one of its columns appears. SELECT c.Name,
    // p.Property, c.City gives the elements c and p and the columns 0, 1 and 0.
    std::vector<int> element_of(sources_.size(), -1);
    for (const ResultItem& r : items) {
      if (r.info.name.empty()) Fail("FOR XML AUTO requires every column to have a name.");
      // The default for a computed item is the newest element. Before the first one this is -1,
      // which max turns into 0 below, so a leading computed column goes to the first table's
      // element.
      int element = static_cast<int>(shape.elements.size()) - 1;
      if (r.source >= 0) {
        if (element_of[r.source] < 0) {
          element_of[r.source] = static_cast<int>(shape.elements.size());
          shape.elements.push_back(sources_[r.source].exposed);
        }
        element = element_of[r.source];
      }
      shape.columns.push_back({std::max(element, 0), r.info.name});
    }
    if (shape.elements.empty()) Fail("Unsupported T-SQL: FOR XML AUTO without a column of a table");
    return shape;
  }

  const Catalog& catalog_;
  std::unordered_map<std::string, std::vector<ColumnInfo>> temps_;
  Statement* st_ = nullptr;
  std::vector<Source> sources_;
  std::size_t visible_ = 0;
  bool grouping_ = false;
  bool in_select_list_ = false;
  bool allow_aggregate_ = false;
  int in_aggregate_ = 0;
  std::set<std::pair<int, int>> group_columns_;
};

}  // namespace

std::string QuoteName(std::string_view name) {
  std::string out = "\"";
  for (char c : name) {
    // A quote inside the name is doubled, so a"b becomes "a""b" and cannot end the identifier
    // early.
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

Batch Translate(std::string_view text, const Catalog& catalog) {
  Parser parser(Lex(text));
  // The whole batch is parsed before anything is translated, so a syntax error in the last
  // statement means that no statement is produced at all.
  const std::vector<SelectAst> selects = parser.ParseBatch();
  return Translator(catalog).Run(selects);
}

}  // namespace zv::sqlserver::tsql
