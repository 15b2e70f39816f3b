// The translator, one case per construct of the subset and per refusal, each
// run against the real tables: a test is a batch and the rows it must answer.
#include <gtest/gtest.h>

#include "platform/automation/conversions.h"
#include "platform/automation/error.h"
#include "platform/sqlserver/tsql/tests/schema_db.h"

namespace zv::sqlserver::tsql {
namespace {

using automation::Currency;

// Each odd value here serves a case below. 'Gamma  ' ends in blanks, so equality has to ignore
// them while output keeps them. Client 2 has no City and no DateCreated, which feeds the null
// cases. Amount is stored in ten-thousandths, so 125000 is 12.5 and 5000 is 0.5. Changing a row
// changes the expected text of many cases.
constexpr const char* kSeed = R"sql(
INSERT INTO Client (pkClientID, Name, City, IsActive, DateCreated) VALUES
  (1, 'Acme', 'Springfield', 1, '2003-01-15 16:45:00'), (2, 'beta', NULL, 0, NULL),
  (3, 'Gamma  ', 'Shelbyville', 1, '2003-02-01 00:00:00');
INSERT INTO Property (pkPropertyID, fkClientID, Property) VALUES (10, 1, 'Mall'), (11, 1, 'Plaza'), (12, 3, 'Dock');
INSERT INTO SitePlan (pkSitePlanID, fkPropertyID, fkClientID, ImageName) VALUES (20, 10, 1, 'a.gif');
INSERT INTO LogMaintVendorPart (pkLogMaintVendorPartID, fkLogMaintID, Amount) VALUES
  (1, 5, 125000), (2, 5, 5000), (3, 6, NULL);
)sql";

// Rows as text: "a|b;c|d", NULL for a null.
std::string Show(const testing::Outcome& out) {
  // An outcome without rows gives the empty text, the same as a batch that returns no result at
  // all, so an expected "" cannot tell the two apart.
  std::string s;
  for (std::size_t r = 0; r < out.rows.size(); ++r) {
    if (r) s += ";";
    for (std::size_t c = 0; c < out.rows[r].size(); ++c) {
      const Variant& v = out.rows[r][c];
      if (c) s += "|";
      // Null is tested before the typed branches, so ToText is never handed one. A text value that
      // reads NULL would print the same way.
      if (v.IsNull()) {
        s += "NULL";
      } else if (v.holds<Currency>()) {
        // Money prints as its raw ten-thousandths with a "c" behind, so 1.5 shows as "15000c". The
        // suffix makes a case fail when a money result comes back as a plain number, and no
        // rounding can hide a wrong fourth decimal.
        s += std::to_string(v.as<Currency>().scaled) + "c";
      } else if (v.holds<automation::Date>()) {
        // Dates go through the ISO form, with a "T" between date and time, as in
        // "2003-02-01T00:00:00".
        s += automation::FormatIsoDateTime(v.as<automation::Date>());
      } else {
        s += automation::ToText(v);
      }
    }
  }
  return s;
}

// GoogleTest builds a new object for each TEST_F, so every test starts from its own in-memory
// database. The cases inside one test share that database, and so a table-driven case must leave
// nothing behind that a later one would see.
class Translator : public ::testing::Test {
 protected:
  // Seeding uses plain SQLite text through Exec, not the translator, which refuses INSERT.
  void SetUp() override { db_.Exec(kSeed); }
  // Folds success and failure into one text, so a table can list an expected answer and an
  // expected error in the same column. Only automation::Error is turned into text; any other
  // exception escapes and fails the whole test.
  std::string Rows(const std::string& text, const std::vector<Variant>& markers = {}) {
    try {
      return Show(db_.Run(text, markers));
    } catch (const automation::Error& e) {
      // The "error: " prefix is part of what the tables compare with, so changing it here means
      // changing the expected texts too.
      return "error: " + e.description();
    }
  }
  // Tests also use this member directly: its catalog() feeds Translate when a test looks at the
  // emitted statements and not at their rows.
  testing::SchemaDb db_;
};

// Some answers hold only because of a rule that is easy to miss. NOT LIKE '%a%' gives no rows
// since the only "a" in 'Acme' is a capital. The January range finds client 1, created at 16:45 on
// the 15th, and leaves out client 3, created on February 1. The sum for group 5 is 12.5 + 0.5,
// shown as 130000c. Two cases create #T in the same database, which works because a run drops its
// temporary tables.
TEST_F(Translator, Constructs) {
  struct Case {
    // Used only in the failure trace; it has no part in the comparison.
    const char* construct;
    const char* text;
    // Either the text Rows must return or one of two placeholders that the loop handles itself:
    // "error: markers" for a batch that needs bound values, and "error: sqlite" for one that must
    // fail with a wording the test does not pin down.
    const char* rows;
  } cases[] = {
      {"SET NOCOUNT is no statement", "SET NOCOUNT ON; SET NOCOUNT OFF", ""},
      {"plain select", "SELECT pkClientID FROM Client ORDER BY pkClientID", "1;2;3"},
      {"names without regard to case", "select PKCLIENTID from CLIENT c order by C.pkclientid",
       "1;2;3"},
      {"brackets and quotes", "SELECT [Name] FROM [dbo].[Client] WHERE \"pkClientID\" = 1", "Acme"},
      {"no semicolon between statements", "SET NOCOUNT ON SELECT 1 AS x", "1"},
      {"empty statements", ";;SELECT 1 AS x;;", "1"},
      {"TOP after ORDER BY", "SELECT TOP 2 pkClientID FROM Client ORDER BY pkClientID DESC", "3;2"},
      {"TOP in parentheses", "SELECT TOP (1) pkClientID FROM Client ORDER BY 1", "1"},
      {"DISTINCT without regard to case", "SELECT DISTINCT c.Name FROM Client c, Client d",
       "error: Unsupported T-SQL: a comma-separated FROM list"},
      {"DISTINCT", "SELECT DISTINCT fkClientID FROM Property ORDER BY fkClientID", "1;3"},
      {"text equality ignores case and trailing blanks",
       "SELECT pkClientID FROM Client WHERE Name = 'GAMMA' OR Name = 'acme   ' ORDER BY 1", "1;3"},
      {"ORDER BY a select-list alias", "SELECT Name AS n FROM Client ORDER BY n",
       "Acme;beta;Gamma  "},
      {"ORDER BY without regard to case", "SELECT Name FROM Client ORDER BY Name DESC",
       "Gamma  ;beta;Acme"},
      {"alias without AS", "SELECT c.Name n FROM Client c WHERE c.pkClientID = 2", "beta"},
      {"inner join",
       "SELECT Client.Name, Property FROM Client INNER JOIN Property ON pkClientID = fkClientID "
       "ORDER BY Property",
       "Gamma  |Dock;Acme|Mall;Acme|Plaza"},
      {"left outer join keeps unmatched rows",
       "SELECT c.pkClientID, p.Property FROM Client c LEFT OUTER JOIN Property p ON c.pkClientID = "
       "p.fkClientID AND p.Property = 'Mall' ORDER BY 1",
       "1|Mall;2|NULL;3|NULL"},
      {"ON resolves against the tables joined so far",
       "SELECT s.pkSitePlanID FROM Property p INNER JOIN SitePlan s ON fkPropertyID = pkPropertyID "
       "INNER JOIN Client ON pkClientID = p.fkClientID",
       "20"},
      {"case when",
       "SELECT case when IsActive = 1 then 'on' else 'off' end AS s FROM Client ORDER BY "
       "pkClientID",
       "on;off;on"},
      {"case without else",
       "SELECT case when pkClientID = 1 then 'one' end AS s FROM Client ORDER BY pkClientID",
       "one;NULL;NULL"},
      {"IN", "SELECT pkClientID FROM Client WHERE Name IN ('ACME', 'beta') ORDER BY 1", "1;2"},
      {"NOT IN", "SELECT pkClientID FROM Client WHERE pkClientID NOT IN (1, 2)", "3"},
      {"BETWEEN", "SELECT pkClientID FROM Client WHERE pkClientID BETWEEN 2 AND 3 ORDER BY 1",
       "2;3"},
      {"IS NULL", "SELECT pkClientID FROM Client WHERE City IS NULL", "2"},
      {"IS NOT NULL", "SELECT pkClientID FROM Client WHERE City IS NOT NULL ORDER BY 1", "1;3"},
      {"NOT", "SELECT pkClientID FROM Client WHERE NOT (IsActive = 1)", "2"},
      {"isnull", "SELECT isnull(City, '-') AS c FROM Client ORDER BY pkClientID",
       "Springfield;-;Shelbyville"},
      {"patindex", "SELECT patindex('%field%', City) AS p FROM Client WHERE pkClientID = 1", "7"},
      {"convert to varchar with style 101",
       "SELECT convert(varchar(10), DateCreated, 101) AS d FROM Client ORDER BY pkClientID",
       "01/15/2003;NULL;02/01/2003"},
      {"convert to varchar cuts to its length",
       "SELECT convert(varchar(3), Name) AS n FROM Client WHERE pkClientID = 1", "Acm"},
      {"convert of yyyymmdd to datetime",
       "SELECT pkClientID FROM Client WHERE convert(datetime, convert(varchar(10), DateCreated, "
       "101)) "
       "between convert(datetime, '20030115') and convert(datetime, '20030131')",
       "1"},
      {"convert of mm/dd/yyyy to datetime", "SELECT convert(datetime, '02/01/2003') AS d",
       "2003-02-01T00:00:00"},
      {"datetime column compared with a text",
       "SELECT pkClientID FROM Client WHERE DateCreated >= '2/1/2003'", "3"},
      {"convert of a number to text",
       "SELECT 'x' + convert(varchar(20), pkClientID) AS t FROM Client WHERE pkClientID = 1", "x1"},
      {"+ concatenates texts", "SELECT Name + ', ' + City AS t FROM Client WHERE pkClientID = 1",
       "Acme, Springfield"},
      {"+ with a null text is null", "SELECT Name + City AS t FROM Client WHERE pkClientID = 2",
       "NULL"},
      {"+ adds numbers", "SELECT pkClientID + 10 * 2 AS t FROM Client WHERE pkClientID = 1", "21"},
      {"integer division", "SELECT 7 / 2 AS q, 7 % 2 AS r", "3|1"},
      {"a number in text form compared with an int column",
       "SELECT pkClientID FROM Client WHERE pkClientID = '2'", "2"},
      {"an int column compared with a text that is no number",
       "SELECT pkClientID FROM Client WHERE pkClientID = 'two'",
       "error: Conversion failed when converting a varchar literal to int."},
      {"a text column compared with a number converts the text",
       "SELECT pkClientID FROM Client WHERE City = 5", "error: sqlite"},
      {"money compared with a decimal",
       "SELECT pkLogMaintVendorPartID FROM LogMaintVendorPart WHERE Amount = 12.5", "1"},
      {"money compared with an integer",
       "SELECT pkLogMaintVendorPartID FROM LogMaintVendorPart WHERE Amount > 1", "1"},
      {"money arithmetic",
       "SELECT Amount + 1 AS a, Amount * 2 AS b FROM LogMaintVendorPart WHERE "
       "pkLogMaintVendorPartID = 2",
       "15000c|10000c"},
      {"sum of money with GROUP BY",
       "SELECT fkLogMaintID, sum(isnull(Amount, 0)) AS total FROM LogMaintVendorPart GROUP BY "
       "fkLogMaintID ORDER BY fkLogMaintID",
       "5|130000c;6|0c"},
      {"count", "SELECT count(*) AS n FROM Client", "3"},
      {"LIKE with a bracket set",
       "SELECT pkClientID FROM Client WHERE Name LIKE '[ab]%' ORDER BY 1", "1;2"},
      {"NOT LIKE", "SELECT pkClientID FROM Client WHERE Name NOT LIKE '%a%'", ""},
      {"LIKE with ESCAPE", "SELECT 1 AS x WHERE '5%' LIKE '5!%' ESCAPE '!'", "1"},
      {"markers", "SELECT pkClientID FROM Client WHERE Name LIKE ? + '%' AND pkClientID > ?",
       "error: markers"},
      {"SELECT INTO a temporary table and back",
       "SELECT pkClientID AS k, Name INTO #T FROM Client WHERE IsActive = 1; SELECT * FROM #T AS x "
       "ORDER BY k",
       "1|Acme;3|Gamma  "},
      {"a temporary table keeps the text collation",
       "SELECT Name INTO #T FROM Client; SELECT Name FROM #T WHERE Name = 'ACME'", "Acme"},
      {"comments", "SELECT /* a */ 1 AS x -- b", "1"},
  };
  for (const Case& c : cases) {
    // Names the construct in every failure reported in this pass, which the comparison by itself
    // would not do.
    SCOPED_TRACE(c.construct);
    // The pointer is wrapped in a std::string so that the contents are compared and not the
    // addresses.
    if (std::string(c.rows) == "error: markers") continue;  // run below with values
    const std::string rows = Rows(c.text);
    if (std::string(c.rows) == "error: sqlite") {
      // Calling rfind with position 0 matches only at the start, so this checks the prefix and
      // accepts any message after it. The case compares City with 5, and 'Springfield' cannot be
      // read as a number.
      EXPECT_EQ(rows.rfind("error:", 0), 0u) << rows;
      continue;
    }
    EXPECT_EQ(rows, c.rows) << c.text;
  }
  // Both markers are given as text. The first becomes the pattern 'g%', which matches 'Gamma  '
  // without regard to case; the second is compared with an int column, where "1" has to count as
  // the number 1. Only client 3 passes both conditions.
  EXPECT_EQ(
      Rows("SELECT pkClientID FROM Client WHERE Name LIKE ? + '%' AND pkClientID > ?", {"g", "1"}),
      "3");
}

// A column keeps the spelling of the query, not that of the catalogue: "pkclientid" stays in lower
// case although the table declares pkClientID. An alias replaces the name, and brackets around it
// are dropped.
TEST_F(Translator, ResultColumnsCarryTheNamesAsWritten) {
  const Batch b = Translate(
      "SELECT c.pkclientid, c.Name AS [Client Name], 1 + 1 AS two FROM Client c", db_.catalog());
  ASSERT_EQ(b.statements.size(), 1u);
  const auto& r = b.statements[0].result;
  // ASSERT ends the test here when the count is wrong; the lines below index the vector without a
  // check.
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].name, "pkclientid");
  EXPECT_EQ(r[0].type, SqlType::Int);
  EXPECT_EQ(r[1].name, "Client Name");
  EXPECT_EQ(r[1].type, SqlType::VarChar);
  EXPECT_EQ(r[2].name, "two");
}

