#include "platform/ado/ado.h"

#include <algorithm>
#include <cctype>

#include "platform/ado/provider.h"
#include "platform/automation/conversions.h"

namespace zv::ado {

namespace {

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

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
    : name_(std::move(name)),
      type_(type),
      direction_(direction),
      size_(size),
      value_(std::move(value)),
      assigned_(!IsUnset(value_)) {}

void Parameter::Value(Variant v) {
  value_ = std::move(v);
  assigned_ = true;
}

void Parameters::Append(ParameterPtr p) {
  if (!p) Raise(errors::kBadArguments, "ADODB.Parameters");
  items_.push_back(std::move(p));
}

Parameter& Parameters::operator[](std::string_view name) {
  auto find = [&]() -> Parameter* {
    for (auto& p : items_)
      if (SameName(p->Name(), name)) return p.get();
    return nullptr;
  };
  if (Parameter* p = find()) return *p;
  if (!discovered_ && owner_.CommandType() == adCmdStoredProc) {
    Refresh();
    if (Parameter* p = find()) return *p;
  }
  Raise(errors::kItemNotFound, "ADODB.Parameters");
}

Parameter& Parameters::Item(std::int32_t index) {
  if (index < 0 || index >= Count()) Raise(errors::kItemNotFound, "ADODB.Parameters");
  return *items_[static_cast<std::size_t>(index)];
}

void Parameters::Refresh() {
  // Parameters already in the list keep their values; the declaration adds the rest.
  for (auto& declared : provider::Describe(owner_.ActiveConnection(), owner_.CommandText())) {
    bool present = std::any_of(items_.begin(), items_.end(), [&](const ParameterPtr& p) {
      return SameName(p->Name(), declared->Name());
    });
    if (!present) items_.push_back(std::move(declared));
  }
  discovered_ = true;
}

Properties::Property& Properties::operator[](std::string_view name) {
  for (auto& p : items_)
    if (SameName(p.Name(), name)) return p;
  Raise(errors::kItemNotFound, "ADODB.Properties");
}

// ---- Command ----

Command::Command() = default;
Command::~Command() = default;

void Command::ActiveConnection(Text connection_string) {
  connection_ = std::move(connection_string);
}

ParameterPtr Command::CreateParameter(Text name, DataTypeEnum type,
                                      ParameterDirectionEnum direction, std::int32_t size,
                                      Variant value) {
  return std::make_shared<Parameter>(std::move(name), type, direction, size, std::move(value));
}

bool Command::Run(std::int32_t options, Rowset* rows) {
  if (connection_.empty())
    throw automation::Error(errors::kBadArguments, "ADODB.Command",
                            "The command has no active connection.");
  if (type_ == adCmdTable || type_ == adCmdUnknown)
    throw automation::Error(errors::kBadArguments, "ADODB.Command",
                            "Only text and stored-procedure commands are supported.");
  provider::Request request;
  request.type = type_ == adCmdStoredProc ? adCmdStoredProc : adCmdText;
  request.text = &text_;
  for (const auto& p : parameters_.items()) {
    request.parameter_names.push_back(p->Name());
    if (request.type == adCmdStoredProc) {
      if (p->IsAssigned() &&
          (p->Direction() == adParamInput || p->Direction() == adParamInputOutput))
        request.named.emplace_back(p->Name(), p->Value());
    } else {
      request.positional.push_back(p->Value());
    }
  }
  const bool stream = options != adOptionUnspecified && (options & adExecuteStream) != 0;
  Text xml;
  std::shared_ptr<Stream> out;
  if (stream) {
    const Variant& target = properties_["Output Stream"].Value();
    if (target.IsObject())
      out = std::dynamic_pointer_cast<Stream>(target.as<automation::ObjectPtr>());
    if (!out)
      throw automation::Error(errors::kBadArguments, "ADODB.Command",
                              "adExecuteStream needs a Stream in the \"Output Stream\" property.");
    if (out->State() != adStateOpen) Raise(errors::kObjectClosed, "ADODB.Stream");
    request.xml = &xml;
  }
  bool has_rows = provider::Run(connection_, request, rows);
  if (out) out->Append(xml);
  return has_rows && !stream;
}

RecordsetPtr Command::Execute(std::int32_t options) {
  Rowset rows;
  bool has_rows = Run(options, &rows);
  if (options != adOptionUnspecified && (options & adExecuteStream) != 0) return nullptr;
  auto rs = std::make_shared<Recordset>();
  rs->CursorLocation(adUseClient);
  if (has_rows) rs->Open(std::move(rows));
  return rs;
}

// ---- Field, Fields ----

const Variant& Field::Value() const {
  if (value_ == nullptr) Raise(errors::kBofOrEof, "ADODB.Field");
  return *value_;
}

std::int32_t Fields::IndexOf(std::string_view name) const {
  if (auto it = resolved_.find(name); it != resolved_.end()) return it->second;
  for (std::size_t i = 0; i < items_.size(); ++i) {
    if (SameName(items_[i].Name(), name)) {
      resolved_.emplace(Text(name), static_cast<std::int32_t>(i));
      return static_cast<std::int32_t>(i);
    }
  }
  return -1;
}

Field& Fields::operator[](std::string_view name) {
  std::int32_t i = IndexOf(name);
  if (i < 0) Raise(errors::kItemNotFound, "ADODB.Fields");
  return items_[static_cast<std::size_t>(i)];
}

Field& Fields::Item(std::int32_t index) {
  if (index < 0 || index >= Count()) Raise(errors::kItemNotFound, "ADODB.Fields");
  return items_[static_cast<std::size_t>(index)];
}

// ---- Recordset ----

Recordset::Recordset() = default;
Recordset::~Recordset() = default;

void Recordset::Require() const {
  if (state_ != adStateOpen) Raise(errors::kObjectClosed, "ADODB.Recordset");
}

void Recordset::Bind() noexcept {
  const std::size_t n = data_.columns.size();
  const bool at_row = pos_ < data_.RowCount();
  for (std::size_t c = 0; c < n; ++c)
    fields_.items_[c].value_ = at_row ? &data_.values[pos_ * n + c] : nullptr;
}

void Recordset::Open(const CommandPtr& source, const Variant& active_connection, CursorTypeEnum,
                     LockTypeEnum, std::int32_t options) {
  if (state_ == adStateOpen) Raise(errors::kObjectOpen, "ADODB.Recordset");
  if (!source) Raise(errors::kBadArguments, "ADODB.Recordset");
  if (active_connection.holds<Text>() && source->ActiveConnection().empty())
    source->ActiveConnection(active_connection.as<Text>());
  Rowset rows;
  if (source->Run(options, &rows)) Open(std::move(rows));
}

void Recordset::Open(const Text& source, const Text& active_connection, CursorTypeEnum cursor,
                     LockTypeEnum lock, std::int32_t options) {
  auto command = std::make_shared<Command>();
  command->ActiveConnection(active_connection);
  command->CommandText(source);
  command->CommandType(options == adCmdStoredProc ? adCmdStoredProc : adCmdText);
  Open(command, Variant::Missing(), cursor, lock, adOptionUnspecified);
}

void Recordset::Open(Rowset rows) {
  if (state_ == adStateOpen) Raise(errors::kObjectOpen, "ADODB.Recordset");
  data_ = std::move(rows);
  fields_.items_.clear();
  fields_.resolved_.clear();
  fields_.items_.reserve(data_.columns.size());
  for (const auto& c : data_.columns) fields_.items_.emplace_back(c.name, c.type, nullptr);
  pos_ = 0;
  state_ = adStateOpen;
  Bind();
}

void Recordset::Close() {
  Require();
  state_ = adStateClosed;
  data_ = {};
  pos_ = 0;
  for (auto& f : fields_.items_) f.value_ = nullptr;
}

bool Recordset::Eof() const {
  Require();
  return pos_ >= data_.RowCount();
}

bool Recordset::Bof() const {
  Require();
  return data_.RowCount() == 0;
}

void Recordset::MoveNext() {
  if (Eof()) Raise(errors::kBofOrEof, "ADODB.Recordset");
  ++pos_;
  Bind();
}

void Recordset::MoveFirst() {
  Require();
  pos_ = 0;
  Bind();
}

std::int32_t Recordset::RecordCount() const {
  Require();
  return static_cast<std::int32_t>(data_.RowCount());
}

Fields& Recordset::Fields() {
  Require();
  return fields_;
}

Text Recordset::GetString(StringFormatEnum, std::int32_t rows, const Text& column_delimiter,
                          const Text& row_delimiter, const Text& null_expr) {
  if (Eof()) Raise(errors::kBofOrEof, "ADODB.Recordset");
  const std::size_t n = data_.columns.size();
  const std::size_t total = data_.RowCount();
  std::size_t end = rows < 0 ? total : std::min(total, pos_ + static_cast<std::size_t>(rows));
  Text out;
  for (; pos_ < end; ++pos_) {
    for (std::size_t c = 0; c < n; ++c) {
      if (c) out += column_delimiter;
      const Variant& v = data_.values[pos_ * n + c];
      out += v.IsNull() ? null_expr : automation::ToText(v);
    }
    out += row_delimiter;
  }
  Bind();
  return out;
}

// ---- Stream ----

Stream::Stream() = default;
Stream::~Stream() = default;

void Stream::Require() const {
  if (state_ != adStateOpen) Raise(errors::kObjectClosed, "ADODB.Stream");
}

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

Text Stream::ReadText(std::int32_t count) {
  Require();
  std::size_t end = pos_;
  if (count < 0) {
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

void Stream::WriteText(const Text& text) {
  Require();
  data_.resize(pos_);
  data_ += text;
  pos_ = data_.size();
}

void Stream::Append(std::string_view text) {
  Require();
  data_.append(text);
}

bool Stream::EOS() const {
  Require();
  return pos_ >= data_.size();
}

std::int64_t Stream::Size() const {
  Require();
  return static_cast<std::int64_t>(data_.size());
}

std::int64_t Stream::Position() const {
  Require();
  return static_cast<std::int64_t>(pos_);
}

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
                Self<Command>(o).CommandType(
                    static_cast<CommandTypeEnum>(LongArg(a, 0, adCmdUnspecified)));
                return {};
              },
              4),
          // Execute(RecordsAffected, Parameters, Options)
          Method(
              "Execute",
              [](com::Object& o, std::span<Variant> a) -> Variant {
                RecordsetPtr rs = Self<Command>(o).Execute(LongArg(a, 2, adOptionUnspecified));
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
                Self<Recordset>(o).CursorLocation(
                    static_cast<CursorLocationEnum>(LongArg(a, 0, adUseServer)));
                return {};
              },
              8),
          // GetString(StringFormat, NumRows, ColumnDelimiter, RowDelimiter, NullExpr)
          Method(
              "GetString",
              [](com::Object& o, std::span<Variant> a) -> Variant {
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
                auto cursor = static_cast<CursorTypeEnum>(LongArg(a, 2, adOpenUnspecified));
                auto lock = static_cast<LockTypeEnum>(LongArg(a, 3, adLockUnspecified));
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
