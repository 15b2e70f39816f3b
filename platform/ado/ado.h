// Data access objects: Command, Parameters, Recordset, Fields, Stream and
// Properties, with ADO's names and constants, over a provider chosen by the
// connection string's "Provider=" pair.
//
// No Connection object exists: a command connects through the connection string
// in ActiveConnection. Parameters are bound by name, never by position; looking
// up a parameter by name asks the provider for the procedure's declared
// parameters (the declaration the thread's connection keeps, shared by every
// command, never copied; when the catalogue's procedure changes, the next run
// runs what is stored and discovery answers it from then on).
//
// A client-side recordset holds its rows in memory after Open, as the server
// stored them; a field makes the Variant of its value when it is read. A
// recordset opened with the location adUseServer, the cursor
// adOpenForwardOnly and the lock adLockReadOnly on a command of one read-only
// statement, outside an activity, reads its rows from the server as it moves
// (a firehose cursor): its RecordCount is -1, MoveFirst after the first row
// is kNotSupported, and an error met while reading is raised by MoveNext.
// Anything else that runs on the thread's connection first reads the rest of
// such a recordset into memory, so commands commit as they always do; the
// recordset reads on from memory then, and what its fields handed out of the
// current row (StoredText, Stored, StoredRow) stays valid until it moves. It
// is read on the thread that opened it, whose connection it reads from.
//
// Every failure throws automation::Error. Provider errors name what failed but
// never contain the connection string, a password or a parameter's value.
// Objects are not thread-safe; one thread uses one object at a time. What the
// layer keeps (connections per thread, the declarations they read) is safe to
// use from many threads and bounded whatever the number of connection strings:
// a thread keeps a few idle connections and closes the least recently used
// one when it would keep more.
//
// Inside a component-services activity a command's connection is enlisted in
// the activity's transaction; outside one every command commits on its own.
// The activities of a thread reach a catalogue through one connection, which
// belongs to the outermost of them whichever reaches the catalogue first, and
// which only the outermost commits: another connection string of the same
// catalogue shares it once its login is checked, and a nested activity works
// in a savepoint of its own, which its abort rolls back. When the environment
// variable ZV_ADO_TRACE names a file, each executed command appends one line
// to it: its type, its procedure name or its text with every literal replaced
// by a placeholder, and its parameters' names; never a value. Bytes outside
// printable ASCII are escaped and a line is at most 4096 bytes; a trace file
// that does not exist is created readable by its owner only.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/automation/variant.h"
#include "platform/com/object.h"

namespace zv::sqlserver {
struct ParameterInfo;
struct Procedure;
struct ResultLayout;
struct Rows;
struct StoredValue;
}  // namespace zv::sqlserver

