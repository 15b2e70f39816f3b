// Live cursors: a result read from its statement as the reader moves, and
// the texts it hands out of its current row. Private to the server but for
// what the data layer reads through Rows and Cursor.
//
// A cursor is used on the thread of its connection, as the connection is.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "platform/automation/error.h"
#include "platform/sqlserver/values.h"

struct sqlite3_stmt;

namespace zv::sqlserver {

class Connection;
class LiveCursors;

// Texts copied into blocks that never move, all dropped at once: what a live
// cursor hands out of its current row.
class TextPins {
 public:
  // The largest block kept for the next row's copies: a row that needed more
  // gives it back.
  static constexpr std::size_t kKept = 64 * 1024;

  std::string_view Copy(std::string_view text) {
    if (text.size() > size_ - used_) Grow(text.size());
    char* p = block_.get() + used_;
    std::memcpy(p, text.data(), text.size());
    used_ += text.size();
    return {p, text.size()};
  }
  // Drops every copy; the last block is kept for the next ones if it is no
  // larger than kKept.
  void Clear() noexcept {
    used_ = 0;
    if (!full_.empty()) full_.clear();
    if (size_ > kKept) {
      block_.reset();
      size_ = 0;
    }
    held_ = size_;
  }
  // Bytes of the blocks held.
  std::size_t bytes() const noexcept { return held_; }

 private:
  void Grow(std::size_t n);
  std::unique_ptr<char[]> block_;
  std::size_t size_ = 0;
  std::size_t used_ = 0;
  std::size_t held_ = 0;
  std::vector<std::unique_ptr<char[]>> full_;  // earlier blocks of the same row
};

// A result read from its statement as the reader moves, rather than all at
// once: what the data layer's forward-only, read-only cursor stands on. It
// exists only for a single read-only statement run outside a transaction.
//
// Before the connection runs anything else (another command, a check, its own
// end), it reads the rest of every live cursor into the cursor's own memory,
// so a command never finds a statement of another still open and each
// command still commits on its own; the reader notices nothing: a text the
// cursor handed out of its current row is a copy of its own, so it lasts
// until the cursor moves or closes, whatever runs meanwhile. An error that a
// step raises is thrown by Next, at the row where it happened, and leaves the
// cursor at its end. A cursor is used on the thread of its connection.
class Cursor {
 public:
  ~Cursor();
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  const ResultLayout& layout() const noexcept { return *layout_; }
  bool AtRow() const noexcept { return at_row_; }
  // The current row's value of column c (AtRow must be true); a text views
  // memory that lasts until the cursor moves or closes: a copy of the
  // cursor's own, made once per column and row however often it is asked
  // for. Inline: it is read once per column of every row.
  StoredValue Value(int c) const { return owner_ ? Pinned(c, Peek(c)) : Peek(c); }
  // The same without the copy: while the cursor reads from its statement, a
  // text views the statement's memory, which lasts only until the cursor
  // moves or the connection runs anything else. For a reader that copies the
  // value at once (into a Variant).
  StoredValue Peek(int c) const {
    if (owner_) return Stored(stmt_, c, layout_->types[static_cast<std::size_t>(c)]);
    return current_[static_cast<std::size_t>(c)];
  }
  // Bytes held for the texts handed out of the current row (and the block
  // kept for the next one's).
  std::size_t PinnedBytes() const noexcept { return pins_.bytes(); }
  // Value(columns[k]) made in values[k] for each k (an entry below 0 is
  // skipped): a row reader's columns in one call. Without `pinned`, while the
  // cursor reads from its statement a text views the statement's memory,
  // which lasts only until the cursor moves or the connection runs anything
  // else: for a reader that copies the row at once.
  void Values(std::span<const int> columns, StoredValue* values, bool pinned = true) const;
  // Moves to the next row (AtRow then says whether there is one).
  void Next();
  // The current row and every row after it, read into a store; the cursor
  // ends, but what it handed out of its current row stays valid until it is
  // closed or destroyed. An error met on the way is thrown, the rows read so
  // far dropped.
  RowStore ReadRest();
  // Ends the reading: the statement is given back, the cursor is at its end.
  void Close() noexcept;

 private:
  friend class Connection;  // makes them
  friend class LiveCursors;
  // A cursor on stmt's first row, live among owner's cursors.
  Cursor(LiveCursors* owner, sqlite3_stmt* stmt, std::shared_ptr<const ResultLayout> layout,
         const Text* procedure);
  // Reads the current row and the rest into memory and gives the statement back.
  void Detach() noexcept;
  void Release() noexcept;
  template <bool kPinned>
  void Fill(std::span<const int> columns, StoredValue* values) const;
  // A value of the statement's row, column c, with its text copied into
  // pins_ (once in the row): the statement's own memory goes as soon as it
  // steps on.
  StoredValue Pinned(int c, StoredValue v) const {
    if (v.kind == StoredValue::kText && !v.text.empty()) {
      Pin& pin = pinned_[static_cast<std::size_t>(c)];
      if (pin.row != row_) pin = {row_, pins_.Copy(v.text)};
      v.text = pin.text;
    }
    return v;
  }

  LiveCursors* owner_;  // null once detached or closed
  sqlite3_stmt* stmt_;
  std::shared_ptr<const ResultLayout> layout_;
  const Text* procedure_;  // the procedure's name for its errors; null for a text command
  bool at_row_ = true;
  // After Detach: the rows from the current one on, and an error met on the way.
  RowStore rest_;
  std::size_t next_ = 0;
  std::vector<StoredValue> current_;
  std::optional<automation::Error> error_;
  // The texts handed out of the statement's current row, and for each
  // column the row (counted by row_) it was last copied in.
  mutable TextPins pins_;
  struct Pin {
    std::uint64_t row = ~std::uint64_t{0};
    std::string_view text;
  };
  mutable std::vector<Pin> pinned_;
  std::uint64_t row_ = 0;
};

// The live cursors of one connection, settled before it runs anything else.
class LiveCursors {
 public:
  LiveCursors() = default;
  LiveCursors(const LiveCursors&) = delete;
  LiveCursors& operator=(const LiveCursors&) = delete;
  // Reads the rest of every live cursor into its own memory (see Cursor).
  void Settle() noexcept {
    while (!cursors_.empty()) cursors_.back()->Detach();
  }

 private:
  friend class Cursor;
  std::vector<Cursor*> cursors_;
};

// The first result of a command, as the data layer reads it: no layout when no
// statement gave rows; else either every row read (rows) or a live cursor.
struct Rows {
  std::shared_ptr<const ResultLayout> layout;
  RowStore rows;
  std::unique_ptr<Cursor> cursor;
};

}  // namespace zv::sqlserver
