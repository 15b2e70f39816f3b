/*
 * Implements the ADO objects Command, Recordset and Stream over the program's own SQL server
 * layer. A command gathers text and parameters and hands them to the provider; the rows that come
 * back go into a recordset, which keeps them in a store or follows a live cursor, while XML goes
 * into a stream. Fields read lazily from their recordset and cache the value under its row serial,
 * so whatever moves, opens or closes a recordset has to change that serial. A third kind of
 * recordset stands on a ready Rowset and has no rows_ object, a difference that many methods test
 * first. The tables at the end offer the same methods to late-bound callers.
 */
#include "platform/ado/ado.h"

#include <algorithm>
#include <cctype>
#include <new>

#include "platform/ado/provider.h"
#include "platform/automation/conversions.h"
#include "platform/sqlserver/server.h"

namespace zv::ado {

namespace {

// Gives the error numbers used here their message texts. A number without a case of its own gets
// the text for bad arguments. As the function does not return, callers may end with it where a
// value would be due.
[[noreturn]] void Raise(std::int32_t number, const char* source) {
  const char* text = "";
  switch (number) {
    case errors::kItemNotFound:
      text =
          "Item cannot be found in the collection corresponding to the requested name or ordinal.";
      break;
    case errors::kObjectClosed:
      text = "Operation is not allowed when the object is closed.";
      break;
    case errors::kObjectOpen:
      text = "Operation is not allowed when the object is open.";
      break;
    case errors::kBofOrEof:
      text =
          "Either BOF or EOF is True, or the current record has been deleted. Requested operation "
          "requires a current record.";
      break;
    default:
      text =
          "Arguments are of the wrong type, are out of acceptable range, or are in conflict with "
          "one another.";
  }
  throw automation::Error(number, source, text);
}

// Null does not count as unset: a parameter created with Null is assigned and is sent as a null.
bool IsUnset(const Variant& v) {
  return v.IsEmpty() || v.IsMissing();
}

// Late-bound argument i, or Missing when the caller left it out.
const Variant& Arg(std::span<Variant> args, std::size_t i) {
  static const Variant missing = Variant::Missing();
  return i < args.size() ? args[i] : missing;
}
std::int32_t LongArg(std::span<Variant> args, std::size_t i, std::int32_t fallback) {
  const Variant& v = Arg(args, i);
  return IsUnset(v) ? fallback : automation::ToLong(v);
}
Text TextArg(std::span<Variant> args, std::size_t i, const Text& fallback) {
  const Variant& v = Arg(args, i);
  return IsUnset(v) ? fallback : automation::ToText(v);
}

// The cast is unchecked. It holds because the invokers are listed in the member table of the very
// class they cast to.
template <class T>
T& Self(com::Object& o) {
  return static_cast<T&>(o);
}

com::Member Get(std::string name, com::Invoker f, std::int32_t dispid) {
  return {std::move(name), com::MemberKind::PropertyGet, dispid, std::move(f), false};
}
com::Member Put(std::string name, com::Invoker f, std::int32_t dispid) {
  return {std::move(name), com::MemberKind::PropertyPut, dispid, std::move(f), false};
}
com::Member Method(std::string name, com::Invoker f, std::int32_t dispid) {
  return {std::move(name), com::MemberKind::Method, dispid, std::move(f), false};
}

}  // namespace

// ---- Parameter, Parameters, Properties ----

Parameter::Parameter(Text name, DataTypeEnum type, ParameterDirectionEnum direction,
                     std::int32_t size, Variant value)
    : own_name_(std::move(name)),
      name_(&own_name_),
      type_(type),
      direction_(direction),
      size_(size),
      value_(std::move(value)),
      assigned_(!IsUnset(value_)) {}

// The name is not copied: name_ points into the declaration, which therefore has to live as long
// as the parameter. Discover takes care of that with its block. The parameter starts unassigned,
// so a procedure call leaves it out until a value is set.
Parameter::Parameter(const sqlserver::ParameterInfo& declared, std::int32_t position)
    : name_(&declared.name),
      type_(provider::AdType(declared.type)),
      direction_(adParamInput),
      size_(declared.size),
      assigned_(false),
      position_(position) {}

// A parameter that owns its name points at its own string. Copying that pointer would leave the
// copy looking into the other object, so it is turned to the copy's string; a name that belongs to
// a declaration is shared as it is.
Parameter::Parameter(const Parameter& other)
    : own_name_(other.own_name_),
      name_(other.name_ == &other.own_name_ ? &own_name_ : other.name_),
      type_(other.type_),
      direction_(other.direction_),
      size_(other.size_),
      value_(other.value_),
      assigned_(other.assigned_),
      position_(other.position_) {}

// Unlike the constructor, this marks the parameter as assigned whatever the value is, Empty
// included, so a procedure call sends it.
void Parameter::Value(Variant v) {
  value_ = std::move(v);
  assigned_ = true;
}

void Parameters::Append(ParameterPtr p) {
  if (!p) Raise(errors::kBadArguments, "ADODB.Parameters");
  items_.push_back(std::move(p));
}

// The first item of that name in list order: a declared name through the
// declaration's index, any other by looking through the list.
Parameter* Parameters::Find(std::string_view name) const {
  // For a declared name, k is its place in the declaration and also in by_position_, where
  // Discover leaves no slot null. Names that were appended without being declared are found by the
  // loop below.
  if (declared_) {
    const std::int32_t k = declared_->IndexOf(name);
    if (k >= 0) return by_position_[static_cast<std::size_t>(k)];
  }
  for (const auto& p : items_)
    if (automation::EqualsNoCase(p->Name(), name)) return p.get();
  return nullptr;
}

// Lets callers set a procedure's parameters by name without creating them first. The reference
// stays good while the list grows, because the list holds pointers. A text command declares
// nothing, so a name not in its list is an error at once.
Parameter& Parameters::operator[](std::string_view name) {
  if (Parameter* p = Find(name)) return *p;
  if (owner_.CommandType() == adCmdStoredProc) {
    // The declaration the connection knows, then, when that lacks the name,
    // the one stored now: it may have gained the parameter since.
    if (!discovered_) {
      Discover(false);
      if (Parameter* p = Find(name)) return *p;
    }
    Discover(true);
    if (Parameter* p = Find(name)) return *p;
  }
  Raise(errors::kItemNotFound, "ADODB.Parameters");
}

// Counts from 0 and looks at the present list alone. Unlike access by name, it does not fetch the
// declaration, so Refresh has to come first when nothing was appended.
Parameter& Parameters::Item(std::int32_t index) {
  if (index < 0 || index >= Count()) Raise(errors::kItemNotFound, "ADODB.Parameters");
  return *items_[static_cast<std::size_t>(index)];
}

void Parameters::Refresh() {
  Discover(false);
}

void Parameters::Discover(bool as_stored_now) {
  // The owner's connection and command text say what to describe, so both must be set before a
  // parameter is asked for by name.
  std::shared_ptr<const sqlserver::Procedure> declared =
      provider::Describe(owner_.ActiveConnection(), owner_.CommandText(), as_stored_now);
  // Parameters already in the list keep their values and stand for the
  // declared ones of their names; the declaration adds the rest, all in one
  // block that the list's pointers share.
  const std::vector<sqlserver::ParameterInfo>& list = declared->parameters;
  // Say a procedure declares @A, @B and @C, and the caller has appended @B. Then by_position is
  // null, @B, null and missing is 2; the block takes @A and @C. The list ends as @B, @A, @C, while
  // by_position reads @A, @B, @C.
  std::vector<Parameter*> by_position(list.size(), nullptr);
  std::size_t missing = 0;
  for (std::size_t k = 0; k < list.size(); ++k) {
    for (const auto& p : items_) {
      if (automation::EqualsNoCase(p->Name(), list[k].name)) {
        by_position[k] = p.get();
        break;
      }
    }
    if (!by_position[k]) ++missing;
  }
  if (missing > 0) {
    // The block holds the declaration too: a parameter's name is the
    // declaration's, and a caller may keep a parameter beyond this list.
    struct Block {
      std::shared_ptr<const sqlserver::Procedure> declared;
      std::vector<Parameter> items;
    };
    auto block = std::make_shared<Block>();
    block->declared = declared;
    block->items.reserve(missing);
    // The vector is filled completely before a pointer into it is taken below. Adding to it later
    // could move the parameters and leave the list's pointers dangling.
    for (std::size_t k = 0; k < list.size(); ++k)
      if (!by_position[k]) block->items.push_back(Parameter(list[k], static_cast<std::int32_t>(k)));
    items_.reserve(items_.size() + missing);
    std::size_t next = 0;
    for (std::size_t k = 0; k < list.size(); ++k) {
      if (by_position[k]) continue;
      Parameter* p = &block->items[next++];
      // This shared pointer points at one parameter but owns the whole block, so keeping a single
      // parameter keeps its neighbours and the declaration with its name.
      items_.push_back(ParameterPtr(block, p));
      by_position[k] = p;
    }
  }
  // The lookup is switched over last, so a description that throws leaves the list and the old
  // lookup as they were. After a second discovery, a parameter that is no longer declared stays in
  // the list and is found by its name there.
  declared_ = std::move(declared);
  by_position_ = std::move(by_position);
  discovered_ = true;
}

// Resetting discovered_ matters for a command that is used again: the next unknown name then asks
// for the declaration of the procedure set by that time. The positions go too, as they point at
// parameters that the list has just let go.
void Parameters::Clear() {
  items_.clear();
  discovered_ = false;
  declared_.reset();
  by_position_.clear();
}

// "Output Stream" is the one property there is, made when the properties are first used. Another
// name raises the error for an item not found.
Properties::Property& Properties::operator[](std::string_view name) {
  if (items_.empty()) items_.emplace_back("Output Stream");
  for (auto& p : items_)
    if (automation::EqualsNoCase(p.Name(), name)) return p;
  Raise(errors::kItemNotFound, "ADODB.Properties");
}

// Null means that nobody has touched the properties, which Run treats like a property that holds
// no stream.
const Variant* Properties::OutputStream() const noexcept {
  return items_.empty() ? nullptr : &items_.front().Value();
}

// ---- Command ----

Command::Command() = default;
Command::~Command() = default;

// The connection string goes as well, so Run refuses the command until a new one is set. Clearing
// the properties lets go of an output stream from the previous use.
void Command::Clear() {
  connection_.clear();
  type_ = adCmdUnspecified;
  text_.clear();
  timeout_ = 30;
  parameters_.Clear();
  properties_.Clear();
}

void Command::ActiveConnection(std::string_view connection_string) {
  connection_.assign(connection_string);
}

// The parameter is created but not added to the command. The caller passes it to Append, and for a
// text command the order of those calls decides which marker it fills.
ParameterPtr Command::CreateParameter(Text name, DataTypeEnum type,
                                      ParameterDirectionEnum direction, std::int32_t size,
                                      Variant value) {
  return std::make_shared<Parameter>(std::move(name), type, direction, size, std::move(value));
}

// Answers whether there are rows to open, which go to *rows. A command of unspecified type is run
// as a text.
bool Command::Run(std::int32_t options, bool live, sqlserver::Rows* rows) {
  if (connection_.empty())
    throw automation::Error(errors::kBadArguments, "ADODB.Command",
                            "The command has no active connection.");
  if (type_ == adCmdTable || type_ == adCmdUnknown)
    throw automation::Error(errors::kBadArguments, "ADODB.Command",
                            "Only text and stored-procedure commands are supported.");
  provider::Request request;
  request.type = type_ == adCmdStoredProc ? adCmdStoredProc : adCmdText;
  // The request borrows the text, and for a procedure the values too, by pointer. The command must
  // not change until the provider has returned.
  request.text = &text_;
  const auto& items = parameters_.items();
  request.parameter_names.reserve(items.size());
  if (request.type == adCmdStoredProc) {
    request.named.reserve(items.size());
  } else {
    request.positional.reserve(items.size());
  }
  // A procedure gets its values by name, so unassigned and output-only parameters can be left out.
  // A text command gets every value by its place in the list, unassigned ones included, since
  // leaving one out would shift the later values to the wrong markers. The names are collected in
  // both cases.
  for (const auto& p : items) {
    request.parameter_names.push_back(p->Name());
    if (request.type == adCmdStoredProc) {
      if (p->IsAssigned() &&
          (p->Direction() == adParamInput || p->Direction() == adParamInputOutput))
        request.named.push_back({p->Name(), &p->Value(), p->position_});
    } else {
      request.positional.push_back(p->Value());
    }
  }
  // adOptionUnspecified is -1 in ADO, with all bits set, so it would pass the bit test by itself.
  // That is why it is ruled out first, here and in Execute.
  const bool stream = options != adOptionUnspecified && (options & adExecuteStream) != 0;
  if (stream) {
    std::shared_ptr<Stream> out;
    const Variant* target = properties_.OutputStream();
    if (target && target->IsObject())
      out = std::dynamic_pointer_cast<Stream>(target->as<automation::ObjectPtr>());
    if (!out)
      throw automation::Error(errors::kBadArguments, "ADODB.Command",
                              "adExecuteStream needs a Stream in the \"Output Stream\" property.");
    if (out->State() != adStateOpen) Raise(errors::kObjectClosed, "ADODB.Stream");
    // The server appends the text to the stream itself, and takes it off
    // again when the command fails.
    request.xml = &out->data_;
    // The text is added behind what the stream already holds, and the stream's position stays
    // where it was. A ReadText that follows starts from that position. The answer is false because
    // no rows are left to open.
    provider::Run(connection_, request, rows);
    return false;
  }
  request.live = live;
  return provider::Run(connection_, request, rows);
}

// The rows are fetched completely, not through a live cursor, so the recordset knows its count and
// can go back to its first row. A command without a result gives a closed recordset, on which Eof
// raises an error; a stream command gives null.
RecordsetPtr Command::Execute(std::int32_t options) {
  sqlserver::Rows rows;
  bool has_rows = Run(options, false, &rows);
  if (options != adOptionUnspecified && (options & adExecuteStream) != 0) return nullptr;
  auto rs = std::make_shared<Recordset>();
  rs->CursorLocation(adUseClient);
  if (has_rows) rs->OpenRows(std::move(rows));
  return rs;
}

// The rows of a recordset opened on a command: read at once into a store,
// the current one decoded into stored values, or read from a live cursor.
struct Recordset::Rows {
  std::shared_ptr<const sqlserver::ResultLayout> layout;
  sqlserver::RowStore store;
  // Set while the rows are read live. Null means that they are in the store, and the methods below
  // choose their way by this pointer.
  std::unique_ptr<sqlserver::Cursor> cursor;
  // The cursor that ReadAll read to its end: it holds what it handed out of
  // the current row until the recordset moves.
  std::unique_ptr<sqlserver::Cursor> read;
  // Row `pos_` of the store, decoded. It keeps its size (and stale views,
  // never read without a current row): a row of the same width is read into
  // it as it is.
  std::vector<sqlserver::StoredValue> current;