namespace zv::ado {

using automation::Text;
using automation::Variant;

enum CommandTypeEnum : std::int32_t {
  adCmdUnspecified = -1,
  adCmdText = 1,
  adCmdTable = 2,
  adCmdStoredProc = 4,
  adCmdUnknown = 8,
};
enum ExecuteOptionEnum : std::int32_t {
  adOptionUnspecified = -1,
  adExecuteNoRecords = 128,
  adExecuteStream = 1024,
};
enum DataTypeEnum : std::int32_t {
  adEmpty = 0,
  adSmallInt = 2,
  adInteger = 3,
  adDouble = 5,
  adCurrency = 6,
  adDate = 7,
  adBoolean = 11,
  adVariant = 12,
  adChar = 129,
  adDBTimeStamp = 135,
  adVarChar = 200,
  adLongVarChar = 201,
  adVarWChar = 202,
};
enum ParameterDirectionEnum : std::int32_t {
  adParamUnknown = 0,
  adParamInput = 1,
  adParamOutput = 2,
  adParamInputOutput = 3,
  adParamReturnValue = 4,
};
enum CursorLocationEnum : std::int32_t { adUseServer = 2, adUseClient = 3 };
enum CursorTypeEnum : std::int32_t {
  adOpenUnspecified = -1,
  adOpenForwardOnly = 0,
  adOpenKeyset = 1,
  adOpenDynamic = 2,
  adOpenStatic = 3,
};
enum LockTypeEnum : std::int32_t {
  adLockUnspecified = -1,
  adLockReadOnly = 1,
  adLockPessimistic = 2,
  adLockOptimistic = 3,
  adLockBatchOptimistic = 4,
};
enum StringFormatEnum : std::int32_t { adClipString = 2 };
enum ConnectModeEnum : std::int32_t { adModeUnknown = 0 };
enum StreamOpenOptionsEnum : std::int32_t { adOpenStreamUnspecified = -1 };
enum StreamReadEnum : std::int32_t { adReadAll = -1 };
enum ObjectStateEnum : std::int32_t { adStateClosed = 0, adStateOpen = 1 };

// ADO's own error numbers.
namespace errors {
inline constexpr std::int32_t kItemNotFound = static_cast<std::int32_t>(0x800A0CC1u);      // 3265
inline constexpr std::int32_t kObjectClosed = static_cast<std::int32_t>(0x800A0E78u);      // 3704
inline constexpr std::int32_t kBofOrEof = static_cast<std::int32_t>(0x800A0BCDu);          // 3021
inline constexpr std::int32_t kObjectOpen = static_cast<std::int32_t>(0x800A0E79u);        // 3705
inline constexpr std::int32_t kProviderNotFound = static_cast<std::int32_t>(0x800A0E7Au);  // 3706
inline constexpr std::int32_t kBadArguments = static_cast<std::int32_t>(0x800A0BB9u);      // 3001
inline constexpr std::int32_t kNotSupported = static_cast<std::int32_t>(0x800A0CB3u);      // 3251
inline constexpr std::int32_t kProvider =
    static_cast<std::int32_t>(0x80040E14u);  // provider failure
inline constexpr std::int32_t kLoginFailed = static_cast<std::int32_t>(0x80040E4Du);
}  // namespace errors

class Stream;
class Recordset;
class Command;
using StreamPtr = std::shared_ptr<Stream>;
using RecordsetPtr = std::shared_ptr<Recordset>;
using CommandPtr = std::shared_ptr<Command>;

// A column and the rows of one result, row-major: row r, column c is
// values[r * columns.size() + c].
struct ColumnInfo {
  Text name;
  DataTypeEnum type = adVariant;
};
struct Rowset {
  std::vector<ColumnInfo> columns;
  std::vector<Variant> values;
  std::size_t RowCount() const noexcept {
    return columns.empty() ? 0 : values.size() / columns.size();
  }
};

// The name=value pairs of a connection string, names trimmed and lower-cased,
// values unquoted by the OLE DB rules (a value in ' or " quotes may hold ';',
// the quote itself doubled); a later pair of the same name wins. Throws
// kBadArguments for a malformed string, without quoting it.
std::vector<std::pair<Text, Text>> ParseConnectionString(std::string_view text);

// Closes this thread's idle connections, and what they read with them (for
// tools and tests that rebuild a catalogue in place).
void ResetCaches();

// A command as it is executed, for tests that check what a business object
// sends: its type, its whole text or procedure name (literals included, which
// the trace never holds) and the names of its parameters.
struct ExecutedCommand {
  CommandTypeEnum type = adCmdUnspecified;
  Text text;
  std::vector<Text> parameter_names;
};
using CommandObserver = std::function<void(const ExecutedCommand&)>;
// Installs a function that hears of every command this process executes, on
// any thread, before it runs; answers the one it replaces. An empty function
// removes it. The observer must not execute commands itself.
CommandObserver ObserveCommands(CommandObserver observer);

class Parameter {
 public:
  Parameter(Text name, DataTypeEnum type, ParameterDirectionEnum direction, std::int32_t size,
            Variant value);
  Parameter(const Parameter& other);
  Parameter& operator=(const Parameter&) = delete;

  const Text& Name() const noexcept { return *name_; }
  DataTypeEnum Type() const noexcept { return type_; }
  ParameterDirectionEnum Direction() const noexcept { return direction_; }
  std::int32_t Size() const noexcept { return size_; }
  const Variant& Value() const noexcept { return value_; }
  // Assigning marks the parameter as set: only set parameters reach the
  // provider; the procedure's declared default serves the others. A parameter
  // created with a value (not Empty) starts out set.
  void Value(Variant v);
  bool IsAssigned() const noexcept { return assigned_; }

