// nivor's command line and the tools for authors: --check, --list, --csv, --json,
// --import (quiz/import.h), --help and --version. They read the set as the round
// does and write plain text to standard output; --list, --csv and --json write the
// set's code page 437 bytes as the UTF-8 of the glyphs the screen shows.
#include <unistd.h>

#include <algorithm>
#include <array>
#include <memory>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "qset/qset_reader.h"
#include "quiz/import.h"
#include "quiz/progress.h"
#include "quiz/quiz.h"
#include "quiz/set_list.h"
#include "quiz/stderr_wait.h"
#include "quiz/study_options.h"
#include "screen/cp437.h"
#include "supervision/failed_start.h"
#include "posix/write_all.h"

#ifndef TORGEN_VERSION
// Must be a string literal, as run_tool joins it to its neighbours at compile time.
#define TORGEN_VERSION "0"
#endif

namespace torgen::quiz {

namespace {

// Printed in front of kHelp by --help only; a wrong command line gets a one-line hint instead.
constexpr std::string_view kUsage = "Usage: nivor [--shuffle] [--seed N] [SET]\n"
                                    "  or:  nivor --check [SET...]\n"
                                    "  or:  nivor --list|--csv|--json SET\n"
                                    "  or:  nivor --import [--dry-run] FILE SET\n"
                                    "  or:  nivor --study [--new N] SET\n"
                                    "  or:  nivor --progress [--json] [--new N] [SET...]\n";

// Ends with the sentence that leads to the link command. run_tool prints that line itself, because
// it holds the program's path, and then goes on with kHelpAfterLink.
constexpr std::string_view kHelp =
    "Play a round of a question set written by torgen, or check, list or export one.\n"
    "\n"
    "With no SET, shows the question sets of the working directory (every *.DAT)\n"
    "to choose from. SET is a set's file name, with or without .DAT.\n"
    "\n"
    "      --shuffle      ask the questions in a shuffled order (shown with its seed)\n"
    "      --seed N       shuffle with seed N, repeating a shuffled round\n"
    "      --check        read each SET (or every set here) and report each line\n"
    "                     that is not a record; exit status 1 when there is one\n"
    "      --list         print the questions of SET as numbered text\n"
    "      --csv          write the questions of SET as CSV (RFC 4180, UTF-8)\n"
    "      --json         write the questions of SET as JSON (UTF-8)\n"
    "      --import       append the questions of the CSV file FILE (as --csv\n"
    "                     writes it, or five columns without a header) to SET;\n"
    "                     each text must be one torgen's form would take; a row\n"
    "                     that is not is shown with its line, and nothing is\n"
    "                     written unless every row is right\n"
    "      --dry-run      with --import: check FILE, write nothing\n"
    "      --study        study SET: the questions due today, then new ones\n"
    "      --progress     show how far the study of each SET (or every set here)\n"
    "                     has come; with --json as JSON\n"
    "      --new N        at most N questions new in a day (20 unless given)\n"
    "      --help         display this help and exit\n"
    "      --version      output version information and exit\n"
    "\n"
    "An answer is right when it equals the set's answer with letter case and\n"
    "accents ignored (\xC3\xA9 and \xC3\x89 are e), each of . , ; : ! ? \" - taken as a blank,\n"
    "apostrophes dropped and blanks tidied: \"st peter\" is right for ST. PETER,\n"
    "\"kingdavid\" is not KING DAVID. + then counts a near answer as right.\n"
    "\n"
    "With standard input not a terminal, answers are read line by line and the\n"
    "round is written as plain text, both in UTF-8, also to a terminal, which is\n"
    "then left as it is. In a set directory, NIVOR.EXE is a link to\n"
    "nivor, so that torgen hands over to it:\n";

// The help's last part, after the line that makes the link.
constexpr std::string_view kHelpAfterLink =
    "\n"
    "A study keeps each question in one of five boxes: a new one is in box 1, a\n"
    "right answer moves it a box up, a wrong one back to box 1, and it is asked\n"
    "again at the end of the session. A question in box 1, 2, 3, 4 or 5 is due\n"
    "1, 2, 4, 8 or 16 days after its last answer. On the chooser F2 studies the\n"
    "marked set. The progress is kept in $XDG_STATE_HOME/nivor (by default\n"
    "~/.local/state/nivor), one file a set.\n"
    "\n"
    "The screen is in the terminal's own colours; TORGEN_COLORS=pc gives the PC's\n"
    "light grey and white on black.\n"
    "\n"
    "Exit status: 0 at a normal end, 1 when a set cannot be found or read (or,\n"
    "with --check, holds a line that is not a record; with --import, when a row\n"
    "is refused or the set cannot be written), 2 for a wrong command line,\n"
    "130 after a break.\n";

// Standard output in large writes; remembers a failed write for the exit status.
class Output {
 public:
  // Catches what a path without finish left in the buffer. A failure here can no longer reach the
  // exit status, so tools should end through finish.
  ~Output() { flush(); }
  void put(std::string_view bytes) {
    buffer_.append(bytes);
    // Checked after appending, so the buffer may pass 64 KiB by the length of one piece.
    if (buffer_.size() >= kChunk) flush();
  }
  void flush() {
    std::string_view rest = buffer_;
    // Once a write has failed, nothing more is tried; later output is thrown away below, so the
    // buffer does not grow while the tool runs to its end.
    while (!rest.empty() && error_ == 0) {
      const ssize_t put = ::write(STDOUT_FILENO, rest.data(), rest.size());
      if (put < 0) {
        if (errno == EINTR) continue;
        error_ = errno;
        break;
      }
      // write may take only part of the bytes, to a pipe for instance; the loop goes on with the
      // rest.
      rest.remove_prefix(static_cast<std::size_t>(put));
    }
    buffer_.clear();
  }
  // Forgets what is not written yet.
  void drop() { buffer_.clear(); }
  // flush; the status 1 and the message when a write failed.
  int finish(int status) {
    // The last bytes have to go out before error_ is looked at, since a full disk may show only
    // now. A failed write replaces whatever status the tool had with 1.
    flush();
    if (error_ == 0) return status;
    const std::string message = std::string("nivor: write error: ") + std::strerror(error_) + "\n";
    (void)!::write(STDERR_FILENO, message.data(), message.size());
    return 1;
  }

