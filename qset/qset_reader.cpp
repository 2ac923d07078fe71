// Reading a question set file back, in large blocks, line by line.
//
// The lines of a block are found with memchr and read in place; only a line that a
// block boundary cuts is copied to the front of the buffer, and of a line longer
// than any record only its first bytes are kept, so memory stays one block however
// large the file is.
#include "qset/qset_reader.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <bit>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <cstring>
#include <algorithm>
#include <atomic>
#include <exception>
#include <memory>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

namespace torgen {

namespace {

constexpr char kEndMarkByte = 26;
constexpr std::size_t kKeep = kLongestRecordLine + 1;  // bytes kept of an overlong line

// How a line ended.
enum class Ending : std::uint8_t { kLineEnd, kEndOfText, kEndMark };

// Turns lines into records and skipped lines for the visitor.
class LineSink {
 public:
  LineSink(SetVisitor& visitor, std::uint64_t first_line)
      : visitor_(visitor), line_(first_line), counts_only_(visitor.counts_records()) {}
  ~LineSink() { flush(); }
  LineSink(const LineSink&) = delete;
  LineSink& operator=(const LineSink&) = delete;

  bool counts_only() const { return counts_only_; }

  // One line without its LF; `overlong` when only its first kKeep bytes are there.
  void line(std::string_view text, std::uint64_t offset, bool overlong, Ending ending) {
    if (stopped_) return;
    if (ending != Ending::kLineEnd && text.empty()) return;  // the text ends at a line start
    if (!text.empty() && text.back() == '\r' && !overlong) text.remove_suffix(1);
    const std::uint64_t number = line_++;
    RecordItems items;
    int item = 0;
    LineFault fault = overlong || text.size() > kLongestRecordLine ? LineFault::kLineTooLong
                                                                    : parse_record_line(text, items, item);
    // A byte 26 cutting a line that does not read is why it does not read; a whole
    // record right before it is only missing its line end.
    if (ending == Ending::kEndMark && fault != LineFault::kNone) {
      fault = LineFault::kEndMarkInside;
      item = 0;
    }
    if (fault == LineFault::kNone) {
      if (counts_only_) {
        ++pending_;
      } else {
        stopped_ = !visitor_.record(RecordSeen{items, number, offset});
      }
    } else {
      flush();
      if (stopped_) return;
      if (text.size() > kKeep) text = text.substr(0, kKeep);
      stopped_ = !visitor_.skipped(LineSkipped{text, number, offset, fault, item});
    }
  }
  // A line the fast path read as a record.
  void record(const RecordItems& items, std::uint64_t offset) {
    stopped_ = !visitor_.record(RecordSeen{items, line_++, offset});
  }
  // `count` lines the counting path read as records (for a visitor that counts them).
  void records(std::uint64_t count) {
    line_ += count;
    pending_ += count;
  }
  // Tells the visitor the records counted since it was last told.
  void flush() {
    if (pending_ == 0 || stopped_) return;
    const std::uint64_t count = pending_;
    pending_ = 0;
    stopped_ = !visitor_.records_counted(count);
  }
  bool stopped() const { return stopped_; }

 private:
  SetVisitor& visitor_;
  std::uint64_t line_;
  bool counts_only_;
  std::uint64_t pending_ = 0;  // records counted, not yet told
  bool stopped_ = false;
};

// Hands every whole line of data[0, size) to the sink; the index where the last,
// unfinished line starts (size when there is none).
std::size_t scan_lines(const char* data, std::size_t size, std::uint64_t base, LineSink& sink,
                       bool& first_overlong, std::uint64_t first_offset) {
  std::size_t start = 0;
  while (start < size && !sink.stopped()) {
    const void* found = std::memchr(data + start, '\n', size - start);
    if (found == nullptr) break;
    const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    sink.line(std::string_view(data + start, end - start), start == 0 ? first_offset : base + start,
              first_overlong, Ending::kLineEnd);
    first_overlong = false;
    start = end + 1;
  }
  return start;
}

#if defined(__SSE2__)
// The fast path for whole blocks, where nearly every line is a record: one pass
// turns the block into bit masks of its quotes, commas and line feeds, 64 bytes to
// a word; then each line is judged from its bits without a branch per byte or per
// item. A line the masks do not show to be a record goes the careful way.
// Bytes the mask pass reads past the end of a block's data.
constexpr std::size_t kReadAhead = 64;

struct BlockMasks {
  std::vector<std::uint64_t> quotes, commas, line_feeds;