  // Decodes row r when there is one.
  void MoveTo(std::size_t r) {
    // Past the last row, current keeps the old values. Readers must therefore ask AtRow before
    // they use it.
    if (r < store.size()) store.Read(r, &current);
  }
  sqlserver::StoredValue Value(std::int32_t c) const {
    return cursor ? cursor->Value(c) : current[static_cast<std::size_t>(c)];
  }
  // The same for a reader that copies it at once: a live row's text is not
  // copied for it first.
  sqlserver::StoredValue Peek(std::int32_t c) const {
    return cursor ? cursor->Peek(c) : current[static_cast<std::size_t>(c)];
  }
};

// ---- Field, Fields ----

Field::Field(const Field& other)
    : own_name_(other.own_name_),
      name_(other.name_ == &other.own_name_ ? &own_name_ : other.name_),
      type_(other.type_),
      value_(other.value_),
      owner_(other.owner_),
      column_(other.column_),
      slot_(other.slot_),
      slot_row_(other.slot_row_) {}

// Only the address of the other field's string is compared, which stays valid after its text has
// been moved out. As in the copy, a field that owns its name must point at its own string.
Field::Field(Field&& other) noexcept
    : own_name_(std::move(other.own_name_)),
      name_(other.name_ == &other.own_name_ ? &own_name_ : other.name_),
      type_(other.type_),
      value_(other.value_),
      owner_(other.owner_),
      column_(other.column_),
      slot_(std::move(other.slot_)),
      slot_row_(other.slot_row_) {}

// There are two sources. A field without an owner belongs to a Rowset and points straight at a
// value there, or at nothing when there is no current row. Any other field fetches from its
// recordset when asked. The reference answered then is to slot_, which the field overwrites when
// it is read in another row.
const Variant& Field::Value() const {
  if (owner_ == nullptr) {
    if (value_ == nullptr) Raise(errors::kBofOrEof, "ADODB.Field");
    return *value_;
  }
  // Read in this row already: every move and every close changes the serial.
  if (slot_row_ == owner_->row_serial_) return slot_;
  if (!owner_->AtRow()) Raise(errors::kBofOrEof, "ADODB.Field");
  const Recordset::Rows& rows = *owner_->rows_;
  sqlserver::AssignVariant(rows.Peek(column_),
                           rows.layout->types[static_cast<std::size_t>(column_)], &slot_);
  // The serial is noted after the conversion, so a conversion that throws is not mistaken later
  // for a cached value.
  slot_row_ = owner_->row_serial_;
  return slot_;
}

std::int32_t Fields::IndexOf(std::string_view name) const {
  return layout_ ? layout_->index.Find(name) : -1;
}

std::uint64_t Fields::LayoutId() const noexcept {
  return layout_ ? layout_->id : 0;
}

std::int32_t Fields::Count() const noexcept {
  return layout_ ? static_cast<std::int32_t>(layout_->columns.size()) : 0;
}

// The fields of a command's result are built when one is first asked for, so a reader that takes
// whole rows by StoredRow or PeekRow does not pay for them. The index is not checked here; both
// callers do that.
Field& Fields::At(std::size_t i) {
  if (items_.empty() && owner_ != nullptr) {
    const sqlserver::ResultLayout& layout = *layout_;
    items_.reserve(layout.columns.size());
    for (std::size_t c = 0; c < layout.columns.size(); ++c)
      items_.emplace_back(Field::Key(), &layout.columns[c].name, types_[c], owner_,
                          static_cast<std::int32_t>(c));
  }
  return items_[i];
}

Field& Fields::operator[](std::string_view name) {
  std::int32_t i = IndexOf(name);
  if (i < 0) Raise(errors::kItemNotFound, "ADODB.Fields");
  return At(static_cast<std::size_t>(i));
}

Field& Fields::Item(std::int32_t index) {
  if (index < 0 || index >= Count()) Raise(errors::kItemNotFound, "ADODB.Fields");
  return At(static_cast<std::size_t>(index));
}

// ---- Recordset ----

Recordset::Recordset() = default;
Recordset::~Recordset() = default;

void Recordset::Require() const {
  if (state_ != adStateOpen) Raise(errors::kObjectClosed, "ADODB.Recordset");
}

// The new serial makes cached values stale, and for a command's rows that is enough. The fields of
// a Rowset are pointed at the new row instead. Its values lie row by row: with 3 columns, column 1
// of row 2 is at 2 * 3 + 1 = 7.
void Recordset::Bind() noexcept {
  ++row_serial_;
  if (rows_) return;
  const std::size_t n = data_.columns.size();
  const bool at_row = pos_ < data_.RowCount();
  for (std::size_t c = 0; c < n; ++c)
    fields_.items_[c].value_ = at_row ? &data_.values[pos_ * n + c] : nullptr;
}

bool Recordset::AtRow() const noexcept {
  if (state_ != adStateOpen) return false;
  if (!rows_) return pos_ < data_.RowCount();
  if (rows_->cursor) return rows_->cursor->AtRow();
  return pos_ < rows_->store.size();
}

bool Recordset::StoredRow(std::span<const int> columns, sqlserver::StoredValue* values,
                          DataTypeEnum* types) const {
  return RowValues(columns, values, types, true);
}

bool Recordset::PeekRow(std::span<const int> columns, sqlserver::StoredValue* values,
                        DataTypeEnum* types) const {
  return RowValues(columns, values, types, false);
}

// Reads several columns of the current row at once. False is no error: it tells the caller that
// the recordset is closed, has no current row or stands on a Rowset, and that nothing was written.
// The pinned flag matters for a live cursor alone.
bool Recordset::RowValues(std::span<const int> columns, sqlserver::StoredValue* values,
                          DataTypeEnum* types, bool pinned) const {
  if (state_ != adStateOpen || !rows_ || !AtRow()) return false;
  if (rows_->cursor) {
    rows_->cursor->Values(columns, values, pinned);
  } else {
    // A negative column number stands for a column that the result lacks. Its place in values is
    // not written in this branch, and its type becomes adEmpty, which the caller has to check
    // before using the value.
    for (std::size_t k = 0; k < columns.size(); ++k)
      if (const int c = columns[k]; c >= 0)
        new (values + k) sqlserver::StoredValue(rows_->current[static_cast<std::size_t>(c)]);
  }
  const std::vector<DataTypeEnum>& column_types = fields_.types_;
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const int c = columns[k];
    types[k] = c < 0 ? adEmpty : column_types[static_cast<std::size_t>(c)];
  }
  return true;
}