// SELECT INTO becomes two statements, a CREATE TEMP TABLE with declared types and an INSERT that
// fills it. The second SELECT of the batch can then resolve its star against a table that does not
// exist yet while the batch is being translated.
TEST_F(Translator, SelectIntoDeclaresTheColumnTypes) {
  const Batch b = Translate(
      "SELECT pkLogMaintVendorPartID AS k, Amount, convert(varchar(10), DateCreated, 101) AS d "
      "INTO #T FROM LogMaintVendorPart; SELECT * FROM #T AS T FOR XML AUTO",
      db_.catalog());
  ASSERT_EQ(b.statements.size(), 3u);
  // The declared types are what later statements see. MONEY keeps the ten-thousandths from being
  // read as a plain integer, and COLLATE TSQL keeps comparisons on the copied text blind to case
  // and trailing blanks. The length of varchar(10) is not carried into the declaration.
  EXPECT_EQ(b.statements[0].sql,
            "CREATE TEMP TABLE \"#T\" (\"k\" INT, \"Amount\" MONEY, \"d\" VARCHAR COLLATE TSQL)");
  EXPECT_EQ(b.statements[1].sql.rfind("INSERT INTO \"#T\" SELECT", 0), 0u);
  // The filling INSERT returns nothing to the caller, so it must announce no result columns.
  EXPECT_TRUE(b.statements[1].result.empty());
  // Lists the tables the batch creates, with the "#" kept as part of the name.
  EXPECT_EQ(b.temp_tables, std::vector<Text>{"#T"});
  const auto& last = b.statements[2];
  // Has to be an ASSERT, since for_xml is dereferenced on the next line.
  ASSERT_TRUE(last.for_xml);
  // The XML element takes the alias T and not the table name #T.
  EXPECT_EQ(last.for_xml->elements, std::vector<Text>{"T"});
  // Column 1 is Amount, reached through the star; its type has survived the trip through the
  // temporary table.
  EXPECT_EQ(last.result[1].type, SqlType::Money);
}