  // The masks of data[0, size); bits past size are whatever the bytes there are.
  void compute(const char* data, std::size_t size) {
    const std::size_t words = (size + 63) / 64;
    // Two words more, zero, for reading a line's bits across the end.
    quotes.assign(words + 2, 0);
    commas.assign(words + 2, 0);
    line_feeds.assign(words + 2, 0);
    const __m128i quote = _mm_set1_epi8('"');
    const __m128i comma = _mm_set1_epi8(',');
    const __m128i line_feed = _mm_set1_epi8('\n');
    for (std::size_t w = 0; w < words; ++w) {
      std::uint64_t q = 0, c = 0, l = 0;
      for (unsigned k = 0; k < 4; ++k) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 64 * w + 16 * k));
        q |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, quote)))} << (16 * k);
        c |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, comma)))} << (16 * k);
        l |= std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, line_feed)))} << (16 * k);
      }
      quotes[w] = q;
      commas[w] = c;
      line_feeds[w] = l;
    }
  }
};

// 64 bits of `mask` from bit `at` on.
[[gnu::always_inline]] inline std::uint64_t bits_at(const std::vector<std::uint64_t>& mask, std::size_t at) {
  const std::size_t w = at / 64;
  const unsigned off = at % 64;
  return off == 0 ? mask[w] : (mask[w] >> off) | (mask[w + 1] << (64 - off));
}

// The prefix parity of a word's bits: bit i is the XOR of bits 0..i.
[[gnu::always_inline]] inline std::uint64_t prefix_xor(std::uint64_t x) {
  x ^= x << 1;
  x ^= x << 2;
  x ^= x << 4;
  x ^= x << 8;
  x ^= x << 16;
  x ^= x << 32;
  return x;
}

// Whether the line data[start, start + length) is a record, from the masks; sets
// `items`. A record starts and ends with a quote and holds ten, and the bytes
// outside its items are exactly one comma after each closing quote but the last.
[[gnu::always_inline]] inline bool record_from_masks(const char* data, const BlockMasks& masks, std::size_t start, std::size_t length,
                       RecordItems& items) {
  if (length < 10 || length > kLongestRecordLine || data[start] != '"' || data[start + length - 1] != '"') {
    return false;
  }
  constexpr std::size_t kWords = (kLongestRecordLine + 63) / 64;
  std::uint64_t quotes[kWords];
  const std::size_t words = (length + 63) / 64;
  bool parity = false;       // inside an item at the end of the word before
  bool close_carry = false;  // a closing quote in the last bit of the word before
  for (std::size_t w = 0; w < words; ++w) {
    const std::size_t from = 64 * w;
    const std::uint64_t line = length - from >= 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << (length - from)) - 1;
    const std::uint64_t q = bits_at(masks.quotes, start + from) & line;
    const std::uint64_t c = bits_at(masks.commas, start + from);
    quotes[w] = q;
    const std::uint64_t raw = prefix_xor(q);
    const std::uint64_t inside = parity ? ~raw : raw;
    parity = parity != ((raw >> 63) != 0);
    std::uint64_t closing = q & ~inside;
    if (length - 1 - from < 64) closing &= ~(std::uint64_t{1} << (length - 1 - from));
    const std::uint64_t out = ~inside & ~q & line;
    const std::uint64_t followed = (closing << 1) | (close_carry ? 1 : 0);
    if (out != followed || (out & ~c) != 0) return false;
    close_carry = (closing >> 63) != 0;
  }
  // Exactly ten quotes: their places.
  std::size_t at[10];
  std::size_t w = 0;
  std::uint64_t bits = quotes[0];
  for (std::size_t k = 0; k < 10; ++k) {
    while (bits == 0) {
      if (++w == words) return false;
      bits = quotes[w];
    }
    at[k] = 64 * w + static_cast<std::size_t>(std::countr_zero(bits));
    bits &= bits - 1;
  }
  if (bits != 0) return false;
  while (++w < words) {
    if (quotes[w] != 0) return false;
  }
  for (std::size_t field = 0; field < items.size(); ++field) {
    const std::size_t size = at[2 * field + 1] - at[2 * field] - 1;
    if (size > kItemLimits[field]) return false;
    items[field] = std::string_view(data + start + at[2 * field] + 1, size);
  }
  return true;
}

