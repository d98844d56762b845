// ravlen-mailbox-generator: writes large mailbox files for the Outlook stand-in, for benchmarks
// and load tests, so that no large mailbox has to be kept in the repository.

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>

#include "generator.h"

namespace {

constexpr std::string_view kUsage =
    R"(Usage: ravlen-mailbox-generator [OPTIONS]

Writes a mailbox file for the Outlook stand-in: one store "Generiertes Postfach" with the
folders Posteingang, Kontakte, Kalender and Aufgaben.

Options:
  --contacts N        number of contacts (default 0)
  --pictures SHARE    share of the contacts with a picture, 0 to 1 (default 0.1)
  --appointments N    number of appointments (default 0)
  --series SHARE      share of the appointments that are series, 0 to 1 (default 0.2); each
                      series has up to three deleted or changed occurrences
  --tasks N           number of tasks (default 0)
  --seed N            seed of the random choices (default 1); the same options give the same file
  --output FILE       write to FILE instead of standard output
  --help              show this text
)";

// Upper bound for each of --contacts, --appointments and --tasks; it fits in std::uint32_t, so the
// static_casts in main lose nothing.
constexpr std::uint32_t kMaxItems = 1'000'000;

// Ends the process with status 2, which main keeps apart from status 1 for write failures.
// [[noreturn]] lets the parsers below end a failing branch without a return.
[[noreturn]] void UsageError(const std::string& message) {
  std::cerr << "ravlen-mailbox-generator: " << message << "\n"
            << "Try 'ravlen-mailbox-generator --help'.\n";
  std::exit(2);
}

// Only plain decimal digits that fill all of `text` pass: from_chars stops at a sign, blank or
// letter, so "12x" leaves `end` short, and a number too large for 64 bits gives an error instead
// of wrapping. Example: "1000001" with max 1,000,000 fails the range test.
std::uint64_t ParseUnsigned(std::string_view option, std::string_view text, std::uint64_t max) {
  std::uint64_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value > max) {
    UsageError(std::string(option) + " needs a whole number from 0 to " + std::to_string(max) +
               ", not '" + std::string(text) + "'");
  }
  return value;
}

double ParseShare(std::string_view option, std::string_view text) {
  // strtod accepts what from_chars would too, and a text such as "0.25" is all we need.
  const std::string copy(text);
  char* end = nullptr;
  const double value = std::strtod(copy.c_str(), &end);
  // The empty check is needed because strtod on "" leaves `end` at the start, which is then also
  // the end. The range test is negated so that a NaN, for which every comparison is false, is
  // rejected too, as are "1.5" and "-0.1".
  if (copy.empty() || end != copy.c_str() + copy.size() || !(value >= 0.0 && value <= 1.0)) {
    UsageError(std::string(option) + " needs a share from 0 to 1, not '" + copy + "'");
  }
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  ravlen::generator::GeneratorOptions options;
  std::string output;
  // Every argument but --help is taken as an option followed by its value. Options are handled in
  // order, so a repeated option keeps its last value, and --help only takes effect if no earlier
  // argument failed.
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    if (option == "--help") {
      std::cout << kUsage;
      return 0;
    }
    if (i + 1 >= argc) {
      UsageError(option.starts_with("--") ? std::string(option) + " needs a value"
                                          : "unknown argument '" + std::string(option) + "'");
    }
    const std::string_view value = argv[++i];
    if (option == "--contacts") {
      options.contacts = static_cast<std::uint32_t>(ParseUnsigned(option, value, kMaxItems));
    } else if (option == "--pictures") {
      options.pictureShare = ParseShare(option, value);
    } else if (option == "--appointments") {
      options.appointments = static_cast<std::uint32_t>(ParseUnsigned(option, value, kMaxItems));
    } else if (option == "--series") {
      options.seriesShare = ParseShare(option, value);
    } else if (option == "--tasks") {
      options.tasks = static_cast<std::uint32_t>(ParseUnsigned(option, value, kMaxItems));
    } else if (option == "--seed") {
      options.seed = ParseUnsigned(option, value, UINT64_MAX);
    } else if (option == "--output") {
      if (value.empty()) {
        UsageError("--output needs a file name");
      }
      output = value;
    } else {
      UsageError("unknown option '" + std::string(option) + "'");
    }
  }

  // Without --output the mailbox goes to standard output; flushing first makes a failed write show
  // in the stream state before it is checked.
  if (output.empty()) {
    ravlen::generator::WriteMailbox(std::cout, options);
    std::cout.flush();
    if (!std::cout) {
      std::cerr << "ravlen-mailbox-generator: cannot write to standard output\n";
      return 1;
    }
    return 0;
  }
  // Binary mode writes the bytes unchanged, and trunc replaces any existing file.
  std::ofstream file(output, std::ios::binary | std::ios::trunc);
  if (!file) {
    std::cerr << "ravlen-mailbox-generator: cannot create '" << output << "'\n";
    return 1;
  }
  ravlen::generator::WriteMailbox(file, options);
  // close() sets failbit when the final flush fails, so this check also catches errors that
  // earlier buffered writes did not show.
  file.close();
  if (!file) {
    std::cerr << "ravlen-mailbox-generator: cannot write '" << output << "'\n";
    return 1;
  }
  return 0;
}
