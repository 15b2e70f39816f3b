/*
 * Converts values between automation Variants, SQLite statements and a compact in-memory row
 * format. BindVariant sends a Variant into a statement parameter; in the other direction a column
 * becomes a StoredValue, and AssignVariant turns that into a Variant by its declared type.
 * RowStore packs rows of StoredValues into heap blocks and decodes them on request, so a result
 * can be kept without a Variant per value. Texts that Read hands back are views into those blocks
 * and last no longer than the store's memory.
 */
#include "platform/sqlserver/values.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <string>

#include "platform/automation/conversions.h"
#include "platform/sqlserver/values_inline.h"

namespace zv::sqlserver {

namespace {

// "yyyy-mm-dd hh:mm:ss", as the database stores a date.
Text IsoDateTime(automation::Date d) {
  Text iso;
  automation::FormatIsoDateTime(d, ' ', &iso);
  return iso;
}

}  // namespace

void BindVariant(sqlite3_stmt* stmt, int i, const Variant& v) {
  switch (v.type()) {
    case automation::VarType::Integer:
      sqlite3_bind_int(stmt, i, v.as<std::int16_t>());
      break;
    case automation::VarType::Long:
      sqlite3_bind_int(stmt, i, v.as<std::int32_t>());
      break;
    case automation::VarType::Boolean:
      sqlite3_bind_int(stmt, i, v.as<bool>() ? 1 : 0);
      break;
    case automation::VarType::Double:
      sqlite3_bind_double(stmt, i, v.as<double>());
      break;
    // Money travels as a whole number of ten-thousandths: 12.5 is bound as 125000, and
    // AssignVariant turns an integer in a Money column back the same way.
    case automation::VarType::Currency:
      sqlite3_bind_int64(stmt, i, v.as<automation::Currency>().scaled);
      break;
    case automation::VarType::Date: {
      Text iso = IsoDateTime(v.as<automation::Date>());
      // SQLITE_TRANSIENT makes SQLite copy the bytes at once; iso dies at the end of this case,
      // before the statement runs.
      sqlite3_bind_text(stmt, i, iso.data(), static_cast<int>(iso.size()), SQLITE_TRANSIENT);
      break;
    }
    case automation::VarType::Text: {
      const Text& t = v.as<Text>();
      sqlite3_bind_text(stmt, i, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
      break;
    }
    case automation::VarType::Object:
      throw automation::MakeError(automation::errors::kTypeMismatch);
    // Empty, Null and Missing all bind as NULL.
    default:
      sqlite3_bind_null(stmt, i);
  }
}

StoredValue Stored(sqlite3_stmt* stmt, int c, SqlType type) {
  return StoredAt(stmt, c, type);
}

// The stored kind is decided first and the declared type second, because SQLite may hold any kind
// of value in any column. A value that does not fit its declared type comes out as a wider or
// plainer type instead of failing.
void AssignVariant(const StoredValue& v, SqlType type, Variant* out) {
  switch (v.kind) {
    case StoredValue::kNull:
      *out = Variant::Null();
      return;
    case StoredValue::kText:
      // Text stays text for every type but a date, which is parsed when it can be.
      if (type == SqlType::DateTime) {
        // Text that does not parse as a date falls through and is returned as text.
        if (auto d = automation::ParseDate(v.text)) {
          *out = *d;
          return;
        }
      }
      // Assigning into a Text already held lets a Variant reused row after row keep its buffer.
      if (out->holds<Text>()) {
        out->as<Text>().assign(v.text);
      } else {
        *out = Variant(Text(v.text));
      }
      return;
    case StoredValue::kInteger: {
      const std::int64_t i = v.integer;
      const bool fits32 = i >= std::numeric_limits<std::int32_t>::min() &&
                          i <= std::numeric_limits<std::int32_t>::max();
      switch (type) {
        case SqlType::SmallInt:
          if (i >= -32768 && i <= 32767) {
            *out = static_cast<std::int16_t>(i);
            return;
          }
          // Out of range for 16 bits: leaves the inner switch for the general integer path, so
          // 40000 in a SmallInt column becomes a 32-bit value.
          break;
        case SqlType::Bit:
          *out = i != 0;
          return;
        case SqlType::Money:
          *out = automation::Currency{i};
          return;
        case SqlType::Float:
          *out = static_cast<double>(i);
          return;
        case SqlType::VarChar:
          // Stored takes these as text; a value from elsewhere is written as SQLite would.
          *out = Variant(std::to_string(i));
          return;
        default:
          break;
      }
      // Beyond 32 bits the value becomes a double: 3000000000 is exact, but above 2^53 low digits
      // can be lost.
      if (fits32) {
        *out = static_cast<std::int32_t>(i);
      } else {
        *out = static_cast<double>(i);
      }
      return;
    }
    case StoredValue::kReal:
      if (type == SqlType::Money) {
        *out = automation::Currency{std::llround(v.real * 10000.0)};
      } else if (type == SqlType::VarChar) {
        // The "!" keeps a decimal point in the text, so 2 prints as "2.0". The result is null when
        // memory runs out, which yields an empty text.
        char* printed = sqlite3_mprintf("%!.15g", v.real);
        *out = Variant(Text(printed ? printed : ""));
        sqlite3_free(printed);
      } else {
        *out = v.real;
      }
      return;
  }
}

Variant ToVariant(const StoredValue& v, SqlType type) {
  Variant out;
  AssignVariant(v, type, &out);
  return out;
}

Variant ReadColumn(sqlite3_stmt* stmt, int c, SqlType type) {
  return ToVariant(Stored(stmt, c, type), type);
}

ResultLayout::ResultLayout() {
  // Ids start at 1, and the atomic increment gives layouts made on different threads different
  // ids.
  static std::atomic<std::uint64_t> last{0};
  id = ++last;
}

// ---- rows kept compactly ----
//
// A row is its values one after another: a tag byte, then for an integer its
// zigzag varint, for a real its 8 bytes, for a text the varint of its length
// and its bytes; a null is the tag alone.

namespace {

enum : unsigned char { kTagNull, kTagInteger, kTagReal, kTagText };

// Must agree with PutVarint byte for byte, since rows are given exactly the room computed here:
// 127 takes one byte, 128 two, the largest value ten.
std::size_t VarintSize(std::uint64_t v) {
  std::size_t n = 1;
  while (v >= 0x80) {
    v >>= 7;
    ++n;
  }
  return n;
}

// Seven bits a byte, lowest first, the top bit set on every byte but the last: 300 is written as
// AC 02.
char* PutVarint(char* p, std::uint64_t v) {
  while (v >= 0x80) {
    *p++ = static_cast<char>((v & 0x7F) | 0x80);
    v >>= 7;
  }
  *p++ = static_cast<char>(v);
  return p;
}

// Stops at the first byte whose top bit is clear, so p must stand at the start of a number
// PutVarint wrote. Returns the position after it.
const char* GetVarint(const char* p, std::uint64_t* v) {
  std::uint64_t out = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*p++);
    out |= static_cast<std::uint64_t>(byte & 0x7F) << shift;
    if ((byte & 0x80) == 0) break;
  }
  *v = out;
  return p;
}

// Interleaves the signs so that small negatives stay short as varints: 0, -1, 1, -2 become 0, 1,
// 2, 3. The right shift gives all ones for a negative number, which flips the doubled value.
std::uint64_t ZigZag(std::int64_t v) {
  return (static_cast<std::uint64_t>(v) << 1) ^ static_cast<std::uint64_t>(v >> 63);
}
std::int64_t UnZigZag(std::uint64_t v) {
  return static_cast<std::int64_t>(v >> 1) ^ -static_cast<std::int64_t>(v & 1);
}

// Counts what Append writes for the value, tag included; a change to the encoding has to be made
// here, in Append and in Read together.
std::size_t EncodedSize(const StoredValue& v) {
  switch (v.kind) {
    case StoredValue::kNull:
      return 1;
    case StoredValue::kInteger:
      return 1 + VarintSize(ZigZag(v.integer));
    case StoredValue::kReal:
      return 1 + sizeof(double);
    case StoredValue::kText:
      return 1 + VarintSize(v.text.size()) + v.text.size();
  }
  return 1;
}

}  // namespace