// scan_lines for a whole block with kReadAhead readable bytes behind data[size].
std::size_t scan_block(const char* data, std::size_t size, std::uint64_t base, LineSink& sink, bool& first_overlong,
                       std::uint64_t first_offset, BlockMasks& masks) {
  masks.compute(data, size);
  const std::size_t words = (size + 63) / 64;
  std::size_t start = 0;
  std::size_t w = 0;
  std::uint64_t lfs = words > 0 ? masks.line_feeds[0] : 0;
  while (start < size && !sink.stopped()) {
    // The next line feed.
    while (lfs == 0) {
      if (++w >= words) return start;
      lfs = masks.line_feeds[w];
    }
    const std::size_t lf = 64 * w + static_cast<std::size_t>(std::countr_zero(lfs));
    lfs &= lfs - 1;
    if (lf >= size) return start;
    const std::uint64_t offset = start == 0 ? first_offset : base + start;
    const std::size_t length = lf > start && data[lf - 1] == '\r' ? lf - 1 - start : lf - start;
    RecordItems items;
    if (!first_overlong && record_from_masks(data, masks, start, length, items)) {
      sink.record(items, offset);
    } else {
      sink.line(std::string_view(data + start, lf - start), offset, first_overlong, Ending::kLineEnd);
    }
    first_overlong = false;
    start = lf + 1;
  }
  return start;
}
#else
constexpr std::size_t kReadAhead = 0;
struct BlockMasks {};
std::size_t scan_block(const char* data, std::size_t size, std::uint64_t base, LineSink& sink, bool& first_overlong,
                       std::uint64_t first_offset, BlockMasks&) {
  return scan_lines(data, size, base, sink, first_overlong, first_offset);
}
#endif

// The counting path, for a visitor that takes records by their number: each run of
// lines is checked against the grammar of a record line in 64-byte words of bit
// masks, with no per-byte branch and no visitor call per record. A line the masks
// show to be
//     " item " ( , " item " )*  [CR] LF
// (items without quotes or line feeds) is a record when it has exactly four
// separating commas and no item longer than its field; every other line goes the
// careful way, and the masks start again at the next line.
struct WordMasks {
  std::uint64_t quotes, commas, returns, line_feeds;
};

// The masks of data[0, 64); of those bytes only the first `valid` count (the rest,
// read ahead, are cut off by the caller).
[[gnu::always_inline]] inline WordMasks word_masks(const char* data, std::size_t valid) {
  WordMasks m{0, 0, 0, 0};
#if defined(__SSE2__)
  (void)valid;
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i comma = _mm_set1_epi8(',');
  const __m128i carriage_return = _mm_set1_epi8('\r');
  const __m128i line_feed = _mm_set1_epi8('\n');
  for (unsigned k = 0; k < 4; ++k) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + 16 * k));
    const auto bits = [&v, k](__m128i byte) {
      return std::uint64_t{static_cast<std::uint16_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, byte)))} << (16 * k);
    };
    m.quotes |= bits(quote);
    m.commas |= bits(comma);
    m.returns |= bits(carriage_return);
    m.line_feeds |= bits(line_feed);
  }
#else
  for (std::size_t i = 0; i < valid && i < 64; ++i) {
    const std::uint64_t bit = std::uint64_t{1} << i;
    if (data[i] == '"') m.quotes |= bit;
    if (data[i] == ',') m.commas |= bit;
    if (data[i] == '\r') m.returns |= bit;
    if (data[i] == '\n') m.line_feeds |= bit;
  }
#endif
  return m;
}


// Where a run of counted records stopped: at the start of a line that is not
// plainly a record (`plain` false), or of the unfinished line at the end.
struct RunEnd {
  std::size_t line_start;
  bool plain;
};