// Literals leave the statement text and travel as bound values, so their content cannot change
// what the statement means. The Name literal holds a doubled quote, an OR and a comment mark, and
// all of it must arrive as one value.
TEST_F(Translator, EveryStringLiteralIsBound) {
  const Batch b = Translate(
      "SELECT 'a' AS x FROM Client WHERE Name = 'x'' OR 1=1 --' AND City LIKE '%;DROP TABLE "
      "Client%'",
      db_.catalog());
  const Statement& st = b.statements.at(0);
  // A single quote anywhere in the emitted text would mean that some literal was written inline.
  EXPECT_EQ(st.sql.find('\''), std::string::npos) << st.sql;
  ASSERT_EQ(st.binds.size(), 3u);
  // Bind 0 is the 'a' of the select list; binds follow the order of the literals in the batch. The
  // doubled quote has become a single one.
  EXPECT_EQ(st.binds[1].literal, Variant("x' OR 1=1 --"));
  EXPECT_EQ(st.binds[2].literal, Variant("%;DROP TABLE Client%"));
  // No client has that name, so the answer is empty. Were the OR read as SQL, all three clients
  // would come back.
  EXPECT_EQ(Rows("SELECT pkClientID FROM Client WHERE Name = 'x'' OR 1=1 --'"), "");
}