// Only the row index is allocated now; bytes is kept as the size of the first block, made when the
// first row arrives.
void RowStore::Reserve(std::size_t rows, std::size_t bytes) {
  rows_.reserve(rows);
  first_block_ = bytes;
}

// Returns n contiguous bytes. A row is not split: when it does not fit, the rest of the current
// block stays unused.
char* RowStore::Room(std::size_t n) {
  constexpr std::size_t kBlock = 64 * 1024;
  if (blocks_.empty() || used_ + n > block_size_) {
    // Blocks grow with the store up to kBlock, so that one short row costs
    // little and many rows cost few blocks; a row longer than that has a
    // block of its own. Blocks never move, so rows never do.
    std::size_t size = std::max<std::size_t>(first_block_, 256);
    // Sizing by the bytes stored so far roughly doubles the store each time: with 20-byte rows and
    // no reservation the blocks are 256, 256, 480, 960 bytes and so on.
    if (!blocks_.empty()) size = std::min(kBlock, std::max(bytes_, size));
    size = std::max(size, n);
    blocks_.emplace_back(new char[size]);
    block_size_ = size;
    used_ = 0;
  }
  char* p = blocks_.back().get() + used_;
  used_ += n;
  return p;
}

// Measures the whole row before writing, so it lands in one block. The row records no value count,
// so values must hold columns_ entries for Read to decode it. Texts are copied, and the caller's
// views may end afterwards.
void RowStore::Append(std::span<const StoredValue> values) {
  std::size_t n = 0;
  for (const StoredValue& v : values) n += EncodedSize(v);
  char* p = Room(n);
  rows_.push_back(p);
  bytes_ += n;
  for (const StoredValue& v : values) {
    switch (v.kind) {
      case StoredValue::kNull:
        *p++ = static_cast<char>(kTagNull);
        break;
      case StoredValue::kInteger:
        *p++ = static_cast<char>(kTagInteger);
        p = PutVarint(p, ZigZag(v.integer));
        break;
      case StoredValue::kReal:
        *p++ = static_cast<char>(kTagReal);
        // Values are packed without padding, so p may be misaligned for a double; hence memcpy.
        std::memcpy(p, &v.real, sizeof(double));
        p += sizeof(double);
        break;
      case StoredValue::kText:
        *p++ = static_cast<char>(kTagText);
        p = PutVarint(p, v.text.size());
        // An empty view may have a null data pointer, which memcpy must not be given even for zero
        // bytes.
        if (!v.text.empty()) std::memcpy(p, v.text.data(), v.text.size());
        p += v.text.size();
        break;
    }
  }
}