// Counts the record lines of data[start, size) from the line start `start` (with
// kReadAhead readable bytes behind data[size]) into the sink, with `masks` making
// the masks of a word.
template <WordMasks (*masks)(const char*, std::size_t), std::uint64_t (*parity)(std::uint64_t)>
[[gnu::always_inline]] inline RunEnd count_run_with(const char* data, std::size_t size, std::size_t start,
                                                    LineSink& sink) {
  std::uint64_t counted = 0;
  std::size_t line_start = start;
  std::size_t previous = 0;  // the last separating comma of the line
  std::size_t commas = 0;
  bool unfit = false;        // an item too long, or a fifth comma
  std::uint64_t inside = 0;  // all ones when the word before ended inside an item
  std::uint64_t close_carry = 0, return_carry = 0;
  std::uint64_t separator_carry = 1;  // the run starts as after a line feed
  for (std::size_t p = start; p < size; p += 64) {
    const std::size_t valid = std::min<std::size_t>(64, size - p);
    const std::uint64_t in_range = valid == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << valid) - 1;
    const WordMasks m = masks(data + p, valid);
    const std::uint64_t q = m.quotes & in_range;
    const std::uint64_t c = m.commas & in_range;
    const std::uint64_t r = m.returns & in_range;
    const std::uint64_t l = m.line_feeds & in_range;
    const std::uint64_t in = parity(q) ^ inside;  // an opening quote and its item
    inside = (in >> 63) != 0 ? ~std::uint64_t{0} : 0;
    const std::uint64_t open = q & in;
    const std::uint64_t close = q & ~in;
    const std::uint64_t out = ~in & ~q & in_range;
    const std::uint64_t separators = (out & c) | l;
    const std::uint64_t returns = out & r;
    const std::uint64_t after_close = (close << 1) | close_carry;
    const std::uint64_t after_return = (returns << 1) | return_carry;
    const std::uint64_t after_separator = (separators << 1) | separator_carry;
    close_carry = close >> 63;
    return_carry = returns >> 63;
    separator_carry = separators >> 63;
    const std::uint64_t faults =
        ((out & ~(c | r | l)) |                        // a byte outside the items
         (l & in) |                                    // a line feed inside an item
         ((out & (c | r)) & ~after_close) |            // a comma or CR not after an item
         (l & ~(after_close | after_return)) |         // a line feed not after an item or its CR
         (open ^ after_separator) |                    // an item not after a comma or a line start
         (after_close & ~out) |                        // an item not followed by a separator
         (after_return & ~l)) &                        // a CR not followed by the line feed
        in_range;
    std::uint64_t marks = separators;
    if (faults != 0) marks &= (faults & (~faults + 1)) - 1;  // those before the first fault
    while (marks != 0) {
      const std::size_t at = p + static_cast<std::size_t>(std::countr_zero(marks));
      marks &= marks - 1;
      if (data[at] == ',') {
        if (commas == 4) {
          unfit = true;
        } else {
          const std::size_t item = commas == 0 ? at - line_start - 2 : at - previous - 3;
          unfit = unfit || item > kItemLimits[commas];
          ++commas;
        }
        previous = at;
        continue;
      }
      const std::size_t end = data[at - 1] == '\r' ? at - 1 : at;
      if (unfit || commas != 4 || end - previous - 3 > kItemLimits[4]) {
        sink.records(counted);
        return {line_start, false};
      }
      ++counted;
      line_start = at + 1;
      commas = 0;
      unfit = false;
    }
    if (faults != 0) {
      sink.records(counted);
      return {line_start, false};
    }
  }
  sink.records(counted);
  return {line_start, true};
}

RunEnd count_run_portable(const char* data, std::size_t size, std::size_t start, LineSink& sink) {
  return count_run_with<word_masks, prefix_xor>(data, size, start, sink);
}

#if defined(__x86_64__) && defined(__GNUC__)
// Where the processor has AVX2, the masks of a word take two 32-byte steps, and the
// prefix parity one carry-less multiply by all ones.
[[gnu::target("pclmul")]] inline std::uint64_t prefix_xor_clmul(std::uint64_t x) {
  const __m128i product = _mm_clmulepi64_si128(_mm_set_epi64x(0, static_cast<long long>(x)), _mm_set1_epi8(-1), 0);
  return static_cast<std::uint64_t>(_mm_cvtsi128_si64(product));
}

[[gnu::target("avx2"), gnu::always_inline]] inline std::uint64_t half_mask(__m256i v, char byte) {
  return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8(byte))));
}

[[gnu::target("avx2")]] inline WordMasks word_masks_avx2(const char* data, std::size_t) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + 32));
  return {half_mask(low, '"') | half_mask(high, '"') << 32, half_mask(low, ',') | half_mask(high, ',') << 32,
          half_mask(low, '\r') | half_mask(high, '\r') << 32, half_mask(low, '\n') | half_mask(high, '\n') << 32};
}

[[gnu::target("avx2,bmi,bmi2,pclmul")]] RunEnd count_run_avx2(const char* data, std::size_t size, std::size_t start,
                                                               LineSink& sink) {
  return count_run_with<word_masks_avx2, prefix_xor_clmul>(data, size, start, sink);
}

RunEnd count_run(const char* data, std::size_t size, std::size_t start, LineSink& sink) {
  static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi") &&
                           __builtin_cpu_supports("bmi2") && __builtin_cpu_supports("pclmul");
  return avx2 ? count_run_avx2(data, size, start, sink) : count_run_portable(data, size, start, sink);
}
#else
RunEnd count_run(const char* data, std::size_t size, std::size_t start, LineSink& sink) {
  return count_run_portable(data, size, start, sink);
}
#endif

