// A small, time-bounded mutation fuzzer for targets written against the
// LLVMFuzzerTestOneInput convention, so that fuzzing runs under the same
// compiler and sanitizers as the rest of the tests.
//
//   target --seconds N [--seeds DIR] [--runs N] [FILE...]
//
// Files given on the command line are run once each (to replay a crash).
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

// Every input, whether a seed, a mutant or a replayed file, reaches the target only through this
// entry point, and RunOne ignores what it returns.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads the whole file as raw bytes; a file that cannot be opened gives an empty vector, which is
// then run like any other input.
Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

void RunOne(const Bytes& input) { LLVMFuzzerTestOneInput(input.data(), input.size()); }

// These are the tokens that mutation case 4 inserts. Each is inserted at its strlen length, except
// that a token whose strlen is zero is inserted as two bytes.
const char* const kInteresting[] = {"\"", "\\", "/", "%", "%1", "[", "]", "{", "}", "@", ";", "|", "..",
                                    "\xff\xfe", "\x00\x00", "\xd8\x00", "0", "-1", "4294967295", " "};

// Applies one to four random edits in place. Each edit draws pos from 0..size inclusive, so an
// insert can also append at the end. Edits that need an existing byte do nothing on empty data.
void Mutate(Bytes& data, std::mt19937& rng, const std::vector<Bytes>& corpus) {
  const int edits = 1 + static_cast<int>(rng() % 4);
  for (int e = 0; e < edits; ++e) {
    const std::size_t pos = data.empty() ? 0 : rng() % (data.size() + 1);
    switch (rng() % 7) {
      case 0:  // flip a bit
        if (!data.empty()) data[rng() % data.size()] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
        break;
      case 1:  // random byte
        if (!data.empty()) data[rng() % data.size()] = static_cast<std::uint8_t>(rng());
        break;
      case 2:  // insert random bytes
        data.insert(data.begin() + static_cast<long>(pos), 1 + rng() % 8, static_cast<std::uint8_t>(rng()));
        break;
      case 3:  // erase a run
        if (!data.empty()) {
          const std::size_t at = rng() % data.size();
          // n ranges over 1..min(16, size-at), so the erased run never passes the end; for
          // example, size 10 and at 7 give n in 1..3.
          const std::size_t n = 1 + rng() % std::min<std::size_t>(16, data.size() - at);
          data.erase(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
        }
        break;
      case 4: {  // insert a token that parsers care about
        const char* token = kInteresting[rng() % std::size(kInteresting)];
        const std::size_t n = std::strlen(token) ? std::strlen(token) : 2;
        data.insert(data.begin() + static_cast<long>(pos), token, token + n);
        break;
      }
      case 5: {  // splice with another corpus entry
        if (corpus.empty()) break;
        const Bytes& other = corpus[rng() % corpus.size()];
        if (other.empty()) break;
        const std::size_t from = rng() % other.size();
        // n is between 1 and other.size()-from, so the spliced slice stays inside other.
        const std::size_t n = 1 + rng() % (other.size() - from);
        data.insert(data.begin() + static_cast<long>(pos), other.begin() + static_cast<long>(from),
                    other.begin() + static_cast<long>(from + n));
        break;
      }
      default:  // duplicate a run
        // A run is duplicated only while data is under 1 MiB, which limits how fast this edit can
        // grow an input.
        if (!data.empty() && data.size() < (1u << 20)) {
          const std::size_t at = rng() % data.size();
          const std::size_t n = 1 + rng() % std::min<std::size_t>(64, data.size() - at);
          // The run is copied out first, because inserting a range taken from data's own iterators
          // into data could read through iterators that the insertion invalidates.
          Bytes run(data.begin() + static_cast<long>(at), data.begin() + static_cast<long>(at + n));
          data.insert(data.begin() + static_cast<long>(pos), run.begin(), run.end());
        }
        break;
    }
  }
  // Caps every mutant at 4 MiB (1<<22 bytes), since the inserts above can push it past that.
  if (data.size() > (1u << 22)) data.resize(1u << 22);
}

}  // namespace

// An unknown argument, or a flag with no value after it, goes into the replay list.
int main(int argc, char** argv) {
  double seconds = 10;
  long max_runs = -1;
  std::vector<Bytes> corpus;
  std::vector<std::string> replay;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--seconds" && i + 1 < argc) {
      // atof gives 0 for a non-number, so the deadline has already passed and only the seeds run.
      seconds = std::atof(argv[++i]);
    } else if (arg == "--runs" && i + 1 < argc) {
      // -1 means no run limit; --runs 0 allows no mutants at all.
      max_runs = std::atol(argv[++i]);
    } else if (arg == "--seeds" && i + 1 < argc) {
      // Passing ec means a missing or unreadable seed directory simply gives no seeds instead of
      // throwing.
      std::error_code ec;
      for (const auto& entry : std::filesystem::directory_iterator(argv[++i], ec))
        if (entry.is_regular_file()) corpus.push_back(ReadBytes(entry.path()));
    } else {
      replay.push_back(arg);
    }
  }
  // Replay mode skips both the seeds and mutation.
  if (!replay.empty()) {
    for (const auto& file : replay) RunOne(ReadBytes(file));
    std::printf("replayed %zu inputs\n", replay.size());
    return 0;
  }
  // When no seed files were found, an empty input becomes the only seed, so the corpus.size()
  // modulo below never divides by zero.
  if (corpus.empty()) corpus.push_back({});
  for (const auto& seed : corpus) RunOne(seed);

  // Seeded from the clock, so mutation runs differ each time; replaying a saved file is the way to
  // repeat an input.
  std::mt19937 rng(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  long runs = 0;
  while (std::chrono::steady_clock::now() < deadline && (max_runs < 0 || runs < max_runs)) {
    Bytes input = corpus[rng() % corpus.size()];
    Mutate(input, rng, corpus);
    RunOne(input);
    ++runs;
    // Keep a few mutants so that mutations can build on each other.
    if (runs % 64 == 0 && corpus.size() < 512) corpus.push_back(std::move(input));
  }
  // Prints the requested seconds, not the time actually spent.
  std::printf("fuzzed %ld inputs in %.0f seconds, no failure\n", runs, seconds);
  return 0;
}
