// The TAB_N rows of a run's scope as a digest that does not depend on their
// order: how many rows, and two sums modulo 2^64 of a keyed hash of each
// row, over its key (EMPLEADO, N_PRESTAMO, SEQ, CPTO) and the bits of its
// VALOR.  A liquidation adds every row it writes to one digest and, before
// it commits, every row it reads back from the scope to another of the same
// key: equal digests say that the scope holds the very rows written, each
// once, whatever order the engine's scan gives them in; a row changed,
// dropped, added or kept twice makes them differ (but for a chance of one
// in 2^128).  The digest is the same few words for ten rows or ten million,
// and its key is drawn at random for each run, so that no table can be made
// to hold other rows that match it.
//
// The codes count without their trailing blanks (a char(n) column pads
// them, and the look-ups and the shards compare codes without them), and a
// zero amount without its sign (SQLite keeps none).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace host {

class ScopeRowsDigest {
 public:
  // An empty digest with a key of its own.
  ScopeRowsDigest();
  // An empty digest with the key of this one, for the rows read back.
  ScopeRowsDigest empty_copy() const;

  // One row; a value read back that is NULL, or that is not a whole SEQ
  // or a real VALOR, is none (and matches no row written).
  void add(std::optional<std::string_view> employee, std::optional<std::string_view> loan,
           std::optional<std::int64_t> seq, std::optional<std::string_view> concept_code, std::optional<double> amount);

  std::int64_t rows() const { return rows_; }
  bool same_rows(const ScopeRowsDigest& other) const { return rows_ == other.rows_ && sums_ == other.sums_; }

 private:
  static constexpr std::size_t lanes = 2;
  // Each lane's hash starts from its first word and mixes every word of
  // the row with its second.
  std::array<std::array<std::uint64_t, 2>, lanes> keys_{};
  std::array<std::uint64_t, lanes> sums_{};
  std::int64_t rows_ = 0;
};

// What the run's transaction asks of TAB_N before it commits.  Each throws
// StoreError with the one line that says what TAB_N did instead, ending
// "nothing was written": the run is rolled back.

// The scope's rows that the delete of the previous ones left: there must
// be none.
void check_scope_rows_deleted(std::int64_t rows_left);
// The scope's rows read back against those written.
void check_scope_rows_kept(const ScopeRowsDigest& written, const ScopeRowsDigest& read_back);

}  // namespace host
