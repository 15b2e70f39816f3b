// Column descriptors: what the library knows of one column of an entity class,
// written once in the class's table. Every contract member (Setup, the column
// properties and their NullFlags, ReadRow, AddParameters, the dispatch entries)
// is derived from these descriptors by the shared entity implementation.
//
// A descriptor is a plain value, built at start-up and read-only afterwards,
// so it may be read from any thread.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "platform/automation/variant.h"

namespace zv::core {

enum class ColumnType {
  Long,      // 32-bit integer: keys, references, counts
  Integer,   // 16-bit integer
  Text,      // names, codes, addresses
  TextDate,  // a date held as text in a text-date class
  Date,      // a date held as a date value
  Boolean,
  Currency,  // money and quantities
};

// How ReadRow takes the column from a row.
enum class ReadMode {
  NullTest,  // the NullFlag takes the field's null state; the value is copied when not null
  Plain,     // copied without a null test (a null leaves the field); the flag is left alone
  NotRead,
};

// How AddParameters sends the column.
enum class ParamMode {
  Always,
  WhileFlagFalse,  // only while the column's NullFlag is false
  NullWhenZero,    // always: a null value when the number is 0, else the number
  WhileNotEmpty,   // only while the text is not ""
  AsNull,          // always a null value, whatever the column holds
  NotSent,
};

// What Setup does to a column's NullFlag (a column that has one).
enum class SetupFlag {
  True,   // the contract's rule
  False,  // Setup clears it
  Kept,   // Setup leaves it; false on a new object
};

// What FormatDate<Column> shows as "".
enum class FormatDateRule {
  None,             // the column has no FormatDate<Column>
  Midnight,         // "" for the text "12:00:00 AM" (or the zero date)
  MidnightOrEmpty,  // also "" for the empty text
};

struct Column {
  std::string property;
  ColumnType type = ColumnType::Text;
  bool nullable = false;  // has a NullFlag
  bool key = false;       // the record's key: get only
  bool read_only = false;
  bool setup_leaves_alone = false;  // Setup keeps the value (a new object holds the kind's zero)
  SetupFlag setup_flag = SetupFlag::True;
  bool flag_read_only = false;  // the NullFlag has a get and no put
  bool put_keeps_flag = false;  // a value put leaves the NullFlag as it is
  // The property get shows the held value through this (null: as it is held).
  automation::Variant (*shown)(const automation::Variant& held) = nullptr;
  std::optional<ReadMode> read;    // unset: NullTest when nullable, else Plain
  std::optional<ParamMode> param;  // unset: WhileFlagFalse when nullable, else Always
  FormatDateRule format_date = FormatDateRule::None;
  std::optional<automation::Variant> setup_value;  // unset: the kind's default
  std::string field;                               // the row's field name; "" for the property name
  std::string parameter;                           // the save parameter; "" for "@" + property
  std::string null_flag;                           // the NullFlag's name; "" for property + "_Null"
  std::string format_name;  // the FormatDate getter's name; "" for the naming rule

  // Modifiers, for the class tables.
  Column Nullable() const {
    return With([](Column& c) { c.nullable = true; });
  }
  Column ReadPlain() const {
    return With([](Column& c) { c.read = ReadMode::Plain; });
  }
  Column NotRead() const {
    return With([](Column& c) { c.read = ReadMode::NotRead; });
  }
  Column NotSent() const {
    return With([](Column& c) { c.param = ParamMode::NotSent; });
  }
  Column SentAlways() const {
    return With([](Column& c) { c.param = ParamMode::Always; });
  }
  Column NullWhenZero() const {
    return With([](Column& c) { c.param = ParamMode::NullWhenZero; });
  }
  Column SentWhileNotEmpty() const {
    return With([](Column& c) { c.param = ParamMode::WhileNotEmpty; });
  }
  Column SentAsNull() const {
    return With([](Column& c) { c.param = ParamMode::AsNull; });
  }
  Column ReadOnly() const {
    return With([](Column& c) { c.read_only = true; });
  }
  // A joined or caller-kept column that Setup does not reset, value and flag.
  Column KeptBySetup() const {
    return With([](Column& c) {
      c.setup_leaves_alone = true;
      c.setup_flag = SetupFlag::Kept;
    });
  }
  // Setup resets the value but leaves the flag as it is.
  Column FlagKeptBySetup() const {
    return With([](Column& c) { c.setup_flag = SetupFlag::Kept; });
  }
  // The flag that Setup (and so a new object) gives the column.
  Column FlagAfterSetup(bool flag) const {
    return With([flag](Column& c) { c.setup_flag = flag ? SetupFlag::True : SetupFlag::False; });
  }
  Column FlagReadOnly() const {
    return With([](Column& c) { c.flag_read_only = true; });
  }
  // The get answers show(held) instead of the held value; what ReadRow,
  // AddParameters and the class's own members see stays the held value.
  Column ShownAs(automation::Variant (*show)(const automation::Variant& held)) const {
    return With([show](Column& c) { c.shown = show; });
  }
  Column PutKeepsFlag() const {
    return With([](Column& c) { c.put_keeps_flag = true; });
  }
  // The NullFlag spelt otherwise than <property>_Null.
  Column NullFlagName(std::string name) const {
    return With([&name](Column& c) { c.null_flag = std::move(name); });
  }
  Column WithFormatDate(FormatDateRule rule = FormatDateRule::Midnight) const {
    return With([rule](Column& c) { c.format_date = rule; });
  }
  // A FormatDate getter named otherwise than the rule of format_date_name.
  Column FormatDateName(std::string name) const {
    return With([&name](Column& c) {
      c.format_name = std::move(name);
      if (c.format_date == FormatDateRule::None) c.format_date = FormatDateRule::Midnight;
    });
  }
  Column SetupValue(automation::Variant v) const {
    return With([&v](Column& c) { c.setup_value = std::move(v); });
  }
  Column Field(std::string name) const {
    return With([&name](Column& c) { c.field = std::move(name); });
  }
  Column Parameter(std::string name) const {
    return With([&name](Column& c) { c.parameter = std::move(name); });
  }

