// A stored procedure as text: its parameter declaration parsed, its body read
// into SQLite statements and the steps that choose between them, and the
// procedures of the same text shared by every connection. Nothing here
// touches a catalogue: a procedure is made from the three texts of its row
// (name, declaration, body), so all of it can be tested without a connection.
//
// A Procedure never changes once made, so any thread may read it; the table
// of shared procedures behind SharedProcedure is thread-safe.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/automation/name_index.h"
#include "platform/automation/variant.h"
#include "platform/sqlserver/tsql/tsql.h"

namespace zv::sqlserver {

using automation::Text;
using automation::Variant;
using tsql::SqlType;

// One declared parameter of a stored procedure.
struct ParameterInfo {
  Text name;  // with its '@', as declared
  SqlType type = SqlType::Unknown;
  std::int32_t size = 0;  // VARCHAR(n): n; else 0
  bool has_default = false;
  Variant default_value;  // Null when the default is NULL or there is none
};

// One step of a procedure's body as it runs: a statement, the condition of an
// IF (when it does not hold, the body goes on at `next`), or the jump from the
// end of an IF's branch over its ELSE branch.
struct ProcedureStep {
  enum Kind : std::uint8_t { kRun, kTest, kJump };
  Kind kind = kRun;
  std::uint32_t statement = 0;  // kRun, kTest: the index into Procedure::statements
  std::uint32_t next = 0;       // kTest, kJump: the step to go on at
};

// A stored procedure as the catalogue keeps it. Read once for each text it
// has: every connection that finds the same name, declaration and body in its
// catalogue shares one, which never changes (see SharedProcedure).
struct Procedure {
  Text name;
  // The catalogue's text of the declaration and of the body, as read.
  Text declaration_text;
  Text body_text;
  std::vector<ParameterInfo> parameters;
  // SQLite statements, in the order the body writes them, FOR XML AUTO taken
  // off; an IF's condition is here as a SELECT that answers 1 when it holds.
  std::vector<Text> statements;
  std::vector<bool> for_xml;  // for_xml[i]: statement i ended in FOR XML AUTO
  std::vector<ProcedureStep> steps;
  automation::NameIndex parameter_index;  // over the parameters' names
  // The position of a declared parameter (any case), or -1.
  std::int32_t IndexOf(std::string_view name) const noexcept { return parameter_index.Find(name); }
  // Whether this is what the catalogue's row of that text makes.
  bool HasText(std::string_view stored_name, std::string_view declaration,
               std::string_view body) const noexcept {
    return name == stored_name && declaration_text == declaration && body_text == body;
  }
};

// Parses a procedure's parameter declaration ("@Key INT = NULL, @Name VARCHAR(50) = 'x'",
// one per line or comma-separated). Throws on a malformed declaration.
std::vector<ParameterInfo> ParseParameterList(std::string_view declaration);

// The procedure of this name, declaration and body, parsed (throws when
// either does not parse, naming the procedure). Every caller that asks for the
// same three texts while one is held gets the same Procedure: held weakly, a
// procedure goes with the last one holding it.
std::shared_ptr<const Procedure> SharedProcedure(Text name, Text declaration, Text body);

// A parameter's value converted to the parameter's declared type, as it is
// bound: Null, Empty and Missing are Null; a text that is no date stays text
// for a DateTime parameter. Throws the conversion's error.
Variant ToDeclared(const Variant& v, const ParameterInfo& p);

// An argument as the data layer passes it, nothing copied: the name with its
// '@', the value, and the parameter's position if the caller knows it (-1:
// look it up). Both pointers must stay valid for the call.
struct ArgumentRef {
  std::string_view name;
  const Variant* value = nullptr;
  std::int32_t index = -1;
};

// The values a run binds, one per declared parameter: the caller's, converted
// to the declared types (see ToArgument), else the declared defaults, into
// *values, with room in *iso for each one's date text as it is bound. Throws
// naming the parameter, never its value, for a name the procedure does not
// declare or a value it refuses; every value is converted before anything
// runs, so a bad value changes nothing.
void TakeArguments(const Procedure& proc, std::span<const ArgumentRef> arguments,
                   std::vector<Variant>* values, std::vector<std::string>* iso);

// The most statements that reach the tables on one run of a body, over every
// way its conditions can go (reaches[i]: whether statement i does).
int MostReachingTables(const Procedure& proc, const std::vector<bool>& reaches);

// Whether a run of the body may run a statement that may fail after one that
// may write (writes[i], may_fail[i]: whether statement i may), over every way
// its conditions can go: a failure there would leave the write behind unless
// the run is undone as a whole.
bool MayFailAfterAWrite(const Procedure& proc, const std::vector<bool>& writes,
                        const std::vector<bool>& may_fail);

}  // namespace zv::sqlserver