// The caller passes one list of values for the whole batch, so marker numbers start at 0 and run
// on from statement to statement. The first marker of the second SELECT is therefore 1, not 0.
TEST_F(Translator, MarkersAreNumberedAcrossTheBatch) {
  const Batch b = Translate(
      "SELECT ? AS a; SELECT pkClientID FROM Client WHERE Name = ? AND City = ?", db_.catalog());
  ASSERT_EQ(b.statements.size(), 2u);
  EXPECT_EQ(b.statements[0].binds.at(0).marker_index, 0);
  EXPECT_EQ(b.statements[1].binds.at(0).marker_index, 1);
  EXPECT_EQ(b.statements[1].binds.at(1).marker_index, 2);
}

// Checks which element each attribute of FOR XML AUTO belongs to. Elements nest in the order in
// which the select list first names their tables, and a column that belongs to no table has to be
// assigned to one of them.
TEST_F(Translator, ForXmlShapes) {
  // Writes a shape as "outer>inner: attribute@element", where the number is an index into the
  // elements. The text passed in must end in FOR XML AUTO, because for_xml of the last statement
  // is dereferenced without a check.
  auto shape = [&](const char* text) {
    const Batch b = Translate(text, db_.catalog());
    const XmlShape& s = *b.statements.back().for_xml;
    std::string out;
    for (std::size_t e = 0; e < s.elements.size(); ++e) out += (e ? ">" : "") + s.elements[e];
    out += ":";
    for (const auto& c : s.columns) out += " " + c.attribute + "@" + std::to_string(c.element);
    return out;
  };
  EXPECT_EQ(shape("SELECT Client.pkClientID, case when IsActive = 1 then 'a' end AS Status FROM "
                  "Client FOR XML AUTO"),
            "Client: pkClientID@0 Status@0");
  // An expression that comes before any table column still goes to the first element, here c.
  EXPECT_EQ(shape("SELECT 1 AS lead, c.Name FROM Client c FOR XML AUTO"), "c: lead@0 Name@0");
  // City returns to element 0 although a column of p stands before it. The constant tag goes to
  // element 1, the inner one, even though City, right before it, is at 0.
  EXPECT_EQ(
      shape("SELECT c.Name, p.Property, c.City, 'x' AS tag FROM Client c INNER JOIN Property p "
            "ON c.pkClientID = p.fkClientID FOR XML AUTO"),
      "c>p: Name@0 Property@1 City@0 tag@1");
}

