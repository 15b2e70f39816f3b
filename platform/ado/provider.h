// The seam between the ADO objects and the providers behind them. Internal to
// the ado layer: Command hands a provider a request and receives rows.
//
// Thread-safe: the discovery cache is shared under a lock; connections are
// kept per thread (or per activity) and never shared.
#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "platform/ado/ado.h"

namespace zv::ado::provider {

struct Request {
  CommandTypeEnum type = adCmdText;
  const Text* text = nullptr;                   // SQL text or procedure name
  std::vector<std::pair<Text, Variant>> named;  // stored procedures: assigned parameters
  std::vector<Variant> positional;              // text commands: the "?" markers in order
  std::vector<Text> parameter_names;            // every parameter, for the trace
  Text* xml = nullptr;                          // adExecuteStream: receives the text
};

// The declared parameters of a stored procedure, from the provider that the
// connection string names; cached per connection string and procedure.
std::vector<ParameterPtr> Describe(const Text& connection, const Text& procedure);

// Runs a request; true and *rows filled when it gave a result.
bool Run(const Text& connection, const Request& request, Rowset* rows);

void ResetCaches();

}  // namespace zv::ado::provider