// scan_block for a visitor that counts records (kReadAhead readable bytes behind
// data[size]).
std::size_t count_block(const char* data, std::size_t size, std::uint64_t base, LineSink& sink, bool& first_overlong,
                        std::uint64_t first_offset) {
  std::size_t start = 0;
  while (start < size && !sink.stopped()) {
    if (!first_overlong) {
      const RunEnd run = count_run(data, size, start, sink);
      if (run.plain) return run.line_start;
      start = run.line_start;
    }
    // The line at `start` goes the careful way, when it is whole.
    const void* found = std::memchr(data + start, '\n', size - start);
    if (found == nullptr) return start;
    const auto end = static_cast<std::size_t>(static_cast<const char*>(found) - data);
    sink.line(std::string_view(data + start, end - start), start == 0 ? first_offset : base + start, first_overlong,
              Ending::kLineEnd);
    first_overlong = false;
    start = end + 1;
  }
  return start;
}

std::string error_message(const std::string& name, int error) { return name + ": " + std::strerror(error); }

}  // namespace

std::string describe_fault(LineFault fault, int item) {
  switch (fault) {
    case LineFault::kNone: return "a record";
    case LineFault::kNotFiveItems: return "not five quoted items";
    case LineFault::kUnclosedQuote: return "unclosed quote";
    case LineFault::kEndMarkInside: return "byte 26 inside the line";
    case LineFault::kItemTooLong:
      return "item " + std::to_string(item) + " longer than " +
             std::to_string(kItemLimits[static_cast<std::size_t>(item - 1)]) + " bytes";
    case LineFault::kLineTooLong: return "line longer than " + std::to_string(kLongestRecordLine) + " bytes";
  }
  return "?";
}

LineFault parse_record_line(std::string_view line, RecordItems& items, int& item) {
  std::size_t at = 0;
  for (std::size_t field = 0; field < items.size(); ++field) {
    if (field > 0) {
      if (at >= line.size() || line[at] != ',') return LineFault::kNotFiveItems;
      ++at;
    }
    if (at >= line.size() || line[at] != '"') return LineFault::kNotFiveItems;
    const std::size_t close = line.find('"', at + 1);
    if (close == std::string_view::npos) return LineFault::kUnclosedQuote;
    items[field] = line.substr(at + 1, close - at - 1);
    at = close + 1;
  }
  if (at != line.size()) return LineFault::kNotFiveItems;
  for (std::size_t field = 0; field < items.size(); ++field) {
    if (items[field].size() > kItemLimits[field]) {
      item = static_cast<int>(field + 1);
      return LineFault::kItemTooLong;
    }
  }
  return LineFault::kNone;
}

void read_set_text(std::string_view bytes, SetVisitor& visitor, std::uint64_t first_offset, std::uint64_t first_line) {
  const std::size_t mark = bytes.find(kEndMarkByte);
  const std::string_view text = bytes.substr(0, mark);
  LineSink sink(visitor, first_line);
  bool overlong = false;
  const std::size_t rest = scan_lines(text.data(), text.size(), first_offset, sink, overlong, first_offset);
  sink.line(text.substr(rest), first_offset + rest, false,
            mark == std::string_view::npos ? Ending::kEndOfText : Ending::kEndMark);
}

SetReading read_set_bytes(std::string_view bytes) {
  class Collect final : public SetVisitor {
   public:
    explicit Collect(SetReading& out) : out_(out) {}
    bool record(const RecordSeen& r) override {
      out_.records.push_back({std::string(r.items[0]), std::string(r.items[1]), std::string(r.items[2]),
                              std::string(r.items[3]), std::string(r.items[4])});
      return true;
    }
    bool skipped(const LineSkipped& line) override {
      out_.unreadable.emplace_back(line.text);
      return true;
    }

   private:
    SetReading& out_;
  };
  SetReading reading;
  Collect collect(reading);
  read_set_text(bytes, collect);
  return reading;
}

SetFile::SetFile(const std::string& path, std::string shown_name) : name_(std::move(shown_name)) {
  // Non-blocking, so that a FIFO of that name is refused instead of waited on.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd_ < 0) throw SetFileError(error_message(name_, errno));
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    const int error = errno;
    ::close(fd_);
    throw SetFileError(error_message(name_, error));
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd_);
    throw SetFileError(name_ + (S_ISDIR(info.st_mode) ? ": Is a directory" : ": Not a regular file"));
  }
  modified_ns_ = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

SetFile::~SetFile() {
  if (fd_ >= 0) ::close(fd_);
}

// The shared lock for the time of a reading. The writer holds its exclusive lock for
// one record at a time: waiting here is waiting for that record to be whole.
class SharedLock {
 public:
  SharedLock(int fd, const std::string& name) : fd_(fd) {
    while (::flock(fd_, LOCK_SH) != 0) {
      if (errno != EINTR) throw SetFileError(error_message(name, errno));
    }
  }
  ~SharedLock() { ::flock(fd_, LOCK_UN); }
  SharedLock(const SharedLock&) = delete;
  SharedLock& operator=(const SharedLock&) = delete;