// Gives a text without copying it into a Variant. False, with *text unchanged, means that the
// value is not stored as text or comes from a Rowset, and the caller should use Value. Do not
// count on the view after the recordset has moved or closed.
bool Field::StoredText(std::string_view* text) const {
  if (owner_ == nullptr) {
    if (value_ == nullptr) Raise(errors::kBofOrEof, "ADODB.Field");
    return false;
  }
  if (!owner_->AtRow()) Raise(errors::kBofOrEof, "ADODB.Field");
  const sqlserver::StoredValue v = owner_->rows_->Value(column_);
  if (v.kind != sqlserver::StoredValue::kText) return false;
  *text = v.text;
  return true;
}

bool Field::Stored(sqlserver::StoredValue* value) const {
  if (owner_ == nullptr) {
    if (value_ == nullptr) Raise(errors::kBofOrEof, "ADODB.Field");
    return false;
  }
  if (!owner_->AtRow()) Raise(errors::kBofOrEof, "ADODB.Field");
  *value = owner_->rows_->Value(column_);
  return true;
}

// Moves to the next row of a command's rows (the caller checked for one).
void Recordset::Advance() {
  // A cursor kept by ReadAll owned texts of the row being left, so it can go now.
  rows_->read.reset();
  if (rows_->cursor) {
    // Position and serial change before the cursor moves. If Next throws, values cached from the
    // old row are already stale, and MoveFirst knows that the first row is behind.
    ++pos_;
    ++row_serial_;
    try {
      rows_->cursor->Next();  // the cursor is at its end after an error
    } catch (...) {
      // After a failed read the recordset looks as it does at the end of its rows. This flag is
      // what tells the two apart.
      read_failed_ = true;
      throw;
    }
    return;
  }
  rows_->MoveTo(++pos_);
  ++row_serial_;
}

