// Throughput of the local screen emulator on BBS-style output: an ANSI
// stream (text, a colour change every few characters, cursor moves, line
// ends and clears, as a screen file or a menu is drawn) and the same kind of
// screen in AVATAR (^V ^A colours, ^V ^H moves, ^Y runs, ^V ^G clears).
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "door/emulator.h"

namespace {

// The least size of a built stream: the builders test it only between whole screens, so a stream
// runs somewhat over 1 MiB and never stops inside an escape sequence.
constexpr std::size_t stream_size = 1 << 20;

const char* const words[] = {"Welcome", "to", "the", "board,", "caller!", "Your", "voice", "number", "is",
                             "being", "checked", "against", "the", "user", "database", "...", "PASSED", "[Y/N]"};

std::string pick_word(std::mt19937& random) {
  // Both bounds are inclusive, hence the minus one: 18 entries give indexes 0 to 17.
  return words[std::uniform_int_distribution<std::size_t>(0, std::size(words) - 1)(random)];
}

int pick(std::mt19937& random, int low, int high) { return std::uniform_int_distribution<int>(low, high)(random); }

// The fixed seed gives the same stream on each run of one build, so that its figures can be
// compared.
std::string ansi_stream() {
  std::mt19937 random(1993);
  std::string s;
  while (s.size() < stream_size) {
    s += "\x1b[2J";
    for (int line = 0; line < 23; ++line) {
      if (pick(random, 0, 3) == 0) s += "\x1b[" + std::to_string(pick(random, 1, 23)) + ";" + std::to_string(pick(random, 1, 60)) + "H";
      int width = 0;
      // Only visible characters count towards the width, not the colour sequences. The longest
      // word with its space is 9, so a line ends at 64 to 72 characters.
      while (width < 64) {
        const std::string colour = pick(random, 0, 1) ? "\x1b[1;3" + std::to_string(pick(random, 0, 7)) + "m"
                                                      : "\x1b[0;3" + std::to_string(pick(random, 0, 7)) + ";4" +
                                                            std::to_string(pick(random, 0, 7)) + "m";
        const std::string word = pick_word(random) + " ";
        s += colour + word;
        width += static_cast<int>(word.size());
      }
      if (pick(random, 0, 4) == 0) s += "\x1b[K";
      s += "\r\n";
    }
  }
  return s;
}

std::string avatar_stream() {
  std::mt19937 random(1993);
  std::string s;
  auto avatar = [&](std::initializer_list<int> bytes) {
    s += '\x16';
    for (int b : bytes) s += static_cast<char>(b);
  };
  while (s.size() < stream_size) {
    s += '\f';
    for (int line = 0; line < 23; ++line) {
      if (pick(random, 0, 3) == 0) avatar({8, pick(random, 1, 23), pick(random, 1, 60)});
      if (pick(random, 0, 5) == 0) {
        // The run's three bytes stand for 20 to 60 cells, which the width below leaves out.
        avatar({1, pick(random, 1, 15)});
        s += "\x19\xc4";
        s += static_cast<char>(pick(random, 20, 60));
      }
      int width = 0;
      while (width < 64) {
        // The colour is a raw byte and may equal a control code: 13 here must be taken as the
        // argument of ^V ^A, not as a carriage return.
        avatar({1, pick(random, 0, 127)});
        const std::string word = pick_word(random) + " ";
        s += word;
        width += static_cast<int>(word.size());
      }
      if (pick(random, 0, 4) == 0) avatar({7});
      s += "\r\n";
    }
  }
  return s;
}

// The screen is reset once, outside the timing, so each pass starts with the cursor and colours
// the last one left.
void feed(benchmark::State& state, const std::string& stream, bool byte_at_a_time) {
  vel::local_screen screen;
  vel::reset_emulator(screen);
  for (auto _ : state) {
    if (byte_at_a_time)
      for (char c : stream) vel::emulate(screen, static_cast<std::uint8_t>(c));
    else
      vel::emulate_text(screen, stream);
    // Keeps the compiler from dropping the writes to cells that nothing here reads.
    benchmark::DoNotOptimize(screen.cells.data());
    benchmark::ClobberMemory();
  }
  // The rate counts stream bytes, escape sequences included, not characters drawn.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(stream.size()));
}

// The stream is built as an argument, before the timed loop begins.
void ansi_text(benchmark::State& state) { feed(state, ansi_stream(), false); }
void ansi_bytes(benchmark::State& state) { feed(state, ansi_stream(), true); }
void avatar_text(benchmark::State& state) { feed(state, avatar_stream(), false); }
void avatar_bytes(benchmark::State& state) { feed(state, avatar_stream(), true); }
// With no clears or cursor moves, the lines run on past the bottom of the screen.
void plain_text(benchmark::State& state) {
  std::string s;
  while (s.size() < stream_size) s += "The quick brown fox jumps over the lazy sysop's door, line after line.\r\n";
  feed(state, s, false);
}

BENCHMARK(ansi_text);
BENCHMARK(ansi_bytes);
BENCHMARK(avatar_text);
BENCHMARK(avatar_bytes);
BENCHMARK(plain_text);

}  // namespace
