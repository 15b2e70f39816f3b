/*
 * Runs text commands for loads and XML searches, appending the caller's values as parameters in
 * order, while the conditions given to WhereClause enter the SQL text exactly as they stand.
 */
#include "people/support.h"

namespace zv::people {

bool ActiveOnly(const Text& IncludeInactive) noexcept {
  return IncludeInactive.empty() || IncludeInactive == "0";
}

Text WhereClause(const std::vector<Text>& conditions) {
  Text where;
  for (const Text& c : conditions) where += (where.empty() ? "WHERE " : "AND ") + c + " ";
  return where;
}

void PeopleCollection::AppendText(ado::Command& cmd, const std::vector<Text>& parameters) {
  // The parameters get an empty name, so only their order ties each one to its "?" marker.
  for (const Text& value : parameters) cmd.Parameters().Append(TextParameter(cmd, "", value));
}

void PeopleCollection::LoadText(const Text& sql, const std::vector<Text>& parameters) {
  RunLoad("", [&] {
    PrepareCommand(sql, ado::adCmdText);
    AppendText(*command_, parameters);
  });
}

Text PeopleCollection::SearchText(const Text& sql, const std::vector<Text>& parameters) {
  return XmlSearch(ado::adCmdText, sql,
                   [&parameters](ado::Command& cmd) { AppendText(cmd, parameters); });
}

}  // namespace zv::people