 private:
  static constexpr std::size_t kChunk = 1 << 16;
  std::string buffer_;
  int error_ = 0;
};

// The UTF-8 of each byte's glyph.
const std::array<std::string, 256>& utf8_glyphs() {
  // Built at the first call and kept until the program ends, so callers may hold references and
  // views into it.
  static const std::array<std::string, 256> table = [] {
    std::array<std::string, 256> t;
    for (int code = 0; code < 256; ++code) append_utf8(t[static_cast<std::size_t>(code)], cp437_to_unicode(static_cast<std::uint8_t>(code)));
    return t;
  }();
  return table;
}

void put_utf8(Output& out, std::string_view cp437) {
  const auto& glyphs = utf8_glyphs();
  // The cast keeps the index in 0 to 255; with a signed char, byte 0x82 would index at -126.
  for (const char c : cp437) out.put(glyphs[static_cast<std::uint8_t>(c)]);
}

// Opens the set a name stands for, or says why not on standard error.
std::unique_ptr<SetFile> open_set(const std::string& name) {
  const std::string path = find_set_file(name);
  try {
    // When nothing is found, the name as typed is tried, so that the resulting error speaks of
    // what the user wrote.
    const std::string& found = path.empty() ? name : path;
    return std::make_unique<SetFile>(found, shown_utf8(found));
  } catch (const SetFileError& error) {
    write_all(STDERR_FILENO, std::string("nivor: ") + error.what() + "\n");
    return nullptr;
  }
}

// Reads the one set of --list, --csv and --json with the visitor `make` gives; the
// exit status.
template <typename Make>
int export_set(const Options& options, Output& out, Make make) {
  // front() relies on parse_options, which lets these three modes through only with exactly one
  // set.
  const std::unique_ptr<SetFile> file = open_set(options.sets.front());
  if (!file) return 1;
  // Made only after the set is open, because the constructors of CsvWriter and JsonWriter already
  // put out their header or bracket, which a set that cannot be opened should not produce.
  auto writer = make();
  try {
    StderrWait waiter(file->name());
    file->read(writer, waiter);
  } catch (const WaitBroken&) {
    return kBreakStatus;
  } catch (const SetBusy& error) {
    out.drop();  // nothing of a set not read, not even the start of its form
    write_all(STDERR_FILENO, std::string("nivor: ") + error.what() + "\n");
    return 1;
  } catch (const SetFileError& error) {
    // What was read so far is sent first, so that on a terminal the error stands after the records
    // and not before them.
    out.flush();
    write_all(STDERR_FILENO, std::string("nivor: ") + error.what() + "\n");
    return 1;
  }
  // The order matters: close adds the form's ending, flush sends it all, and only then does the
  // note about skipped lines go to standard error.
  writer.close();
  out.flush();
  writer.note(file->name());
  return 0;
}

// Counts the lines skipped for the note on standard error.
class Exporter : public SetVisitor {
 public:
  bool skipped(const LineSkipped&) override {
    ++skipped_;
    return true;
  }
  // Not virtual: export_set knows the writer's exact type, so JsonWriter's own close hides this
  // one. A call through an Exporter reference would miss it.
  void close() {}
  void note(const std::string& name) const {
    // Silent when every line was a record, so a clean export writes nothing to standard error.
    if (skipped_ == 0) return;
    write_all(STDERR_FILENO, "nivor: " + name + ": " + std::to_string(skipped_) + (skipped_ == 1 ? " line" : " lines") +
              " skipped, not records (see nivor --check)\n");
  }