// The connection argument is used just when it is a text and the command has none; a command with
// its own connection keeps it. If the command yields no rows, the recordset stays closed and no
// error is raised.
void Recordset::Open(const CommandPtr& source, const Variant& active_connection,
                     CursorTypeEnum cursor, LockTypeEnum lock, std::int32_t options) {
  if (state_ == adStateOpen) Raise(errors::kObjectOpen, "ADODB.Recordset");
  if (!source) Raise(errors::kBadArguments, "ADODB.Recordset");
  if (active_connection.holds<Text>() && source->ActiveConnection().empty())
    source->ActiveConnection(active_connection.as<Text>());
  // A server-side, forward-only, read-only cursor is the one that may read as it moves.
  const bool live =
      location_ == adUseServer && cursor == adOpenForwardOnly && lock == adLockReadOnly;
  read_failed_ = false;
  sqlserver::Rows rows;
  if (source->Run(options, live, &rows)) OpenRows(std::move(rows));
}

// Asks for a live cursor whatever cursor location is set. A caller that later needs the count or a
// way back to the start can call ReadAll.
void Recordset::OpenToRead(const CommandPtr& source, std::int32_t options) {
  if (state_ == adStateOpen) Raise(errors::kObjectOpen, "ADODB.Recordset");
  if (!source) Raise(errors::kBadArguments, "ADODB.Recordset");
  read_failed_ = false;
  sqlserver::Rows rows;
  if (source->Run(options, true, &rows)) OpenRows(std::move(rows));
}