// Covers constructs outside the subset as well as errors in the server's own wording, such as
// unknown or ambiguous names. One case names pkSitePlanID in an ON clause before SitePlan is
// joined, so it must be unknown there. The long binary constant shows the lexer's cut: the first
// 18 characters, "0x" and 16 digits, followed by "...".
TEST_F(Translator, Refusals) {
  struct Case {
    const char* text;
    // Need only be a part of the description, so a case may give just the words that identify the
    // refusal.
    const char* message;
  } cases[] = {
      {"EXEC Q5_ClientLoad 1", "Unsupported T-SQL: EXEC inside a batch"},
      {"SELECT 1 AS x; EXECUTE p", "Unsupported T-SQL: EXEC inside a batch"},
      {"DECLARE @x INT", "Unsupported T-SQL: variables"},
      {"SELECT @x", "Unsupported T-SQL: variables"},
      {"SET @x = 1", "Unsupported T-SQL: variables"},
      {"SET DATEFORMAT dmy", "Unsupported T-SQL: SET DATEFORMAT"},
      {"IF 1 = 1 SELECT 1", "Unsupported T-SQL: IF statement"},
      {"INSERT INTO Client (Name) VALUES ('x')", "Unsupported T-SQL: INSERT statement"},
      {"UPDATE Client SET Name = 'x'", "Unsupported T-SQL: UPDATE statement"},
      {"DELETE FROM Client", "Unsupported T-SQL: DELETE statement"},
      {"DROP TABLE Client", "Unsupported T-SQL: DROP statement"},
      {"SELECT 1 AS a UNION SELECT 2", "Unsupported T-SQL: UNION"},
      {"SELECT Name FROM Client GROUP BY Name HAVING count(*) > 1", "Unsupported T-SQL: HAVING"},
      {"SELECT * FROM Client RIGHT JOIN Property ON 1 = 1", "Unsupported T-SQL: RIGHT JOIN"},
      {"SELECT * FROM Client CROSS JOIN Property", "Unsupported T-SQL: CROSS JOIN"},
      {"SELECT * FROM (SELECT 1 AS a) t", "Unsupported T-SQL: derived tables"},
      {"SELECT * FROM Client WHERE pkClientID IN (SELECT 1)", "Unsupported T-SQL: subqueries"},
      {"SELECT * FROM Client WHERE EXISTS (SELECT 1)", "Unsupported T-SQL: EXISTS"},
      {"SELECT * FROM Client WITH (NOLOCK)", "Unsupported T-SQL: table hints"},
      {"SELECT upper(Name) FROM Client", "Unsupported T-SQL: the function upper"},
      {"SELECT cast(1 AS int)", "Unsupported T-SQL: the function cast"},
      {"SELECT convert(decimal, 1)", "Unsupported T-SQL: convert to decimal"},
      {"SELECT convert(varchar(10), DateCreated, 104) FROM Client",
       "Unsupported T-SQL: convert style 104"},
      {"SELECT case Name when 'a' then 1 end FROM Client",
       "Unsupported T-SQL: CASE with an input expression"},
      {"SELECT * FROM Client FOR XML RAW", "Unsupported T-SQL: FOR XML RAW"},
      {"SELECT * FROM Client FOR XML AUTO, ELEMENTS", "Unsupported T-SQL: options of FOR XML AUTO"},
      {"SELECT TOP 10 PERCENT * FROM Client", "Unsupported T-SQL: TOP ... PERCENT"},
      {"SELECT * INTO Copy FROM Client", "Unsupported T-SQL: SELECT INTO a permanent table"},
      {"SELECT x = Name FROM Client", "Unsupported T-SQL: alias = expression"},
      {"SELECT Name FROM Client ORDER BY 1 OPTION (FAST 1)", "Unsupported T-SQL: query hints"},
      {"SELECT a FROM Client", "Invalid column name 'a'."},
      {"SELECT x.Name FROM Client c", "The multi-part identifier \"x.Name\" could not be bound."},
      {"SELECT fkClientID FROM Property INNER JOIN SitePlan ON 1 = 1",
       "Ambiguous column name 'fkClientID'."},
      {"SELECT * FROM Nowhere", "Invalid object name 'Nowhere'."},
      {"SELECT * FROM #Nowhere", "Invalid object name '#Nowhere'."},
      {"SELECT 1 AS x FROM Property p INNER JOIN Client ON pkClientID = pkSitePlanID "
       "INNER JOIN SitePlan ON 1 = 1",
       "Invalid column name 'pkSitePlanID'."},
      {"SELECT Name, sum(pkClientID) FROM Client", "is invalid in the select list"},
      {"SELECT Name FROM Client WHERE sum(pkClientID) > 1", "An aggregate may not appear"},
      {"SELECT Name FROM Client WHERE Name", "non-boolean type"},
      {"SELECT 1 AS a INTO #T; SELECT 2 AS b INTO #T", "There is already an object named '#T'"},
      {"SELECT 1, 2 INTO #T", "No column name was specified"},
      {"SELECT 'a' + 1 AS x", "Conversion failed when converting a varchar literal to int."},
      {"SELECT ? + ? AS x", "between two untyped values"},
      {"SELECT DateCreated + 1 FROM Client", "Operand type clash"},
      {"SELECT Amount * Amount FROM LogMaintVendorPart", "money * money"},
      {"SELECT FROM Client", "Incorrect syntax near 'FROM'."},
      {"SELECT 1 AS a WHERE", "Incorrect syntax near the end of the command."},
      {"SELECT 'x' 'y'", "Incorrect syntax near a string literal."},
      {"SELECT isnull(1) AS a", "requires 2 argument(s)"},
      {"GO", "Unsupported T-SQL: GO statement"},
      {"SELECT 0x1F", "Unsupported T-SQL: the binary constant 0x1F"},
      {"SELECT Name FROM Client WHERE fkNoteID = 0X0a",
       "Unsupported T-SQL: the binary constant 0X0a"},
      {"SELECT 0x AS b", "Unsupported T-SQL: the binary constant 0x"},
      {"SELECT 0x0123456789ABCDEF0123456789",
       "Unsupported T-SQL: the binary constant 0x0123456789ABCDEF..."},
  };
  for (const Case& c : cases) {
    try {
      // Only translates. The refusal has to come at this stage, before SQLite is given any
      // statement.
      Translate(c.text, db_.catalog());
      ADD_FAILURE() << "no error for " << c.text;
    } catch (const automation::Error& e) {
      // The error number is checked as well as the text; the fuzz target aborts when a refusal
      // carries any other number.
      EXPECT_EQ(e.number(), kCommandError);
      EXPECT_NE(e.description().find(c.message), std::string::npos)
          << c.text << "\n  got: " << e.description();
    }
  }
}