 protected:
  // Records written so far: the number in front of each question for Lister, the choice of
  // separator for JsonWriter.
  std::uint64_t count_ = 0;

 private:
  std::uint64_t skipped_ = 0;
};

// Prints each record as a numbered block, leaving out the second question line and the choices
// when they are empty; the answer and the verse are printed even if empty.
class Lister final : public Exporter {
 public:
  explicit Lister(Output& out) : out_(out) {}
  bool record(const RecordSeen& r) override {
    // The blank line goes before each question but the first, so the list does not end in one.
    if (count_ > 0) out_.put("\n");
    ++count_;
    const std::string number = std::to_string(count_) + ". ";
    // As wide as the number with its point and blank, so the lines below align with the question:
    // 4 columns for "12. ", 3 for "9. ".
    const std::string indent(number.size(), ' ');
    out_.put(number);
    put_utf8(out_, r.items[0]);
    out_.put("\n");
    if (!r.items[1].empty()) {
      out_.put(indent);
      put_utf8(out_, r.items[1]);
      out_.put("\n");
    }
    if (!r.items[2].empty()) {
      out_.put(indent + "Choices: ");
      put_utf8(out_, r.items[2]);
      out_.put("\n");
    }
    out_.put(indent + "Answer: ");
    put_utf8(out_, r.items[3]);
    out_.put("\n" + indent + "Verse: ");
    put_utf8(out_, r.items[4]);
    out_.put("\n");
    return true;
  }