// Turns a live recordset into a stored one; for any other open recordset it does nothing. Rows
// that were passed before the call are not brought back: position 0, RecordCount and MoveFirst
// then refer to what the cursor still had to give.
void Recordset::ReadAll() {
  Require();
  if (!rows_ || !rows_->cursor) return;
  sqlserver::RowStore rest;
  try {
    rest = rows_->cursor->ReadRest();
  } catch (...) {
    read_failed_ = true;
    // Even on failure the serial changes, so that no field goes on answering from its cache.
    ++row_serial_;
    throw;
  }
  // Moving the pointer away leaves cursor null, which switches the other methods over to the
  // store.
  rows_->read = std::move(rows_->cursor);
  rows_->store = std::move(rest);
  rows_->MoveTo(pos_ = 0);
  ++row_serial_;
}

void Recordset::Open(const Text& source, const Text& active_connection, CursorTypeEnum cursor,
                     LockTypeEnum lock, std::int32_t options) {
  auto command = std::make_shared<Command>();
  command->ActiveConnection(active_connection);
  command->CommandText(source);
  // The option serves to tell a stored procedure from a text; any other value means text. It is
  // used up here, so the call below passes none on.
  command->CommandType(options == adCmdStoredProc ? adCmdStoredProc : adCmdText);
  Open(command, Variant::Missing(), cursor, lock, adOptionUnspecified);
}

// Takes over the result of a command. An existing rows_ object is used again with its buffers, and
// the serial changes at the end because fields kept from the last opening may still hold that
// opening's values.
void Recordset::OpenRows(sqlserver::Rows&& rows) {
  if (state_ == adStateOpen) Raise(errors::kObjectOpen, "ADODB.Recordset");
  data_ = {};
  if (!rows_) rows_ = std::make_unique<Rows>();
  rows_->layout = std::move(rows.layout);
  rows_->store = std::move(rows.rows);
  rows_->cursor = std::move(rows.cursor);
  rows_->read.reset();
  // Opened again on the same statement's rows, the recordset keeps its fields
  // (and the text buffers their values hold); otherwise they are made anew
  // when first asked for.
  if (fields_.layout_ != rows_->layout || fields_.owner_ != this) {
    fields_.layout_ = rows_->layout;
    fields_.owner_ = this;
    fields_.items_.clear();
    fields_.types_.clear();
    for (sqlserver::SqlType t : rows_->layout->types) fields_.types_.push_back(provider::AdType(t));
  }
  pos_ = 0;
  // A live cursor already stands on its first row. For a store, row 0 has to be decoded, and with
  // no rows this does nothing.
  if (!rows_->cursor) rows_->MoveTo(0);
  state_ = adStateOpen;
  read_failed_ = false;
  ++row_serial_;
}