void RowStore::Append(sqlite3_stmt* stmt, std::span<const SqlType> types) {
  // The values of a row of the usual width stay on the stack, made only as
  // they are read.
  constexpr std::size_t kOnStack = 64;
  // Raw storage avoids constructing 64 values for a narrow row. No destructor runs on those built
  // here, so StoredValue must not own anything.
  alignas(StoredValue) unsigned char on_stack[kOnStack * sizeof(StoredValue)];
  StoredValue* values = reinterpret_cast<StoredValue*>(on_stack);
  if (columns_ > kOnStack) {
    scratch_.resize(columns_);
    values = scratch_.data();
  }
  // Columns past the end of types are read as Unknown.
  for (std::size_t c = 0; c < columns_; ++c)
    new (values + c) StoredValue(
        Stored(stmt, static_cast<int>(c), c < types.size() ? types[c] : SqlType::Unknown));
  Append(std::span<const StoredValue>(values, columns_));
}

// r must be below the number of rows appended. Texts in *out point into the store's blocks; later
// appends leave them valid because blocks stay in place.
void RowStore::Read(std::size_t r, std::vector<StoredValue>* out) const {
  if (out->size() != columns_) out->resize(columns_);
  const char* p = rows_[r];
  for (std::size_t c = 0; c < columns_; ++c) {
    StoredValue& v = (*out)[c];
    std::uint64_t n = 0;
    switch (static_cast<unsigned char>(*p++)) {
      case kTagInteger:
        p = GetVarint(p, &n);
        v = {StoredValue::kInteger, UnZigZag(n), 0, {}};
        break;
      case kTagReal:
        v = {StoredValue::kReal, 0, 0, {}};
        std::memcpy(&v.real, p, sizeof(double));
        p += sizeof(double);
        break;
      case kTagText:
        p = GetVarint(p, &n);
        v = {StoredValue::kText, 0, 0, std::string_view(p, static_cast<std::size_t>(n))};
        p += n;
        break;
      // A null has no bytes after its tag, so resetting the value also clears what an earlier row
      // left in *out.
      default:
        v = {};
    }
  }
}

}  // namespace zv::sqlserver