 private:
  Output& out_;
};

// In the order of RecordSeen's items, since both CsvWriter and JsonWriter pair names and texts by
// index. They are also what a reader of the exported data looks up, so renaming one changes the
// format.
constexpr std::array<std::string_view, 5> kFieldNames = {"question_line1", "question_line2", "choices", "answer",
                                                         "verse"};

class CsvWriter final : public Exporter {
 public:
  // The header goes out on construction, so a set without records still gives a CSV with its
  // column names.
  explicit CsvWriter(Output& out) : out_(out) {
    for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
      if (i > 0) out_.put(",");
      out_.put(kFieldNames[i]);
    }
    out_.put("\r\n");
  }
  bool record(const RecordSeen& r) override {
    const auto& glyphs = utf8_glyphs();
    for (std::size_t i = 0; i < r.items.size(); ++i) {
      // Every field is quoted, empty ones too, so commas within a text need no check of their own.
      out_.put(i == 0 ? "\"" : ",\"");
      // A quote within a text is doubled, so SAY "AMEN" is written as "SAY ""AMEN""". Other bytes
      // go out as their glyphs; the view points into the static table and stays valid.
      for (const char c : r.items[i]) out_.put(c == '"' ? std::string_view("\"\"") : glyphs[static_cast<std::uint8_t>(c)]);
      out_.put("\"");
    }
    out_.put("\r\n");
    return true;
  }

 private:
  Output& out_;
};

// Writes one array with an object per record, piece by piece, so the set is never held in memory
// as a whole. The constructor opens the array and close must end it.
class JsonWriter final : public Exporter {
 public:
  explicit JsonWriter(Output& out) : out_(out) { out_.put("["); }
  bool record(const RecordSeen& r) override {
    // The comma is written before each record but the first, because it is not known while writing
    // whether another record will follow.
    out_.put(count_++ == 0 ? "\n  {" : ",\n  {");
    const auto& glyphs = utf8_glyphs();
    for (std::size_t i = 0; i < r.items.size(); ++i) {
      out_.put(i == 0 ? "\"" : ", \"");
      out_.put(kFieldNames[i]);
      out_.put("\": \"");
      for (const char c : r.items[i]) {
        const auto code = static_cast<std::uint8_t>(c);
        // These two would end or alter the JSON string, so each gets a backslash in front.
        if (c == '"' || c == '\\') {
          out_.put(c == '"' ? "\\\"" : "\\\\");
        } else {
          out_.put(glyphs[code]);
        }
      }
      out_.put("\"");
    }
    out_.put("}");
    return true;
  }
  // No record gives "[]" on one line; otherwise the bracket goes on a line of its own after the
  // last object.
  void close() { out_.put(count_ == 0 ? "]\n" : "\n]\n"); }

 private:
  Output& out_;
};

// --check of one set: a line for each line that is not a record, then the counts.
class Checker final : public SetVisitor {
 public:
  // Takes its own copy of the name, which starts every line it reports.
  Checker(Output& out, std::string name) : out_(out), name_(std::move(name)) {}
  bool record(const RecordSeen&) override {
    ++records_;
    return true;
  }
  bool skipped(const LineSkipped& line) override {
    ++skipped_;
    // Name, line number and fault parted by colons, as compilers report, so an editor can jump to
    // the place: GENESIS.DAT:12: and then the fault.
    out_.put(name_ + ":" + std::to_string(line.line) + ": " + describe_fault(line.fault, line.item) + "\n");
    return true;
  }
  // Called by check_sets only after the whole set was read, since the counts would otherwise cover
  // just a part of it.
  void summary() {
    out_.put(name_ + ": " + std::to_string(records_) + (records_ == 1 ? " record" : " records") + " read, " +
             std::to_string(skipped_) + (skipped_ == 1 ? " line" : " lines") + " skipped\n");
  }
  std::uint64_t skipped_count() const { return skipped_; }