  ReadMode read_mode() const {
    return read.value_or(nullable ? ReadMode::NullTest : ReadMode::Plain);
  }
  ParamMode param_mode() const {
    return param.value_or(nullable ? ParamMode::WhileFlagFalse : ParamMode::Always);
  }
  const std::string& field_name() const { return field.empty() ? property : field; }
  std::string parameter_name() const { return parameter.empty() ? "@" + property : parameter; }
  std::string null_flag_name() const { return null_flag.empty() ? property + "_Null" : null_flag; }
  // FormatDate<Column>: "FormatDateCreated" for "DateCreated", "FormatDateDue" for "Due",
  // unless the table names it.
  std::string format_date_name() const {
    if (!format_name.empty()) return format_name;
    return property.rfind("Date", 0) == 0 ? "Format" + property : "FormatDate" + property;
  }

 private:
  template <class F>
  Column With(F&& change) const {
    Column c = *this;
    change(c);
    return c;
  }
};

// The column kinds, as the class tables name them.
namespace col {
inline Column Make(std::string name, ColumnType type) {
  Column c;
  c.property = std::move(name);
  c.type = type;
  return c;
}
// The key pk<Entity>ID: a 32-bit integer, get only.
inline Column Key(std::string name) {
  Column c = Make(std::move(name), ColumnType::Long);
  c.key = true;
  return c;
}
inline Column Long(std::string name) {
  return Make(std::move(name), ColumnType::Long);
}
inline Column Integer(std::string name) {
  return Make(std::move(name), ColumnType::Integer);
}
inline Column String(std::string name) {
  return Make(std::move(name), ColumnType::Text);
}
inline Column TextDate(std::string name) {
  return Make(std::move(name), ColumnType::TextDate);
}
inline Column DateValue(std::string name) {
  return Make(std::move(name), ColumnType::Date);
}
inline Column Boolean(std::string name) {
  return Make(std::move(name), ColumnType::Boolean);
}
inline Column Money(std::string name) {
  return Make(std::move(name), ColumnType::Currency);
}

// Address1 to Country, then BillingAddress1 to BillingCountry: the twelve
// nullable address texts that clients, vendors, tenants and plots list alike.
inline std::vector<std::string> AddressNames() {
  std::vector<std::string> names;
  for (const char* prefix : {"", "Billing"}) {
    for (const char* part : {"Address1", "Address2", "City", "State", "PostalCode", "Country"}) {
      names.push_back(std::string(prefix) + part);
    }
  }
  return names;
}
inline std::vector<Column> AddressColumns() {
  std::vector<Column> columns;
  for (auto& name : AddressNames()) columns.push_back(String(std::move(name)).Nullable());
  return columns;
}

// Joins column groups into one table, in the order given.
inline std::vector<Column> Join(std::initializer_list<std::vector<Column>> groups) {
  std::vector<Column> all;
  for (const auto& g : groups) all.insert(all.end(), g.begin(), g.end());
  return all;
}
// Joins runs of property names into one order (read_order, parameter_order).
inline std::vector<std::string> Names(std::initializer_list<std::vector<std::string>> runs) {
  std::vector<std::string> all;
  for (const auto& r : runs) all.insert(all.end(), r.begin(), r.end());
  return all;
}
}  // namespace col

}  // namespace zv::core