 private:
  int fd_;
};

void SetFile::read(SetVisitor& visitor, std::uint64_t offset, std::uint64_t line, std::size_t block) {
  const SharedLock lock(fd_, name_);
  read_unlocked(visitor, offset, line, block, ~std::uint64_t{0}, nullptr);
}

namespace {

class Counting final : public SetVisitor {
 public:
  bool record(const RecordSeen&) override {
    ++count.records;
    return true;
  }
  bool skipped(const LineSkipped&) override {
    ++count.skipped;
    return true;
  }
  bool counts_records() const override { return true; }
  bool records_counted(std::uint64_t n) override {
    count.records += n;
    return true;
  }
  SetCount count;
};

// The least a reading thread takes, since a thread costs about as much to start as
// reading some hundred kilobytes: a set of 100,000 questions (7.6 MB) is read by
// four threads, where six or eight took longer.
constexpr std::uint64_t kPartBytes = std::uint64_t{2} << 20;

// A thread for `job` that takes no signal: the program's are its main thread's.
// Throws std::system_error when none is to be had.
std::thread start_without_signals(std::function<void()> job) {
  sigset_t all, found;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, &found);
  try {
    std::thread thread(std::move(job));
    pthread_sigmask(SIG_SETMASK, &found, nullptr);
    return thread;
  } catch (...) {
    pthread_sigmask(SIG_SETMASK, &found, nullptr);
    throw;
  }
}

// The buffer a reading in blocks of `block` bytes needs.
std::size_t buffer_size(std::size_t block) { return kKeep + std::max(block, kKeep) + kReadAhead; }

}  // namespace

unsigned SetFile::parts_for(unsigned most) const {
  struct stat info {};
  if (::fstat(fd_, &info) != 0) return 1;
  // The processors this process may run on (taskset, a container's cpuset), not all
  // the machine has.
  cpu_set_t usable;
  CPU_ZERO(&usable);
  const unsigned cores = ::sched_getaffinity(0, sizeof usable, &usable) == 0
                             ? static_cast<unsigned>(std::max(1, CPU_COUNT(&usable)))
                             : std::max(1u, std::thread::hardware_concurrency());
  return static_cast<unsigned>(
      std::min<std::uint64_t>({most, cores, static_cast<std::uint64_t>(info.st_size) / kPartBytes + 1}));
}

struct PartsReading::State {
  State(SetFile& set_file, std::vector<SetVisitor*> part_visitors, std::size_t thread_count)
      : file(set_file),
        visitors(std::move(part_visitors)),
        parts(visitors.size()),
        readers(std::min(thread_count, parts) + 1) {
    lock.emplace(file.fd_, file.name_);
    struct stat info {};
    if (::fstat(file.fd_, &info) != 0) throw SetFileError(error_message(file.name_, errno));
    size = static_cast<std::uint64_t>(info.st_size);
    ended.assign(parts, 0);
    failures.resize(parts);
    // A buffer for each reader (the threads and the waiter), from here: the threads
    // then take no memory of their own.
    buffers.reset(new char[readers * kEach]);
  }

  // Where part k starts: at the first line start at or after its share of the
  // bytes (part `parts` is the end). Each reader finds its parts' own ends.
  std::uint64_t boundary(std::size_t k) const {
    if (k == 0) return 0;
    if (k == parts) return ~std::uint64_t{0};
    std::uint64_t at = size * k / parts;
    char chunk[4096];
    while (at > 0) {
      ssize_t got;
      do {
        got = ::pread(file.fd_, chunk, sizeof chunk, static_cast<off_t>(at - 1));
      } while (got < 0 && errno == EINTR);
      if (got < 0) throw SetFileError(error_message(file.name_, errno));
      if (got == 0) return size;
      const void* lf = std::memchr(chunk, '\n', static_cast<std::size_t>(got));
      if (lf != nullptr) return at + static_cast<std::uint64_t>(static_cast<const char*>(lf) - chunk);
      at += static_cast<std::uint64_t>(got);
    }
    return at;
  }

  // Reads parts until none is left unclaimed, as reader `reader`.
  void read_parts(std::size_t reader) {
    for (std::size_t k = next.fetch_add(1); k < parts; k = next.fetch_add(1)) {
      try {
        ended[k] = file.read_unlocked(*visitors[k], boundary(k), 1, kBlock, boundary(k + 1),
                                      buffers.get() + reader * kEach)
                       ? 1
                       : 0;
      } catch (...) {
        failures[k] = std::current_exception();
      }
      // The last part read wakes the waiter; its threads are joined only later, so
      // that no thread's end is waited for.
      if (done.fetch_add(1) + 1 == parts) done.notify_all();
    }
  }

