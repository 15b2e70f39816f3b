/*
 * Reads a result in one of two modes, told apart by owner_. While it is set, rows come straight
 * from the SQLite statement; once Detach has run, they come from rest_, with current_ holding the
 * row being read. Release is the one way out of the first mode: it resets the statement and takes
 * the cursor off its owner's list. Next, Detach and Close all go through it.
 */
#include "platform/sqlserver/cursor.h"

#include <sqlite3.h>

#include <algorithm>
#include <new>
#include <string>
#include <utility>

#include "platform/sqlserver/errors.h"
#include "platform/sqlserver/values_inline.h"

namespace zv::sqlserver {

void TextPins::Grow(std::size_t n) {
  // Texts already handed out still view the old block, so it is kept until Clear. Sizes at least
  // double: from 0, a 100-byte text gets 1024; a 3000-byte one next gets 3000, as 2048 is too
  // small.
  if (block_) full_.push_back(std::move(block_));
  size_ = std::max({n, 2 * size_, std::size_t{1024}});
  block_.reset(new char[size_]);
  used_ = 0;
  held_ += size_;
}

Cursor::Cursor(LiveCursors* owner, sqlite3_stmt* stmt, std::shared_ptr<const ResultLayout> layout,
               const Text* procedure)
    : owner_(owner),
      stmt_(stmt),
      layout_(std::move(layout)),
      procedure_(procedure),
      pinned_(layout_->columns.size()) {
  owner_->cursors_.push_back(this);
}

Cursor::~Cursor() {
  Close();
}

void Cursor::Values(std::span<const int> columns, StoredValue* values, bool pinned) const {
  if (pinned) {
    Fill<true>(columns, values);
  } else {
    Fill<false>(columns, values);
  }
}

template <bool kPinned>
void Cursor::Fill(std::span<const int> columns, StoredValue* values) const {
  for (std::size_t k = 0; k < columns.size(); ++k) {
    const int c = columns[k];
    // The slot is left untouched, not set to null.
    if (c < 0) continue;
    const auto column = static_cast<std::size_t>(c);
    if (!owner_) {
      // Constructs in place without destroying what the slot held.
      new (values + k) StoredValue(current_[column]);
    } else if constexpr (kPinned) {
      new (values + k) StoredValue(Pinned(c, StoredAt(stmt_, c, layout_->types[column])));
    } else {
      new (values + k) StoredValue(StoredAt(stmt_, c, layout_->types[column]));
    }
  }
}

void Cursor::Next() {
  if (!at_row_) return;
  pins_.Clear();
  // Makes every entry of pinned_ stale at once, since their views point into the blocks just
  // cleared.
  ++row_;
  if (owner_) {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return;
    at_row_ = false;
    if (rc == SQLITE_DONE) {
      Release();
      return;
    }
    // Copied before Release, whose SQLite calls may overwrite the connection's message.
    std::string message = sqlite3_errmsg(sqlite3_db_handle(stmt_));
    Release();
    if (procedure_) message = "Procedure " + *procedure_ + ": " + message;
    Fail(std::move(message));
  }
  if (next_ < rest_.size()) {
    rest_.Read(next_++, &current_);
    return;
  }
  at_row_ = false;
  current_.clear();
  // An error kept by Detach surfaces only after the rows stored before it have been read.
  if (error_) {
    automation::Error e = std::move(*error_);
    error_.reset();
    throw e;
  }
}

void Cursor::Detach() noexcept {
  if (!owner_) return;
  RowStore rest(layout_->columns.size());
  try {
    // Must precede the first step, which invalidates this row's memory.
    rest.Append(stmt_, layout_->types);  // the current row
    for (;;) {
      const int rc = sqlite3_step(stmt_);
      if (rc == SQLITE_ROW) {
        rest.Append(stmt_, layout_->types);
      } else {
        if (rc != SQLITE_DONE) {
          std::string message = sqlite3_errmsg(sqlite3_db_handle(stmt_));
          if (procedure_) message = "Procedure " + *procedure_ + ": " + message;
          error_.emplace(kProviderError, kErrorSource, std::move(message));
        }
        break;
      }
    }
  } catch (const std::exception&) {
    error_.emplace(kProviderError, kErrorSource, "Out of memory reading the rest of a result.");
  }
  // Also shortens the list that LiveCursors::Settle loops on until it is empty.
  Release();
  rest_ = std::move(rest);
  if (rest_.size() > 0) {
    rest_.Read(0, &current_);
    // Row 0 is already in current_, so Next continues at 1. pins_ and row_ stay unchanged, keeping
    // earlier texts valid.
    next_ = 1;
  }
}

RowStore Cursor::ReadRest() {
  Detach();
  RowStore rows(layout_->columns.size());
  if (at_row_) {
    // Detached at the current row, the rest starts with it (its blocks move
    // with it, and what was handed out of it with them); detached before, the
    // rest starts at the row read last, and rest_ stays until the cursor goes.
    if (next_ == 1) {
      rows = std::move(rest_);
    } else {
      std::vector<StoredValue> row;
      for (std::size_t r = next_ - 1; r < rest_.size(); ++r) {
        rest_.Read(r, &row);
        rows.Append(row);
      }
    }
  }
  std::optional<automation::Error> error = std::move(error_);
  // A moved-from optional still counts as engaged.
  error_.reset();
  at_row_ = false;
  if (error) throw *error;
  return rows;
}

void Cursor::Release() noexcept {
  // Makes a second call harmless, as when Close follows the last row.
  if (!owner_) return;
  sqlite3_reset(stmt_);
  sqlite3_clear_bindings(stmt_);
  std::erase(owner_->cursors_, this);
  owner_ = nullptr;
}

void Cursor::Close() noexcept {
  Release();
  at_row_ = false;
  rest_ = RowStore();
  current_.clear();
  error_.reset();
  pins_ = TextPins();
  ++row_;
}

}  // namespace zv::sqlserver