 private:
  friend class Parameters;
  friend class Command;
  // A parameter as the procedure declares it: its name is the declaration's.
  Parameter(const sqlserver::ParameterInfo& declared, std::int32_t position);
  Text own_name_;
  const Text* name_;  // own_name_, or the shared declaration's
  DataTypeEnum type_;
  ParameterDirectionEnum direction_;
  std::int32_t size_;
  Variant value_;
  bool assigned_;
  std::int32_t position_ = -1;  // in the procedure's declaration; -1: made by the caller
};
using ParameterPtr = std::shared_ptr<Parameter>;

class Parameters {
 public:
  explicit Parameters(Command& owner) : owner_(owner) {}
  void Append(ParameterPtr p);
  // By name, case-insensitively. A name not in the list makes a stored-procedure
  // command ask the provider for the procedure's declared parameters (as the
  // connection keeps them: nothing is read) and add those it lacks.
  // An unknown name is kItemNotFound.
  Parameter& operator[](std::string_view name);
  Parameter& Item(std::string_view name) { return (*this)[name]; }
  Parameter& Item(std::int32_t index);  // 0-based
  std::int32_t Count() const noexcept { return static_cast<std::int32_t>(items_.size()); }
  // Asks the provider for the declared parameters again. A lookup by a name
  // the declaration lacks asks for the declaration as stored now, once.
  void Refresh();
  // Takes every parameter out; the next lookup by name discovers anew.
  void Clear();
  const std::vector<ParameterPtr>& items() const noexcept { return items_; }
  // The declaration that the last discovery found (null before one), and
  // the parameter that stands for its k-th: what a lookup by the k-th
  // declared name finds, for a caller that keeps the positions of its names.
  const std::shared_ptr<const sqlserver::Procedure>& declared() const noexcept { return declared_; }
  Parameter& Declared(std::size_t k) { return *by_position_[k]; }

 private:
  Parameter* Find(std::string_view name) const;
  // The declaration from the provider (see Refresh), merged into the list.
  void Discover(bool as_stored_now);
  Command& owner_;
  std::vector<ParameterPtr> items_;
  bool discovered_ = false;
  // The declaration discovery found, shared, and for each of its parameters
  // the item that stands for it.
  std::shared_ptr<const sqlserver::Procedure> declared_;
  std::vector<Parameter*> by_position_;
};

// Dynamic properties of a command. The one the providers read is
// "Output Stream": a Stream that receives the result of adExecuteStream.
class Properties {
 public:
  class Property {
   public:
    explicit Property(Text name) : name_(std::move(name)) {}
    const Text& Name() const noexcept { return name_; }
    const Variant& Value() const noexcept { return value_; }
    void Value(Variant v) { value_ = std::move(v); }

   private:
    Text name_;
    Variant value_;
  };
  // Unknown names are kItemNotFound; names match case-insensitively.
  Property& operator[](std::string_view name);
  Property& Item(std::string_view name) { return (*this)[name]; }
  // The "Output Stream" value when it was ever set, else null.
  const Variant* OutputStream() const noexcept;
  void Clear() { items_.clear(); }

 private:
  // Made on first use: most commands never look at a property.
  std::vector<Property> items_;
};

class Command : public com::Object {
 public:
  Command();
  ~Command() override;

  const Text& ActiveConnection() const noexcept { return connection_; }
  void ActiveConnection(std::string_view connection_string);
  CommandTypeEnum CommandType() const noexcept { return type_; }
  void CommandType(CommandTypeEnum t) noexcept { type_ = t; }
  const Text& CommandText() const noexcept { return text_; }
  void CommandText(std::string_view text) { text_.assign(text); }
  std::int32_t CommandTimeout() const noexcept { return timeout_; }
  void CommandTimeout(std::int32_t seconds) noexcept { timeout_ = seconds; }

  ado::Parameters& Parameters() noexcept { return parameters_; }
  ado::Properties& Properties() noexcept { return properties_; }

  ParameterPtr CreateParameter(Text name, DataTypeEnum type, ParameterDirectionEnum direction,
                               std::int32_t size, Variant value);

  // Makes this command what a new one is (no connection, text, parameters or
  // properties, the default type and timeout), keeping the memory it holds:
  // for an owner that runs one command after another and that alone holds it.
  void Clear();

  // Runs the command. Answers the rows of the first statement that returns a
  // result as an open client-side recordset (a closed one when there is none).
  // With adExecuteStream the result is written as FOR XML AUTO text at the end of
  // the "Output Stream" property's stream (which must be open) and the answer is
  // null. A failure leaves the database as it was before the command.
  RecordsetPtr Execute(std::int32_t options = adOptionUnspecified);

  const com::ClassInfo& GetClassInfo() const override;

 private:
  friend class Parameters;
  friend class Recordset;
  // Runs the command; true and *rows filled when it gave a result. live: the
  // rows may come as a live cursor (see the top of this file).
  bool Run(std::int32_t options, bool live, sqlserver::Rows* rows);
  Text connection_;
  CommandTypeEnum type_ = adCmdUnspecified;
  Text text_;
  std::int32_t timeout_ = 30;
  ado::Parameters parameters_{*this};
  ado::Properties properties_;
};

// A column of an open recordset. A Field stays valid until the recordset is
// closed or opened again; its Value follows the current row.
class Field {
  // Only a recordset makes the fields of a command's result (in place in its list).
  struct Key {
    explicit Key() = default;
  };