  // Blocks of 32 KiB, not kWholeSetBlock: each reader's buffer is fresh memory, and
  // the first touch of its pages costs more than the larger reads save.
  static constexpr std::size_t kBlock = std::size_t{1} << 15;
  static constexpr std::size_t kEach = kKeep + kBlock + kReadAhead;
  SetFile& file;
  std::vector<SetVisitor*> visitors;
  std::size_t parts;
  std::size_t readers;
  std::optional<SharedLock> lock;
  std::uint64_t size = 0;  // of the file, when the lock was had
  std::vector<char> ended;
  std::vector<std::exception_ptr> failures;
  std::unique_ptr<char[]> buffers;
  std::atomic<std::size_t> next{0};
  std::atomic<std::size_t> done{0};
  std::vector<std::thread> threads;
  std::optional<std::size_t> result;
};

PartsReading::PartsReading(SetFile& file, std::vector<SetVisitor*> visitors, std::size_t threads)
    : state_(std::make_unique<State>(file, std::move(visitors), threads)) {
  State& state = *state_;
  try {
    for (std::size_t t = 1; t < state.readers; ++t) {
      state.threads.push_back(start_without_signals([&state, t] { state.read_parts(t); }));
    }
  } catch (const std::system_error&) {
    // Fewer threads to be had: wait() reads the rest.
  }
}

PartsReading::~PartsReading() {
  // Unwaited for (the program ends first): the parts not yet begun are left unread.
  state_->next.store(state_->parts);
  for (std::thread& thread : state_->threads) thread.join();
}

std::size_t PartsReading::wait() {
  State& state = *state_;
  if (state.result) return *state.result;
  state.read_parts(0);
  for (std::size_t done = state.done.load(); done < state.parts; done = state.done.load()) state.done.wait(done);
  state.lock.reset();
  state.buffers.reset();
  std::size_t holding = state.parts;
  for (std::size_t k = 0; k < state.parts; ++k) {
    if (state.failures[k]) std::rethrow_exception(state.failures[k]);
    if (state.ended[k] != 0) {
      holding = k + 1;  // the text ends at a byte 26 in this part
      break;
    }
  }
  state.result = holding;
  return holding;
}

std::size_t SetFile::read_in_parts(const std::vector<SetVisitor*>& visitors) {
  PartsReading reading(*this, visitors, visitors.empty() ? 0 : visitors.size() - 1);
  return reading.wait();
}

namespace {

// The counters of a count in parts, and what the first `counted` of them counted.
std::vector<SetVisitor*> visitors_of(std::vector<Counting>& counters) {
  std::vector<SetVisitor*> all;
  for (Counting& c : counters) all.push_back(&c);
  return all;
}

SetCount total_of(const std::vector<Counting>& counters, std::size_t counted) {
  SetCount total;
  for (std::size_t k = 0; k < counted; ++k) {
    total.records += counters[k].count.records;
    total.skipped += counters[k].count.skipped;
  }
  return total;
}

}  // namespace

// A count ahead reads a large set in four times as many parts as it has threads, so
// that the parts left when the waiter comes are shared between it and the threads.
constexpr unsigned kPartsPerThread = 4;

struct CountAhead::State {
  explicit State(SetFile& file, unsigned threads)
      : counters(threads > 1 ? threads * kPartsPerThread : 1), reading(file, visitors_of(counters), threads) {}
  std::vector<Counting> counters;
  PartsReading reading;  // after the counters it reads into
};

CountAhead::CountAhead(SetFile& file) : state_(std::make_unique<State>(file, file.parts_for(8))) {}
CountAhead::~CountAhead() = default;

SetCount CountAhead::result() { return total_of(state_->counters, state_->reading.wait()); }

SetCount SetFile::count() {
  std::vector<Counting> counters(parts_for(8));
  return total_of(counters, read_in_parts(visitors_of(counters)));
}