 private:
  Output& out_;
  std::string name_;
  std::uint64_t records_ = 0;
  std::uint64_t skipped_ = 0;
};

int check_sets(const Options& options, Output& out) {
  const std::optional<std::vector<std::string>> names = named_or_here(options.sets);
  if (!names) return 1;
  int status = 0;
  for (const std::string& name : *names) {
    const std::unique_ptr<SetFile> file = open_set(name);
    if (!file) {
      // A set that cannot be opened makes the status 1 but does not stop the check of the others;
      // open_set has already said why.
      status = 1;
      continue;
    }
    Checker checker(out, file->name());
    try {
      StderrWait waiter(file->name());
      file->read(checker, waiter);
    } catch (const WaitBroken&) {
      // A break ends the whole run, not only this set. The reports already buffered are still
      // written, by finish in run_tool.
      return kBreakStatus;
    } catch (const SetFileError& error) {
      // Sends the faults found so far before the message, keeping the two streams in order when
      // both go to the terminal.
      out.flush();
      write_all(STDERR_FILENO, std::string("nivor: ") + error.what() + "\n");
      status = 1;
      continue;
    }
    checker.summary();
    // The status only ever goes from 0 to 1, so one faulty set counts even when later ones are
    // right.
    if (checker.skipped_count() > 0) status = 1;
  }
  return status;
}

bool parse_number(std::string_view text, std::uint64_t& value) {
  // The largest 64-bit value, 18446744073709551615, has 20 digits, so anything longer is refused,
  // even if only leading zeros make it so.
  if (text.empty() || text.size() > 20) return false;
  std::uint64_t v = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
    const auto digit = static_cast<std::uint64_t>(c - '0');
    // Tests before multiplying, since unsigned overflow would wrap unnoticed. With v at
    // 1844674407370955161 a next digit 5 passes and gives the maximum, while a 6 lowers the limit
    // to 1844674407370955160 and is refused.
    if (v > (UINT64_MAX - digit) / 10) return false;
    v = v * 10 + digit;
  }
  // Written only on success; on false the caller's value is as it was.
  value = v;
  return true;
}

}  // namespace

std::string mode_clash(std::string_view option) {
  std::string text = "option '";
  text += option;
  text += "' cannot go with another of --check, --list, --csv, --json, --import, --progress";
  return text;
}

Options parse_options(int argc, char** argv) {
  Options options;
  // Tells a mode chosen by an option from the mode Options starts with. It is handed to
  // study_option too, so its options and those handled here see each other.
  bool mode_given = false;
  // Returns a copy of the options with the error in it, so a caller can leave with it in one
  // statement.
  auto usage_error = [&](std::string message) {
    options.mode = Options::Mode::kUsageError;
    options.error = std::move(message);
    return options;
  };
  auto set_mode = [&](Options::Mode mode, std::string_view option) {
    // Giving the same mode twice is accepted; a second, different one fails and leaves its message
    // in options.error for the caller to pass on.
    if (mode_given && options.mode != mode) {
      options.error = mode_clash(option);
      return false;
    }
    mode_given = true;
    options.mode = mode;
    return true;
  };
  bool only_names = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // A lone "-" and an empty argument count as names, and so does everything after "--", which
    // allows a set whose name begins with a dash.
    if (only_names || arg.size() < 2 || arg[0] != '-') {
      options.sets.emplace_back(arg);
      continue;
    }
    if (arg == "--") {
      only_names = true;
    } else if (arg == "--help") {
      // Returns at once, so what follows --help is not looked at and cannot cause an error; a
      // wrong option before it has already ended the parsing.
      options.mode = Options::Mode::kHelp;
      return options;
    } else if (arg == "--version") {
      options.mode = Options::Mode::kVersion;
      return options;
    } else if (arg == "--shuffle") {
      options.shuffle = true;
    } else if (arg == "--seed" || arg.starts_with("--seed=")) {
      std::string_view value;
      if (arg == "--seed") {
        if (i + 1 >= argc) return usage_error("option '--seed' requires an argument");
        // Takes the next argument whatever it looks like and moves i past it, so it is not read
        // again as an option or a name.
        value = argv[++i];
      } else {
        // 7 is the length of "--seed=". With nothing after it the value is empty, which
        // parse_number refuses.
        value = arg.substr(7);
      }
      std::uint64_t seed = 0;
      if (!parse_number(value, seed)) return usage_error("invalid seed '" + std::string(value) + "'");
      options.seed = seed;
      // A seed without --shuffle still shuffles, as it would have no use otherwise.
      options.shuffle = true;
    } else if (const std::optional<std::string> wrong = study_option(argc, argv, i, options, mode_given)) {
      // Three answers: no value means the option is not one of study_option's and the branches
      // below try it; an empty text means it was taken; any other text is the error.
      if (!wrong->empty()) return usage_error(*wrong);
    } else if (arg == "--import") {
      if (!set_mode(Options::Mode::kImport, arg)) return usage_error(options.error);
    } else if (arg == "--dry-run") {
      options.dry_run = true;
    } else if (arg == "--check" || arg == "--list" || arg == "--csv" || arg == "--json") {
      // The condition above admits just four options, so what is left after three comparisons is
      // --json.
      const Options::Mode mode = arg == "--check"  ? Options::Mode::kCheck
                                 : arg == "--list" ? Options::Mode::kList
                                 : arg == "--csv"  ? Options::Mode::kCsv
                                                   : Options::Mode::kJson;
      if (!set_mode(mode, arg)) return usage_error(options.error);
    } else {
      return usage_error(std::string(arg.starts_with("--") ? "unrecognized option '" : "invalid option '") +
                         std::string(arg) + "'");
    }
  }
  // Checked after the loop, when all options are known, so the result does not depend on their
  // order.
  if (const std::string wrong = study_options_conflict(options); !wrong.empty()) return usage_error(wrong);
  switch (options.mode) {
    case Options::Mode::kList:
    case Options::Mode::kCsv:
    case Options::Mode::kJson:
      if (options.sets.size() != 1) return usage_error(options.sets.empty() ? "a set to read is required" : "only one set can be read");
      break;
    case Options::Mode::kPlay:
      // No set at all is fine here: the round then starts from the chooser.
      if (options.sets.size() > 1) return usage_error("only one set can be played");
      break;
    case Options::Mode::kImport:
      // The first name is the CSV file, the second the set.
      if (options.sets.size() != 2) return usage_error("--import needs a CSV file and a set to append to");
      options.import_file = options.sets.front();
      // Removes the CSV file's name, so that sets.front() is the set to append to, as run_tool
      // expects.
      options.sets.erase(options.sets.begin());
      break;
    default:
      break;
  }
  // Also left until now, so that --dry-run may stand before --import on the command line.
  if (options.dry_run && options.mode != Options::Mode::kImport) return usage_error("option '--dry-run' goes only with --import");
  return options;
}