 public:
  Field(Key, const Text* name, DataTypeEnum type, const Recordset* owner, std::int32_t column)
      : name_(name), type_(type), owner_(owner), column_(column) {}
  Field(Text name, DataTypeEnum type, const Variant* value)
      : own_name_(std::move(name)), name_(&own_name_), type_(type), value_(value) {}
  Field(const Field& other);
  Field(Field&& other) noexcept;
  Field& operator=(const Field&) = delete;
  const Text& Name() const noexcept { return *name_; }
  DataTypeEnum Type() const noexcept { return type_; }
  // The value in the current row; reading with no current row is kBofOrEof.
  // Made on the first read in a row and kept for the rest of it.
  const Variant& Value() const;
  // The current value as the database holds it, when that is text: true with
  // *text viewing it (until the recordset moves or closes), without a Variant
  // being made. A date column's value is its stored ISO text "yyyy-mm-dd
  // hh:mm:ss", not parsed; a text column's is its text. False for a null, a
  // number, and for the fields of a recordset opened on a Rowset: Value()
  // answers those. With no current row it is kBofOrEof.
  bool StoredText(std::string_view* text) const;
  // The current value as the database holds it, whatever its storage (a
  // view into the row for text, as StoredText): true with *value set, for
  // the fields of a command's recordset; false for those of a recordset
  // opened on a Rowset. With no current row it is kBofOrEof.
  bool Stored(sqlserver::StoredValue* value) const;

 private:
  friend class Recordset;
  friend class Fields;
  Text own_name_;
  const Text* name_;  // own_name_, or the recordset's layout's
  DataTypeEnum type_;
  const Variant* value_ = nullptr;    // a Rowset's recordset: into its current row, null at BOF/EOF
  const Recordset* owner_ = nullptr;  // a command's recordset: the value is made on reading
  std::int32_t column_ = 0;
  mutable Variant slot_;
  mutable std::uint64_t slot_row_ = 0;  // the row slot_ was made for
};

class Fields {
 public:
  std::int32_t Count() const noexcept;
  // By name, case-insensitively; kItemNotFound when there is none. The names
  // are indexed once per result layout (shared by every recordset of the same
  // statement), so a lookup is one hash and allocates nothing.
  Field& operator[](std::string_view name);
  Field& Item(std::string_view name) { return (*this)[name]; }
  Field& Item(std::int32_t index);  // 0-based; kItemNotFound outside
  // The column index of a name, or -1.
  std::int32_t IndexOf(std::string_view name) const;
  // A number for these columns, names and order: the same for every recordset
  // of the same prepared statement as long as its result keeps its columns,
  // different for any other. A reader may keep the positions it looked up by
  // name under it.
  std::uint64_t LayoutId() const noexcept;

 private:
  friend class Recordset;
  // Field i, made with the rest of a command's fields on the first call: a
  // reader that takes a row's values by column never needs a Field.
  Field& At(std::size_t i);
  std::vector<Field> items_;  // a command's: empty until first asked for
  std::shared_ptr<const sqlserver::ResultLayout> layout_;
  const Recordset* owner_ = nullptr;  // the command's recordset the fields read from
  std::vector<DataTypeEnum> types_;   // a command's: each column's type, by the layout
};

class Recordset : public com::Object {
 public:
  Recordset();
  ~Recordset() override;

  CursorLocationEnum CursorLocation() const noexcept { return location_; }
  void CursorLocation(CursorLocationEnum l) noexcept { location_ = l; }
  ObjectStateEnum State() const noexcept { return state_; }