void Recordset::Open(Rowset rows) {
  if (state_ == adStateOpen) Raise(errors::kObjectOpen, "ADODB.Recordset");
  read_failed_ = false;
  // Without rows_ the other methods work on data_. Leaving one from an earlier command would make
  // them read that instead.
  rows_.reset();
  data_ = std::move(rows);
  // The names are indexed as a command's result would be.
  auto layout = std::make_shared<sqlserver::ResultLayout>();
  std::vector<Text> names;
  for (const auto& c : data_.columns) {
    layout->columns.push_back({c.name, sqlserver::SqlType::Unknown});
    names.push_back(c.name);
  }
  layout->index = automation::NameIndex(std::move(names));
  fields_.layout_ = std::move(layout);
  // No owner marks these as fields of a Rowset. Fields::At does not build such fields, so they are
  // all made here, and Bind then points them at the first row.
  fields_.owner_ = nullptr;
  fields_.items_.clear();
  fields_.items_.reserve(data_.columns.size());
  for (const auto& c : data_.columns) fields_.items_.emplace_back(c.name, c.type, nullptr);
  pos_ = 0;
  state_ = adStateOpen;
  Bind();
}

// Closing a closed recordset raises an error. The rows_ object and the layout stay, so opening the
// same statement again can keep its fields.
void Recordset::Close() {
  Require();
  state_ = adStateClosed;
  data_ = {};
  if (rows_) {
    if (rows_->cursor) rows_->cursor->Close();
    rows_->cursor.reset();
    rows_->read.reset();
    rows_->store = sqlserver::RowStore();
  }
  pos_ = 0;
  // The values that a Rowset's fields pointed at went with data_ above. A null pointer makes a
  // later read raise the error for no current row.
  for (auto& f : fields_.items_) f.value_ = nullptr;
  ++row_serial_;
}

bool Recordset::Eof() const {
  Require();
  return !AtRow();
}

// True for an empty result and not changed by moving, as there is no step backwards. With 3 rows,
// three calls of MoveNext make Eof true while Bof stays false.
bool Recordset::Bof() const {
  Require();
  if (!rows_) return data_.RowCount() == 0;
  // A live cursor is made only for a result that has a first row.
  if (rows_->cursor) return false;
  return rows_->store.size() == 0;
}

// Stepping on from the last row is allowed and makes Eof true. Another step from there raises an
// error.
void Recordset::MoveNext() {
  if (Eof()) Raise(errors::kBofOrEof, "ADODB.Recordset");
  if (rows_) {
    Advance();
    return;
  }
  ++pos_;
  Bind();
}

void Recordset::MoveFirst() {
  Require();
  if (rows_ && rows_->cursor) {
    // Forward only: the first row is behind once the cursor has left it.
    if (pos_ != 0)
      throw automation::Error(errors::kNotSupported, "ADODB.Recordset",
                              "A forward-only recordset cannot move back to its first row.");
    return;
  }
  // On an empty recordset this is harmless: position 0 is then past the end, and Eof stays true.
  pos_ = 0;
  if (rows_) {
    rows_->read.reset();
    rows_->MoveTo(0);
  }
  Bind();
}

std::int32_t Recordset::RecordCount() const {
  Require();
  if (!rows_) return static_cast<std::int32_t>(data_.RowCount());
  // A cursor that reads as it moves does not know its count, and says so as ADO does.
  if (rows_->cursor) return -1;
  return static_cast<std::int32_t>(rows_->store.size());
}

Fields& Recordset::Fields() {
  Require();
  return fields_;
}

// Writes from the current row on and leaves the recordset behind the last row written. A negative
// count means all rows, and the row delimiter also follows the last one. Rows (1, a) and (2, null)
// with the delimiters "," and ";" and an empty null text give "1,a;2,;".
Text Recordset::GetString(StringFormatEnum, std::int32_t rows, const Text& column_delimiter,
                          const Text& row_delimiter, const Text& null_expr) {
  if (Eof()) Raise(errors::kBofOrEof, "ADODB.Recordset");
  Text out;
  if (!rows_) {
    const std::size_t n = data_.columns.size();
    const std::size_t total = data_.RowCount();
    // With 6 rows, position 4 and a count of 3, the end is min(6, 7) = 6, so two rows are written.
    std::size_t end = rows < 0 ? total : std::min(total, pos_ + static_cast<std::size_t>(rows));
    for (; pos_ < end; ++pos_) {
      for (std::size_t c = 0; c < n; ++c) {
        if (c) out += column_delimiter;
        const Variant& v = data_.values[pos_ * n + c];
        out += v.IsNull() ? null_expr : automation::ToText(v);
      }
      out += row_delimiter;
    }
    // The loop moved pos_ directly, so the fields are brought into line once, after it.
    Bind();
    return out;
  }
  const std::vector<sqlserver::SqlType>& types = rows_->layout->types;
  Variant scratch;
  for (std::int32_t taken = 0; AtRow() && (rows < 0 || taken < rows); ++taken) {
    for (std::size_t c = 0; c < types.size(); ++c) {
      if (c) out += column_delimiter;
      // Peek will do because the value is added to the text before Advance leaves the row.
      const sqlserver::StoredValue v = rows_->Peek(static_cast<std::int32_t>(c));
      if (v.kind == sqlserver::StoredValue::kNull) {
        out += null_expr;
      } else if (v.kind == sqlserver::StoredValue::kText &&
                 types[c] != sqlserver::SqlType::DateTime) {
        out += v.text;  // a text value is its own text
      } else {
        // Other values take the same conversion as Field::Value, so they read alike in both
        // places. A date stored as text also comes this way, as its stored form is not copied as
        // it is.
        sqlserver::AssignVariant(v, types[c], &scratch);
        out += automation::ToText(scratch);
      }
    }
    out += row_delimiter;
    Advance();
  }
  return out;
}

// ---- Stream ----

Stream::Stream() = default;
Stream::~Stream() = default;

void Stream::Require() const {
  if (state_ != adStateOpen) Raise(errors::kObjectClosed, "ADODB.Stream");
}