// Carries out the modes that need no screen and returns the exit status. Where `out` is used the
// result passes through finish, so that a failed write is reported.
int run_tool(const Options& options) {
  Output out;
  switch (options.mode) {
    case Options::Mode::kHelp:
      out.put(kUsage);
      out.put(kHelp);
      out.put("  ln -s ");
      out.put(quiz_program_path());
      out.put(" NIVOR.EXE\n");
      out.put(kHelpAfterLink);
      return out.finish(0);
    case Options::Mode::kVersion:
      out.put("nivor (torgen) " TORGEN_VERSION "\n");
      return out.finish(0);
    case Options::Mode::kUsageError:
      // The message may hold an argument exactly as typed, so it goes through shown_utf8 before it
      // is printed.
      write_all(STDERR_FILENO, "nivor: " + shown_utf8(options.error) + "\nTry 'nivor --help' for more information.\n");
      return 2;
    case Options::Mode::kCheck:
      // The argument is evaluated first: the check fills `out`, and finish then sends the rest and
      // settles the status.
      return out.finish(check_sets(options, out));
    case Options::Mode::kList:
      return out.finish(export_set(options, out, [&] { return Lister(out); }));
    case Options::Mode::kCsv:
      return out.finish(export_set(options, out, [&] { return CsvWriter(out); }));
    case Options::Mode::kJson:
      return out.finish(export_set(options, out, [&] { return JsonWriter(out); }));
    case Options::Mode::kImport:
      return out.finish(run_import(options.import_file, options.sets.front(), options.dry_run));
    case Options::Mode::kProgress:
      // `out` plays no part here: run_progress gets only the options, and its status is returned
      // as it is.
      return run_progress(options);
    case Options::Mode::kPlay:
      // Playing is not a tool's work: nothing is written and the status is 0.
      break;
  }
  return 0;
}

}  // namespace torgen::quiz