bool SetFile::read_unlocked(SetVisitor& visitor, std::uint64_t offset, std::uint64_t line, std::size_t block,
                            std::uint64_t end, char* buffer) {
  if (block < kKeep) block = kKeep;
  // Room behind a block and a kept line for the fast path's reads ahead.
  std::unique_ptr<char[]> own;
  if (buffer == nullptr) {
    own.reset(new char[buffer_size(block)]);
    buffer = own.get();
  }
  char* const data = buffer;
  LineSink sink(visitor, line);
  BlockMasks masks;
  std::size_t kept = 0;           // bytes of the unfinished line at the front
  std::uint64_t kept_offset = offset;  // the file offset of that line
  bool overlong = false;          // that line is longer than kKeep; only kKeep kept
  std::uint64_t position = offset;
  for (;;) {
    const std::size_t want = position >= end ? 0 : static_cast<std::size_t>(std::min<std::uint64_t>(block, end - position));
    ssize_t got = 0;
    while (want > 0 && (got = ::pread(fd_, data + kept, want, static_cast<off_t>(position))) < 0 && errno == EINTR) {
    }
    if (got < 0) throw SetFileError(error_message(name_, errno));
    if (got == 0) {
      sink.line(std::string_view(data, kept), kept_offset, overlong, Ending::kEndOfText);
      sink.flush();
      return false;
    }
    std::memset(data + kept + got, 0, kReadAhead);  // what the fast path reads ahead is not the file's
    // data[i] for i >= kept is the byte at base + i (the kept bytes of an overlong
    // line are not; only whole lines after it need their offsets).
    const std::uint64_t base = position - kept;
    position += static_cast<std::uint64_t>(got);
    std::size_t size = kept + static_cast<std::size_t>(got);
    const void* mark = std::memchr(data + kept, kEndMarkByte, static_cast<std::size_t>(got));
    if (mark != nullptr) size = static_cast<std::size_t>(static_cast<const char*>(mark) - data);
    // With an overlong line in front, its kept bytes and the new ones are not one
    // text; only its end matters, and scan_lines hands it on flagged.
    const std::size_t rest = sink.counts_only() ? count_block(data, size, base, sink, overlong, kept_offset)
                                                : scan_block(data, size, base, sink, overlong, kept_offset, masks);
    if (sink.stopped()) return false;
    if (mark != nullptr) {
      sink.line(std::string_view(data + rest, size - rest), rest == 0 ? kept_offset : base + rest, overlong,
                Ending::kEndMark);
      sink.flush();
      return !sink.stopped();
    }
    // The unfinished line moves to the front (of an overlong one, its first bytes).
    const std::uint64_t rest_offset = rest == 0 ? kept_offset : base + rest;
    if (rest != 0) overlong = false;
    const std::size_t unfinished = size - rest;
    if (unfinished > kKeep) overlong = true;
    const std::size_t keep = unfinished > kKeep ? kKeep : unfinished;
    if (rest != 0) std::memmove(data, data + rest, keep);
    kept = keep;
    kept_offset = rest_offset;
  }
}

ReadingAhead::ReadingAhead(std::function<void()> job) : job_(std::move(job)) {
  try {
    thread_ = start_without_signals([this] {
      try {
        job_();
      } catch (...) {
        failure_ = std::current_exception();
      }
    });
  } catch (const std::system_error&) {
    // No thread: wait() does the job.
  }
}

ReadingAhead::~ReadingAhead() {
  if (thread_.joinable()) thread_.join();
}

void ReadingAhead::wait() {
  if (waited_) return;
  waited_ = true;
  if (thread_.joinable()) {
    thread_.join();
  } else {
    job_();
  }
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
}

std::vector<std::string> list_set_files(const std::string& directory) {
  std::vector<std::string> names;
  DIR* dir = ::opendir(directory.c_str());
  if (dir == nullptr) return names;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.size() < 4) continue;
    const std::string_view extension = name.substr(name.size() - 4);
    if (extension[0] != '.' || (extension[1] | 0x20) != 'd' || (extension[2] | 0x20) != 'a' ||
        (extension[3] | 0x20) != 't') {
      continue;
    }
    struct stat info {};
    const std::string path = directory + "/" + std::string(name);
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    names.emplace_back(name);
  }
  ::closedir(dir);
  return names;
}

namespace {

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
    if (x != y) return false;
  }
  return true;
}

bool exists(const std::string& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

std::string find_set_file(const std::string& name) {
  if (name.empty()) return {};
  if (exists(name)) return name;
  const std::string with_extension = name + ".DAT";
  if (exists(with_extension)) return with_extension;
  // A name in any letter case: only in the directory named, and only when one file matches.
  const std::size_t slash = name.rfind('/');
  const std::string directory = slash == std::string::npos ? "." : (slash == 0 ? "/" : name.substr(0, slash));
  const std::string base = slash == std::string::npos ? name : name.substr(slash + 1);
  std::string found;
  for (const std::string& candidate : list_set_files(directory)) {
    if (equal_ignoring_case(candidate, base) || equal_ignoring_case(candidate, base + ".DAT")) {
      if (!found.empty()) return {};
      found = candidate;
    }
  }
  if (found.empty()) return {};
  return slash == std::string::npos ? found : directory + "/" + found;
}

}  // namespace torgen