  // Opens on a command (executes it) or, with a text source, on a text command
  // run over active_connection. An open recordset must be closed first
  // (kObjectOpen). A command that gives no result leaves the recordset closed.
  void Open(const CommandPtr& source, const Variant& active_connection = Variant::Missing(),
            CursorTypeEnum cursor = adOpenUnspecified, LockTypeEnum lock = adLockUnspecified,
            std::int32_t options = adOptionUnspecified);
  void Open(const Text& source, const Text& active_connection,
            CursorTypeEnum cursor = adOpenUnspecified, LockTypeEnum lock = adLockUnspecified,
            std::int32_t options = adCmdText);
  // Opens on rows already read (what a provider's Execute hands back).
  void Open(Rowset rows);
  // Opens on a command as Open(source, Missing, adOpenForwardOnly,
  // adLockReadOnly, options) opens a recordset of the location it has, for an
  // opener that reads the rows once, in order, and hands the recordset to no
  // one: the rows may then come from a live cursor, read as the recordset
  // moves, and are never all held at once. The opener sees what it would
  // have seen, but for one thing: an error met reading a later row is raised
  // by the MoveNext that reaches it (ReadFailed then says so), not by the
  // open. Before anyone else sees the recordset, ReadAll makes it what the
  // open would have made.
  void OpenToRead(const CommandPtr& source, std::int32_t options = adOptionUnspecified);
  // Reads the rest of live rows into memory: opened by OpenToRead and still
  // at its first row, the recordset is then exactly what Open makes
  // (RecordCount, MoveFirst). An error met reading is raised here, leaving
  // the recordset at its end. Nothing happens to rows already in memory.
  void ReadAll();
  // Whether the reading of the rows stopped on an error that MoveNext or
  // ReadAll raised; false again at the next open.
  bool ReadFailed() const noexcept { return read_failed_; }
  // For a row reader, what Field::Stored gives for each field position in
  // `columns`, made in values[k] (storage for columns.size() values; an
  // entry below 0 is skipped and its type is adEmpty), and the field's type
  // in types[k], in one call for the row. False, with nothing written,
  // unless the recordset is opened on a command and at a row.
  bool StoredRow(std::span<const int> columns, sqlserver::StoredValue* values,
                 DataTypeEnum* types) const;
  // The same for a reader that copies the row before anything else happens:
  // a text may view the server's own memory of the row, valid only until the
  // recordset moves or anything else runs on the thread's connection (where
  // StoredRow's texts, a copy, last until the recordset moves). Nothing is
  // copied for it.
  bool PeekRow(std::span<const int> columns, sqlserver::StoredValue* values,
               DataTypeEnum* types) const;
  void Close();

  // Reading a closed recordset is kObjectClosed.
  bool Eof() const;
  bool Bof() const;
  void MoveNext();  // at EOF: kBofOrEof
  void MoveFirst();
  std::int32_t RecordCount() const;
  ado::Fields& Fields();

  // Rows from the current one as text: each value as text (null as null_expr),
  // columns joined by column_delimiter and each row ended by row_delimiter.
  // Moves to the end of what it read. At EOF it is kBofOrEof.
  Text GetString(StringFormatEnum format = adClipString, std::int32_t rows = -1,
                 const Text& column_delimiter = "\t", const Text& row_delimiter = "\r",
                 const Text& null_expr = "");

  const com::ClassInfo& GetClassInfo() const override;

 private:
  friend class Command;
  friend class Field;
  struct Rows;
  void Require() const;
  void Bind() noexcept;
  void OpenRows(sqlserver::Rows&& rows);
  // Whether a current row exists (false when closed).
  bool AtRow() const noexcept;
  void Advance();
  bool RowValues(std::span<const int> columns, sqlserver::StoredValue* values, DataTypeEnum* types,
                 bool pinned) const;
  CursorLocationEnum location_ = adUseServer;
  ObjectStateEnum state_ = adStateClosed;
  Rowset data_;                 // opened on a Rowset
  std::unique_ptr<Rows> rows_;  // opened on a command
  std::size_t pos_ = 0;
  std::uint64_t row_serial_ = 1;  // changes with every move, so fields read anew
  bool read_failed_ = false;
  ado::Fields fields_;
};

class Stream : public com::Object {
 public:
  Stream();
  ~Stream() override;

  void Open(const Variant& source = Variant::Missing(), ConnectModeEnum mode = adModeUnknown,
            StreamOpenOptionsEnum options = adOpenStreamUnspecified, const Text& user = "",
            const Text& password = "");
  void Close();
  ObjectStateEnum State() const noexcept { return state_; }
  // Up to count characters (code points) from the position on; adReadAll for
  // the rest. Never splits a UTF-8 sequence.
  Text ReadText(std::int32_t count = adReadAll);
  // Writes at the position and ends the stream after what it wrote.
  void WriteText(const Text& text);
  // Appends at the end, leaving the position: how a command fills its output stream.
  void Append(std::string_view text);
  bool EOS() const;
  std::int64_t Size() const;  // bytes
  std::int64_t Position() const;
  // A byte offset on a character boundary, at most Size(); else kBadArguments.
  void Position(std::int64_t p);

  const com::ClassInfo& GetClassInfo() const override;

 private:
  // A command writes its result straight into data_.
  friend class Command;
  void Require() const;
  ObjectStateEnum state_ = adStateClosed;
  Text data_;
  std::size_t pos_ = 0;  // byte offset, always on a code point boundary
};

}  // namespace zv::ado