// Opens an empty stream in memory. The mode, the options and the two texts have no effect, and a
// source other than Empty or Missing is refused.
void Stream::Open(const Variant& source, ConnectModeEnum, StreamOpenOptionsEnum, const Text&,
                  const Text&) {
  if (state_ == adStateOpen) Raise(errors::kObjectOpen, "ADODB.Stream");
  if (!IsUnset(source))
    throw automation::Error(errors::kBadArguments, "ADODB.Stream",
                            "Only a stream in memory (no source) can be opened.");
  data_.clear();
  pos_ = 0;
  state_ = adStateOpen;
}

void Stream::Close() {
  Require();
  state_ = adStateClosed;
  data_.clear();
  pos_ = 0;
}

// The count is in characters and the position in bytes. On the 4 bytes of "aéb", a count of 2 from
// position 0 takes 1 byte for a and 2 for é, answers "aé" and leaves the position at 3. A negative
// count takes all that is left.
Text Stream::ReadText(std::int32_t count) {
  Require();
  std::size_t end = pos_;
  // Every character takes a byte at least: a count that reaches past the
  // bytes left takes them all, with no stepping over characters.
  if (count < 0 || static_cast<std::size_t>(count) >= data_.size() - pos_) {
    end = data_.size();
  } else {
    // Step over whole code points: a lead byte and its continuation bytes.
    for (std::int32_t n = 0; n < count && end < data_.size(); ++n) {
      ++end;
      while (end < data_.size() && (static_cast<unsigned char>(data_[end]) & 0xC0) == 0x80) ++end;
    }
  }
  Text out = data_.substr(pos_, end - pos_);
  pos_ = end;
  return out;
}

// Writes at the position and cuts off what stood behind it. With "abcdef" and position 2, writing
// "X" leaves "abX" and position 3.
void Stream::WriteText(const Text& text) {
  Require();
  data_.resize(pos_);
  data_ += text;
  pos_ = data_.size();
}

// Adds at the end whatever the position is, and does not move it, so the text added can be read
// next.
void Stream::Append(std::string_view text) {
  Require();
  data_.append(text);
}

bool Stream::EOS() const {
  Require();
  return pos_ >= data_.size();
}

// The size is in bytes, as is Position, so it exceeds the number of characters when the text is
// not plain ASCII.
std::int64_t Stream::Size() const {
  Require();
  return static_cast<std::int64_t>(data_.size());
}

std::int64_t Stream::Position() const {
  Require();
  return static_cast<std::int64_t>(pos_);
}

// A position between 0 and the size is accepted unless it falls inside a character, so that
// ReadText starts on a whole one. For the two bytes of "é", 0 and 2 are accepted and 1 is refused.
// The size itself has no byte to test.
void Stream::Position(std::int64_t p) {
  Require();
  if (p < 0 || p > static_cast<std::int64_t>(data_.size()) ||
      (p < static_cast<std::int64_t>(data_.size()) &&
       (static_cast<unsigned char>(data_[static_cast<std::size_t>(p)]) & 0xC0) == 0x80))
    Raise(errors::kBadArguments, "ADODB.Stream");
  pos_ = static_cast<std::size_t>(p);
}

// ---- member tables for late-bound callers ----

const com::ClassInfo& Command::GetClassInfo() const {
  // The table is built at the first call and shared by all commands. Its functions get the object
  // as an argument and keep nothing themselves. The two forms of a property, get and put, carry
  // the same number.
  static const com::ClassInfo info(
      "Command", "_Command",
      {
          Get(
              "ActiveConnection",
              [](com::Object& o, std::span<Variant>) -> Variant {
                return Self<Command>(o).ActiveConnection();
              },
              1),
          Put(
              "ActiveConnection",
              [](com::Object& o, std::span<Variant> a) -> Variant {
                Self<Command>(o).ActiveConnection(TextArg(a, 0, ""));
                return {};
              },
              1),
          Get(
              "CommandText",
              [](com::Object& o, std::span<Variant>) -> Variant {
                return Self<Command>(o).CommandText();
              },
              2),
          Put(
              "CommandText",
              [](com::Object& o, std::span<Variant> a) -> Variant {
                Self<Command>(o).CommandText(TextArg(a, 0, ""));
                return {};
              },
              2),
          Get(
              "CommandTimeout",
              [](com::Object& o, std::span<Variant>) -> Variant {
                return Self<Command>(o).CommandTimeout();
              },
              3),
          Put(
              "CommandTimeout",
              [](com::Object& o, std::span<Variant> a) -> Variant {
                Self<Command>(o).CommandTimeout(LongArg(a, 0, 30));
                return {};
              },
              3),
          Get(
              "CommandType",
              [](com::Object& o, std::span<Variant>) -> Variant {
                return static_cast<std::int32_t>(Self<Command>(o).CommandType());
              },
              4),
          Put(
              "CommandType",
              [](com::Object& o, std::span<Variant> a) -> Variant {
                // Leaving the value out sets adCmdUnspecified, which Run treats as a text command.
                Self<Command>(o).CommandType(
                    static_cast<CommandTypeEnum>(LongArg(a, 0, adCmdUnspecified)));
                return {};
              },
              4),
          // Execute(RecordsAffected, Parameters, Options)
          Method(
              "Execute",
              [](com::Object& o, std::span<Variant> a) -> Variant {
                // The options are the third argument. The first two, RecordsAffected and
                // Parameters, are accepted but neither read nor filled.
                RecordsetPtr rs = Self<Command>(o).Execute(LongArg(a, 2, adOptionUnspecified));
                // A stream command has no recordset. The caller gets an object that is null, not
                // an Empty value.
                if (!rs) return automation::ObjectPtr();
                return rs;
              },
              5),
      });
  return info;
}