// Arithmetic as the server reckons it: int results must fit 32 bits and money
// results 64 bits of ten-thousandths, at every step; a zero divisor is an error
// for every numeric type; float arithmetic otherwise keeps SQLite's reckoning.
TEST_F(Translator, ArithmeticErrorsAreTheServers) {
  // Adds rows at the edges of the ranges: the largest and smallest int, a zero held in a column,
  // and an Amount of 9000000000000000000 ten-thousandths. That amount fits in 64 bits, whose limit
  // is about 9.22e18, but twice as much does not.
  db_.Exec(
      "INSERT INTO Client (pkClientID, Name, fkNoteID) VALUES (2147483647, 'max', 2147483647), "
      "(-2147483648, 'min', -2147483648), (10, 'ten', 0);"
      "INSERT INTO LogMaintVendorPart (pkLogMaintVendorPartID, fkLogMaintID, Amount) VALUES "
      "(9, 7, 9000000000000000000);");
  // These expected texts include the prefix that Rows puts before a description.
  constexpr const char* kZero = "error: Divide by zero error encountered.";
  constexpr const char* kInt =
      "error: Arithmetic overflow error converting expression to data type int.";
  constexpr const char* kMoney =
      "error: Arithmetic overflow error converting expression to data type money.";
  // Several cases sit right at a limit. 65536 * 32768 is 2147483648, one too many, while 65536 *
  // 32767 still fits. The positive ids add up to 1 + 2 + 3 + 10 + 2147483647, past the largest
  // int, but those up to 100 add up to 16. 3000000000 does not fit an int, so it is not reckoned
  // as one and adding 1 is no overflow. A null amount divided by zero is null, not an error.
  struct Case {
    const char* what;
    const char* text;
    const char* rows;
  } cases[] = {
      {"int division by a zero literal", "SELECT 1 / 0 AS x", kZero},
      {"int modulo by zero", "SELECT 7 % 0 AS x", kZero},
      {"int division by a zero column",
       "SELECT 100 / fkNoteID AS x FROM Client WHERE pkClientID = 10", kZero},
      {"a zero divisor inside a chain", "SELECT 1 + 2 / (3 - 3) AS x", kZero},
      {"float division by zero", "SELECT 1.5 / 0 AS x", kZero},
      {"money division by zero",
       "SELECT Amount / 0 AS a FROM LogMaintVendorPart WHERE pkLogMaintVendorPartID = 1", kZero},
      {"a null before a zero divisor is null",
       "SELECT Amount / 0 AS a FROM LogMaintVendorPart WHERE pkLogMaintVendorPartID = 3", "NULL"},
      {"int truncates toward zero", "SELECT -7 / 2 AS q, -7 % 2 AS r, 7 / -2 AS s", "-3|-1|-3"},
      {"the largest int", "SELECT 2147483646 + 1 AS x", "2147483647"},
      {"int + past the largest", "SELECT 2147483647 + 1 AS x", kInt},
      {"an intermediate result past the largest", "SELECT 2147483647 + 1 - 1 AS x", kInt},
      {"int - past the smallest", "SELECT -2147483647 - 2 AS x", kInt},
      {"int *", "SELECT 65536 * 32768 AS x", kInt},
      {"int * just fits", "SELECT 65536 * 32767 AS x", "2147418112"},
      {"the smallest int divided by -1",
       "SELECT pkClientID / -1 AS x FROM Client WHERE Name = 'min'", kInt},
      {"a column + 1", "SELECT pkClientID + 1 AS x FROM Client WHERE Name = 'max'", kInt},
      {"minus the smallest int", "SELECT -fkNoteID AS x FROM Client WHERE Name = 'min'", kInt},
      {"minus the largest int", "SELECT -fkNoteID AS x FROM Client WHERE Name = 'max'",
       "-2147483647"},
      {"a sum of ints is an int", "SELECT sum(pkClientID) AS s FROM Client WHERE pkClientID > 0",
       kInt},
      {"a sum that fits",
       "SELECT sum(pkClientID) AS s FROM Client WHERE pkClientID BETWEEN 0 AND 100", "16"},
      {"a marker divisor", "SELECT pkClientID / ? AS x FROM Client WHERE pkClientID = 10",
       "error: marker 0"},
      {"money + past its range",
       "SELECT Amount + Amount AS a FROM LogMaintVendorPart WHERE pkLogMaintVendorPartID = 9",
       kMoney},
      {"money * a factor past its range",
       "SELECT Amount * 2 AS a FROM LogMaintVendorPart WHERE pkLogMaintVendorPartID = 9", kMoney},
      {"money arithmetic in range",
       "SELECT Amount - 1 AS a, Amount / 4 AS b FROM LogMaintVendorPart WHERE "
       "pkLogMaintVendorPartID = 1",
       "115000c|31250c"},
      {"int then money in one chain",
       "SELECT 1 + 2 + Amount AS a FROM LogMaintVendorPart WHERE pkLogMaintVendorPartID = 2",
       "35000c"},
      {"converting money past int to int",
       "SELECT convert(int, Amount) AS i FROM LogMaintVendorPart WHERE pkLogMaintVendorPartID = 9",
       "error: Arithmetic overflow error converting to data type int."},
      {"a number too big for int is no int", "SELECT 3000000000 + 1 AS x", "3000000001"},
      {"float arithmetic is not int arithmetic", "SELECT 2147483647 * 2.0 AS x", "4294967294"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A placeholder again: this batch is run twice with different values. The divisor is unknown
    // during translation, so the zero can only be found as the statement runs, and it arrives as
    // the text "0". With "5" the same statement gives 10 / 5 = 2.
    if (std::string(c.rows) == "error: marker 0") {
      EXPECT_EQ(Rows(c.text, {"0"}), kZero);
      EXPECT_EQ(Rows(c.text, {"5"}), "2");
      continue;
    }
    EXPECT_EQ(Rows(c.text), c.rows) << c.text;
  }
  // A long chain stays one flat call per run of operations.
  std::string chain = "SELECT 2147483000";
  // 2147483000 + 600 is 2147483600, which leaves 47 before the largest int.
  for (int i = 0; i < 600; ++i) chain += " + 1";
  EXPECT_EQ(Rows(chain + " AS x"), "2147483600");
  // Adding 100 passes the limit at 2147483700. Taking 100 away again would bring the result back
  // into range, so this fails if only the final value is checked.
  EXPECT_EQ(Rows(chain + " + 100 - 100 AS x"), kInt);
}

// Nesting and length are kept apart: 5000 nested parentheses must be refused, while a long flat
// chain has to work.
TEST_F(Translator, DeepNestingIsRefusedNotOverflowed) {
  const std::string text =
      "SELECT " + std::string(5000, '(') + "1" + std::string(5000, ')') + " AS x";
  // The refusal must be an ordinary Error. Running out of stack could not be caught here and would
  // end the whole test program.
  EXPECT_THROW(Translate(text, db_.catalog()), automation::Error);
  std::string chain = "SELECT 1";
  // 500 additions at one level give 1 + 500 = 501, so the limit on depth must not count the
  // operators of a chain.
  for (int i = 0; i < 500; ++i) chain += " + 1";
  EXPECT_EQ(Rows(chain + " AS x"), "501");
}

}  // namespace
}  // namespace zv::sqlserver::tsql
