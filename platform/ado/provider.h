// The seam between the ADO objects and the providers behind them. Internal to
// the ado layer: Command hands a provider a request and receives rows.
//
// Thread-safe: connections are kept per thread (or per activity) and never
// shared; what they read of the catalogue (a procedure's declaration) is
// shared read-only.
#pragma once

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ado/ado.h"
#include "platform/sqlserver/server.h"

namespace zv::ado {

namespace provider {

struct Request {
  CommandTypeEnum type = adCmdText;
  const Text* text = nullptr;                     // SQL text or procedure name
  std::vector<sqlserver::ArgumentRef> named;      // stored procedures: assigned parameters
  std::vector<Variant> positional;                // text commands: the "?" markers in order
  std::vector<std::string_view> parameter_names;  // every parameter, for the trace
  Text* xml = nullptr;                            // adExecuteStream: receives the text
  bool live = false;                              // a live cursor may answer
};

// The declared parameters of a stored procedure, from the provider that the
// connection string names: the procedure as the connection that serves the
// string last found it stored (with as_stored_now, as stored now), shared by
// every command (and every connection that found the same text).
std::shared_ptr<const sqlserver::Procedure> Describe(const Text& connection, const Text& procedure,
                                                     bool as_stored_now = false);

// Runs a request; true and *rows filled when it gave a result.
bool Run(const Text& connection, const Request& request, sqlserver::Rows* rows);

// The ADO type of a declared server type. Inline: a row reader asks it for
// every column of every row.
inline constexpr DataTypeEnum AdType(sqlserver::SqlType t) {
  using sqlserver::SqlType;
  switch (t) {
    case SqlType::Int:
      return adInteger;
    case SqlType::SmallInt:
      return adSmallInt;
    case SqlType::Bit:
      return adBoolean;
    case SqlType::Money:
      return adCurrency;
    case SqlType::DateTime:
      return adDBTimeStamp;
    case SqlType::VarChar:
      return adVarChar;
    case SqlType::Float:
      return adDouble;
    case SqlType::Unknown:
      break;
  }
  return adVariant;
}

void ResetCaches();

}  // namespace provider
}  // namespace zv::ado