const com::ClassInfo& Recordset::GetClassInfo() const {
  static const com::ClassInfo info(
      "Recordset", "_Recordset",
      {
          Get(
              "Collect",
              [](com::Object& o, std::span<Variant> a) -> Variant {
                // This is the default member, so a script can write rs("Login") and get the value
                // itself.
                return Self<Recordset>(o).Fields()[TextArg(a, 0, "")].Value();
              },
              com::DISPID_VALUE),
          Get(
              "EOF",
              [](com::Object& o, std::span<Variant>) -> Variant {
                return Self<Recordset>(o).Eof();
              },
              1),
          Get(
              "BOF",
              [](com::Object& o, std::span<Variant>) -> Variant {
                return Self<Recordset>(o).Bof();
              },
              2),
          Method(
              "MoveNext",
              [](com::Object& o, std::span<Variant>) -> Variant {
                Self<Recordset>(o).MoveNext();
                return {};
              },
              3),
          Method(
              "MoveFirst",
              [](com::Object& o, std::span<Variant>) -> Variant {
                Self<Recordset>(o).MoveFirst();
                return {};
              },
              4),
          Method(
              "Close",
              [](com::Object& o, std::span<Variant>) -> Variant {
                Self<Recordset>(o).Close();
                return {};
              },
              5),
          Get(
              "RecordCount",
              [](com::Object& o, std::span<Variant>) -> Variant {
                return Self<Recordset>(o).RecordCount();
              },
              6),
          Get(
              "State",
              [](com::Object& o, std::span<Variant>) -> Variant {
                return static_cast<std::int32_t>(Self<Recordset>(o).State());
              },
              7),
          Get(
              "CursorLocation",
              [](com::Object& o, std::span<Variant>) -> Variant {
                return static_cast<std::int32_t>(Self<Recordset>(o).CursorLocation());
              },
              8),
          Put(
              "CursorLocation",
              [](com::Object& o, std::span<Variant> a) -> Variant {
                // Without an argument this selects the server side, one of the three conditions
                // for a live cursor in Open.
                Self<Recordset>(o).CursorLocation(
                    static_cast<CursorLocationEnum>(LongArg(a, 0, adUseServer)));
                return {};
              },
              8),
          // GetString(StringFormat, NumRows, ColumnDelimiter, RowDelimiter, NullExpr)
          Method(
              "GetString",
              [](com::Object& o, std::span<Variant> a) -> Variant {
                // The first argument, the format, is not read. Omitted ones mean all rows, a tab
                // between columns, a carriage return after each row and "" for null.
                return Self<Recordset>(o).GetString(adClipString, LongArg(a, 1, -1),
                                                    TextArg(a, 2, "\t"), TextArg(a, 3, "\r"),
                                                    TextArg(a, 4, ""));
              },
              9),
          // Open(Source, ActiveConnection, CursorType, LockType, Options)
          Method(
              "Open",
              [](com::Object& o, std::span<Variant> a) -> Variant {
                auto& rs = Self<Recordset>(o);
                const Variant& source = Arg(a, 0);
                // An omitted cursor type is not the same as forward-only, so such a recordset is
                // read into a store, where the count and MoveFirst work. The lock type below has
                // to be given as well for a live cursor.
                auto cursor = static_cast<CursorTypeEnum>(LongArg(a, 2, adOpenUnspecified));
                auto lock = static_cast<LockTypeEnum>(LongArg(a, 3, adLockUnspecified));
                // An object has to be a Command. Anything else is taken as the SQL text or, with
                // the option for it, the name of a stored procedure, with the connection string as
                // second argument.
                if (source.IsObject()) {
                  auto command = std::dynamic_pointer_cast<Command>(com::ToObject(source));
                  if (!command) Raise(errors::kBadArguments, "ADODB.Recordset");
                  rs.Open(command, Arg(a, 1), cursor, lock, LongArg(a, 4, adOptionUnspecified));
                } else {
                  rs.Open(TextArg(a, 0, ""), TextArg(a, 1, ""), cursor, lock,
                          LongArg(a, 4, adCmdText));
                }
                return {};
              },
              10),
      });
  return info;
}

const com::ClassInfo& Stream::GetClassInfo() const {
  static const com::ClassInfo info(
      "Stream", "_Stream",
      {
          Method(
              "Open",
              [](com::Object& o, std::span<Variant> a) -> Variant {
                // Only the source is passed on. Further arguments from a script are ignored.
                Self<Stream>(o).Open(Arg(a, 0));
                return {};
              },
              1),
          Method(
              "Close",
              [](com::Object& o, std::span<Variant>) -> Variant {
                Self<Stream>(o).Close();
                return {};
              },
              2),
          Method(
              "ReadText",
              [](com::Object& o, std::span<Variant> a) -> Variant {
                // Without a count, everything from the position to the end is read.
                return Self<Stream>(o).ReadText(LongArg(a, 0, adReadAll));
              },
              3),
          Method(
              "WriteText",
              [](com::Object& o, std::span<Variant> a) -> Variant {
                Self<Stream>(o).WriteText(TextArg(a, 0, ""));
                return {};
              },
              4),
          Get(
              "EOS",
              [](com::Object& o, std::span<Variant>) -> Variant { return Self<Stream>(o).EOS(); },
              5),
          Get(
              "State",
              [](com::Object& o, std::span<Variant>) -> Variant {
                return static_cast<std::int32_t>(Self<Stream>(o).State());
              },
              6),
      });
  return info;
}

}  // namespace zv::ado
