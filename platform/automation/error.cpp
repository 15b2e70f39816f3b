/*
 * Maps an error number to its fixed description and packs both into an Error with an empty source.
 * Both MakeError overloads take their wording from StandardDescription, so a number reads the same
 * whether or not a detail follows it. They return the Error and leave throwing to the caller.
 */
#include "platform/automation/error.h"

namespace zv::automation {

Text StandardDescription(std::int32_t number) {
  switch (number) {
    case errors::kInvalidProcedureCall:
      return "Invalid procedure call or argument";
    case errors::kOverflow:
      return "Overflow";
    case 7:
      return "Out of memory";
    case errors::kSubscriptOutOfRange:
      return "Subscript out of range";
    case 11:
      return "Division by zero";
    case errors::kTypeMismatch:
      return "Type mismatch";
    case errors::kObjectNotSet:
      return "Object variable or With block variable not set";
    case errors::kInvalidUseOfNull:
      return "Invalid use of Null";
    case errors::kCannotCreateObject:
      return "ActiveX component can't create object";
    case errors::kObjectDoesNotSupport:
      return "Object doesn't support this property or method";
    case 448:
      return "Named argument not found";
    case errors::kArgumentNotOptional:
      return "Argument not optional";
    case errors::kWrongNumberOfArguments:
      return "Wrong number of arguments or invalid property assignment";
    case errors::kFail:
      return "Unspecified error";
    case errors::kWrongThread:
      return "The application called an interface that was marshalled for a different thread";
    // A number without a case still gets a text: kComponentFailure, for one, ends up here.
    default:
      return "Automation error";
  }
}

Error MakeError(std::int32_t number) {
  return Error(number, "", StandardDescription(number));
}

Error MakeError(std::int32_t number, std::string_view detail) {
  Text description = StandardDescription(number);
  // Without this test an empty detail would leave a dangling ": " and differ from the one-argument
  // form.
  if (!detail.empty()) {
    description += ": ";
    description += detail;
  }
  return Error(number, "", std::move(description));
}

}  // namespace zv::automation
