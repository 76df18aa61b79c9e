/*
 * Hashes each row once per lane, under that lane's own key, and adds the hashes into wrapping
 * sums, so that the order of the rows drops out. The rows written and those read back go through
 * the same add(), which evens out trailing blanks and signed zeros first. Only digests that share
 * keys compare, so the second must come from empty_copy().
 */
#include "host/store/scope_rows_digest.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>
#include <string>

#include "host/store/payroll_store.h"

namespace host {

namespace {

// The 128-bit product of two words folded into one: every bit of either
// reaches the result.
std::uint64_t folded_product(std::uint64_t a, std::uint64_t b) {
  // Folding keeps what a 64-bit product would lose: 2^63 times 4 is 2^65, whose low half is 0 and
  // high half 2, so the result is 2.
  const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(product) ^ static_cast<std::uint64_t>(product >> 64);
}

// One lane's hash of one row, a word at a time.
struct LaneHash {
  std::uint64_t state;
  std::uint64_t multiplier;

  void word(std::uint64_t w) { state = folded_product(state ^ w, multiplier); }

  // A code without its trailing blanks: its length, then its bytes eight
  // at a time, the last word padded with zeros; none as a length no code has.
  void code(std::optional<std::string_view> text) {
    if (!text) return word(~std::uint64_t{0});
    std::string_view bytes = *text;
    // For a text of blanks only, find_last_not_of gives npos, and npos + 1 wraps to 0, so it
    // counts as empty.
    bytes = bytes.substr(0, bytes.find_last_not_of(' ') + 1);
    // A nine-byte code feeds three words: 9, its first eight bytes, then the ninth with seven zero
    // bytes; the length tells that padding from zero bytes in the code.
    word(bytes.size());
    for (std::size_t at = 0; at < bytes.size(); at += 8) {
      std::uint64_t w = 0;
      std::memcpy(&w, bytes.data() + at, std::min<std::size_t>(8, bytes.size() - at));
      word(w);
    }
  }
};

}  // namespace

ScopeRowsDigest::ScopeRowsDigest() {
  std::random_device entropy;
  std::seed_seq seed{entropy(), entropy(), entropy(), entropy()};
  std::mt19937_64 draw(seed);
  for (auto& key : keys_) {
    key[0] = draw();
    // An odd multiplier is never 0, which would turn every state into 0.
    key[1] = draw() | 1;
  }
}

ScopeRowsDigest ScopeRowsDigest::empty_copy() const {
  ScopeRowsDigest copy = *this;
  copy.sums_ = {};
  copy.rows_ = 0;
  return copy;
}

void ScopeRowsDigest::add(std::optional<std::string_view> employee, std::optional<std::string_view> loan,
                          std::optional<std::int64_t> seq, std::optional<std::string_view> concept_code,
                          std::optional<double> amount) {
  for (std::size_t lane = 0; lane < lanes; ++lane) {
    LaneHash hash{keys_[lane][0], keys_[lane][1]};
    hash.code(employee);
    hash.code(loan);
    // The flag before the value keeps a missing SEQ (1, 0) apart from a SEQ of 0 (0, 0); the
    // amount is treated the same way.
    hash.word(seq ? 0 : 1);
    hash.word(seq ? static_cast<std::uint64_t>(*seq) : 0);
    hash.code(concept_code);
    hash.word(amount ? 0 : 1);
    hash.word(amount ? std::bit_cast<std::uint64_t>(*amount == 0 ? 0.0 : *amount) : 0);
    hash.word(keys_[lane][0]);
    // A sum, not an exclusive or, under which a row kept twice would cancel itself out.
    sums_[lane] += hash.state;
  }
  ++rows_;
}

void check_scope_rows_deleted(std::int64_t rows_left) {
  if (rows_left == 0) return;
  throw StoreError("TAB_N did not delete the scope's previous rows: " + std::to_string(rows_left) +
                   " remain after the delete (a rule, a trigger or a row policy on TAB_N changes what is deleted); "
                   "nothing was written");
}

void check_scope_rows_kept(const ScopeRowsDigest& written, const ScopeRowsDigest& read_back) {
  if (read_back.same_rows(written)) return;
  const std::string rows_written = std::to_string(written.rows());
  if (read_back.rows() != written.rows())
    throw StoreError("TAB_N did not keep the rows written: " + std::to_string(read_back.rows()) +
                     " rows in the scope where " + rows_written +
                     " were written (a rule, a trigger or a row policy on TAB_N changes what is written); nothing was "
                     "written");
  // The counts are equal here, so what differs is a key or an amount.
  throw StoreError("TAB_N did not keep the rows written: the scope's " + rows_written + " rows are not the " +
                   rows_written +
                   " written, in a key or an amount (a rule, a trigger or a column's type on TAB_N changes what is "
                   "written); nothing was written");
}

}  // namespace host
