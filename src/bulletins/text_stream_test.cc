/*
 * Checks TextStream against in-memory files: the bytes each conversion gives, CR LF for every LF,
 * whole output across buffer ends, and failures that stay. Output waits in the stream's buffer, so
 * a test has to flush before it reads the file. Expected bytes are written out by hand or built
 * beside the prints, except in the last test, where a reference formatter makes them from random
 * values. Long results are gathered in one string and compared once at the end.
 */
#include "bulletins/text_stream.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "testing/memory_file.h"

namespace {

// Gives each case a fresh file and stream, so no case sees another's buffered bytes. The flush is
// needed before the read: TextStream does not flush when it is destroyed, and a short print would
// leave the file empty.
std::string printed(const std::function<void(TextStream*)>& write) {
  MemoryOutputFile file;
  TextStream out(&file);
  write(&out);
  EXPECT_TRUE(out.flush());
  return file.bytes();
}

TEST(TextStream, ConversionsGiveThePrintfBytes) {
  struct Case {
    const char* what;
    // A callable, because a print's variable arguments differ in type and number from case to case
    // and cannot be kept in a table.
    std::function<void(TextStream*)> write;
    std::string expected;
  };
  // Typed as const char*, which is what %s reads. The case captures it by reference, so it has to
  // outlive the loop over the cases.
  const char* no_text = nullptr;
  const Case cases[] = {
      {"literal alone", [](TextStream* out) { out->print("\xDA\xC4\xBF"); }, "\xDA\xC4\xBF"},
      {"%d of 0, negative and the extremes",
       [](TextStream* out) { out->print("%d|%d|%d|%d", 0, -7, INT_MIN, INT_MAX); },
       "0|-7|-2147483648|2147483647"},
      {"%d of one, two and three digits",
       [](TextStream* out) { out->print("%d;%d;%dm", 1, 44, 100); }, "1;44;100m"},
      {"%u of the largest count", [](TextStream* out) { out->print("%u donors", 4294967295u); },
       "4294967295 donors"},
      {"%02X pads one digit, keeps two, grows past two",
       [](TextStream* out) { out->print("%02X.%02X.%02X.%02X", 0u, 0xAu, 0xABu, 0x1FFu); },
       "00.0A.AB.1FF"},
      {"%s, three in a row, and an empty one",
       [](TextStream* out) { out->print("[%s%s%s]", "  ", "Ann", ""); }, "[  Ann]"},
      {"%s of a null", [&](TextStream* out) { out->print("%s", no_text); }, "(null)"},
      {"%% and %c", [](TextStream* out) { out->print("100%% %c", 'A'); }, "100% A"},
      {"widths: right, left, zeros after the sign",
       [](TextStream* out) { out->print("%5d|%-5d|%05d|%3d", 42, 42, -42, 12345); },
       "   42|42   |-0042|12345"},
      {"a negative * width pads on the right", [](TextStream* out) { out->print("%*d|", -4, 7); },
       "7   |"},
      {"long and long long (long is 32 bits on Windows)",
       [](TextStream* out) {
         // The long value fits in 32 bits, so one expected text serves every platform; only the
         // long long values go to their extremes.
         out->print("%ld %lld %lld %llu", -2147483647L, LLONG_MIN, LLONG_MAX, ULLONG_MAX);
       },
       "-2147483647 -9223372036854775808 9223372036854775807 18446744073709551615"},
      {"%x and %#x", [](TextStream* out) { out->print("%x %#x", 0xBEEFu, 255u); }, "beef 0xff"},
      {"conversions left to snprintf",
       [](TextStream* out) {
         // The braces fix the argument types: %zu reads a size_t, and a plain 9 would be passed as
         // an int. The short is promoted to int on the way, and %hd turns it back.
         out->print("%+d %.3s %5.1f %hd %zu", 5, "abcdef", 3.14159, short{-2}, size_t{9});
       },
       "+5 abc   3.1 -2 9"},
  };
  for (const Case& c : cases) EXPECT_EQ(printed(c.write), c.expected) << c.what;
}

TEST(TextStream, LiteralsGiveTheSameBytesOnEveryUse) {
  // Each print gives the bytes of its own format and values: nothing of an
  // earlier print, or of another format at the same address, is reused.
  MemoryOutputFile file;
  TextStream out(&file);
  std::string expected;
  const char* names[] = {"Ann", "", "Bob\nBy"};
  for (int i = 0; i < 3; i++) {
    // For i = 2 the values are 1, 14 and 17, printed as 1, 14 and 11 in hexadecimal.
    out.print("\xB3%s|%d|%u|%02X|100%%\n", names[i], i - 1, 7u * i, 15u + i);
  }
  // The literal is split after \xB3 because a hex escape takes every hex digit that follows, and
  // the A of Ann is one. The B of Bob needs the same; the line with the empty name goes on with a
  // bar and does not.
  expected +=
      "\xB3"
      "Ann|-1|0|0F|100%\r\n";
  expected += "\xB3|0|7|10|100%\r\n";
  expected +=
      "\xB3"
      "Bob\r\nBy|1|14|11|100%\r\n";

  // One buffer with other text at the same address.
  char format[16];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
  // snprintf turns %% into %, so the buffer holds A%dA and a line feed, ready to serve as a format
  // itself.
  snprintf(format, sizeof format, "A%%dA\n");
  out.print(format, 1);
  snprintf(format, sizeof format, "B%%sB");
  out.print(format, "x");
  expected += "A1A\r\nBxB";

  // A long format, and many formats each at its own address.
  std::string long_format = std::string(9000, 'L') + "%d\n";
  // More than 9000 bytes do not fit print's 1024-byte array, so this takes the heap path, which
  // formats a second time from restarted arguments.
  out.print(long_format.c_str(), 5);
  out.print(long_format.c_str(), 6);
  expected += std::string(9000, 'L') + "5\r\n" + std::string(9000, 'L') + "6\r\n";
  std::vector<std::string> formats;
  for (int i = 0; i < 100; i++) formats.push_back("<" + std::to_string(i) + ":%d>");
  // The second pass uses the same addresses with another value, so a result kept by address would
  // show.
  for (int pass = 0; pass < 2; pass++) {
    for (int i = 0; i < 100; i++) {
      out.print(formats[i].c_str(), pass);
      expected += "<" + std::to_string(i) + ":" + std::to_string(pass) + ">";
    }
  }
#pragma GCC diagnostic pop

  ASSERT_TRUE(out.flush());
  // Compared as a bool: EXPECT_EQ would print both strings on a mismatch, each more than 18,000
  // bytes long.
  EXPECT_TRUE(file.bytes() == expected);
}

// The stream translates after formatting, so it makes no difference whether an LF came from the
// format, from an argument or from a plain write.
TEST(TextStream, EveryLineFeedBecomesCrLf) {
  struct Case {
    const char* what;
    std::function<void(TextStream*)> write;
    std::string expected;
  };
  const Case cases[] = {
      {"in the literal", [](TextStream* out) { out->print("\nA\n\nB\n"); }, "\r\nA\r\n\r\nB\r\n"},
      {"in a %s value", [](TextStream* out) { out->print("<%s>", "x\ny\n"); }, "<x\r\ny\r\n>"},
      {"as a %c", [](TextStream* out) { out->print("%c%c", '\n', 'z'); }, "\r\nz"},
      {"from snprintf", [](TextStream* out) { out->print("%.2s", "\nq"); }, "\r\nq"},
      {"a CR already there stays, with another before the LF",
       [](TextStream* out) { out->print("a\r\nb"); }, "a\r\r\nb"},
      {"in bytes written as they are", [](TextStream* out) { out->write("\nc\n\nd", 5); },
       "\r\nc\r\n\r\nd"},
  };
  for (const Case& c : cases) EXPECT_EQ(printed(c.write), c.expected) << c.what;
}

// Keeps each write apart, to see where the stream cut its output.
class RecordingOutputFile : public MemoryOutputFile {
 public:
  // The bytes have to be copied: |data| points into the stream's buffer, which is filled again
  // after the flush.
  bool write(const char* data, size_t size) override {
    writes_.emplace_back(data, size);
    return true;
  }
  const std::vector<std::string>& writes() const { return writes_; }

 private:
  std::vector<std::string> writes_;
};

TEST(TextStream, OutputLongerThanTheBufferComesOutWhole) {
  RecordingOutputFile file;
  TextStream out(&file);
  std::string expected;
  // Lines of 7 bytes and numbers of varying width cross the buffer's end at
  // every kind of place: in a run, in a CR LF pair, in a number.
  std::string line = std::string(5, '\xB3') + "\n";
  // Each pass gives 10 to 14 bytes, about 409,000 in all, or some twelve buffers.
  for (int i = 0; i < 30000; i++) {
    out.print("%s%d\n", line.c_str(), i);
    expected += std::string(5, '\xB3') + "\r\n" + std::to_string(i) + "\r\n";
  }
  // Values that fill the buffer to its last byte or one short of it just
  // before an LF, printed and written.
  for (size_t fill : {TextStream::BUFFER_SIZE, TextStream::BUFFER_SIZE - 1}) {
    std::string value(fill, 'f');
    // Starts the value at the front of an empty buffer; otherwise its end would not fall on the
    // last byte or one short of it. With one byte left, the pair does not fit, so that byte stays
    // unused and the CR LF opens the next write.
    out.flush();
    out.print("%s\n", value.c_str());
    expected += value + "\r\n";
    out.flush();
    out.print("%s", (value + "\n").c_str());
    expected += value + "\r\n";
    out.flush();
    // This value holds no LF and fits exactly, so it takes the inline path of write; the LF then
    // arrives alone at a full or nearly full buffer.
    out.write(value.data(), value.size());
    out.write("\n", 1);
    expected += value + "\r\n";
  }
  // Every length of output around the sizes a formatting buffer might have.
  for (size_t length = 0; length <= 4200; length++) {
    // The range takes in print's own limit: 1022 bytes and the LF make 1023, which fit the small
    // array with their ending zero, while 1023 and the LF go to the heap.
    std::string value(length, 'v');
    out.print("%s\n", value.c_str());
    expected += value + "\r\n";
  }
  // One value far longer than the buffer.
  std::string long_value(3 * TextStream::BUFFER_SIZE + 5, 'w');
  out.print("[%s]", long_value.c_str());
  expected += "[" + long_value + "]";
  ASSERT_TRUE(out.flush());

  std::string bytes;
  for (size_t i = 0; i < file.writes().size(); i++) {
    const std::string& write = file.writes()[i];
    EXPECT_LE(write.size(), TextStream::BUFFER_SIZE) << "write " << i;
    // The first write has nothing before it, and back() must not be called on an empty string.
    if (i > 0) {
      EXPECT_FALSE(bytes.back() == '\r' && write.front() == '\n')
          << "a CR LF pair split between writes " << i - 1 << " and " << i;
    }
    bytes += write;
  }
  // Without many writes the seam check above would prove little. The loop over lengths alone gives
  // 8,830,502 bytes, about 269 full buffers.
  ASSERT_GT(file.writes().size(), 100u);
  EXPECT_EQ(bytes.size(), expected.size());
  EXPECT_TRUE(bytes == expected);
}

TEST(TextStream, FailuresAreKept) {
  {
    MemoryOutputFile file;
    file.set_capacity(10);
    TextStream out(&file);
    // One byte more than the buffer holds is needed to force a write during the print; exactly
    // BUFFER_SIZE bytes would only wait there, and failed() would still be false.
    out.print("%s", std::string(TextStream::BUFFER_SIZE + 1, 'x').c_str());
    EXPECT_TRUE(out.failed()) << "a full buffer that could not be written";
    out.print("more");
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(file.bytes(), "");
  }
  {
    MemoryOutputFile file;
    TextStream out(&file);
    out.print("fits");
    EXPECT_FALSE(out.failed());
    EXPECT_EQ(file.bytes(), "") << "nothing is written before a flush";
    file.set_capacity(2);
    EXPECT_FALSE(out.flush());
    EXPECT_TRUE(out.failed());
    // The file has room again, so only the kept failure can hold back the next bytes.
    file.set_capacity(100);
    out.print("later");
    EXPECT_FALSE(out.flush()) << "the failure is kept";
    EXPECT_EQ(file.bytes(), "") << "nothing reaches the file after a failed write";
  }
#if !defined(_WIN32)
  {
    // A wide character the C locale has no byte for: vsnprintf fails, and
    // the stream with it, rather than writing part of the line.
    MemoryOutputFile file;
    TextStream out(&file);
    // Still buffered when the next print fails, so these bytes are dropped too: flush writes
    // nothing once the stream has failed.
    out.print("before ");
    out.print("%ls", L"\x100");
    EXPECT_TRUE(out.failed());
    EXPECT_FALSE(out.flush());
    EXPECT_EQ(file.bytes(), "");
  }
#endif
}

}  // namespace

namespace {

// What the stream must write for any print: vsnprintf's bytes with every LF
// as CR LF.
std::string reference(const char* format, ...) PRINTF_FORMAT(1, 2);
// The result is cut at 4095 bytes, so callers must stay below that; the random texts have at most
// 39 bytes each.
std::string reference(const char* format, ...) {
  char text[4096];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  std::string out;
  for (const char* p = text; *p != '\0'; p++) {
    if (*p == '\n') out += '\r';
    out += *p;
  }
  return out;
}

// The conversions the bulletins use, with values drawn at random, against
// the C library's own formatting, many times over and in one long stream, so
// that buffer ends fall everywhere.
TEST(TextStream, MatchesTheCLibraryOnRandomValues) {
  // A fixed seed gives the same values on every run, so a failure can be repeated.
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    // The low bits of such a generator repeat after a few steps, so they are dropped; what is left
    // is below 2 to the 24th.
    return seed >> 8;
  };
  auto random_text = [&next]() {
    static const char BYTES[] = "ab \n\xC4\xB3%|!\\<>";
    std::string text(next() % 40, ' ');
    // Leaves out the literal's ending zero, which would cut a %s text short. The % among the bytes
    // must come out as it is, since it stands in an argument and not in the format.
    for (char& c : text) c = BYTES[next() % (sizeof BYTES - 1)];
    return text;
  };
  MemoryOutputFile file;
  TextStream out(&file);
  std::string expected;
  for (int i = 0; i < 20000; i++) {
    // The cast makes about half the values negative. -colour is worked out as an int, so even
    // -32768 can be negated.
    int16_t colour = static_cast<int16_t>(next());
    // The product wraps round and spreads the 24-bit value over all 32 bits, up to ten digits for
    // %u.
    uint32_t count = next() * 7919u;
    // Values from 256 on need three digits, so %02X is also tried past its width.
    unsigned palette = next() % 300;
    std::string text = random_text();
    switch (i % 4) {
      case 0:
        out.print("\033[%d;%d;%dm\xB3 %s\n", colour, colour / 3, -colour, text.c_str());
        expected += reference("\033[%d;%d;%dm\xB3 %s\n", colour, colour / 3, -colour, text.c_str());
        break;
      case 1:
        out.print("   \xB3  \xB3%s%u %s%s\xB3  \xB3\n", text.c_str(), count, "x", text.c_str());
        expected +=
            reference("   \xB3  \xB3%s%u %s%s\xB3  \xB3\n", text.c_str(), count, "x", text.c_str());
        break;
      case 2:
        out.print("!|1B000002007403%02X000F08%02X00000F07000000|Y00000100\n", palette, palette / 2);
        expected += reference("!|1B000002007403%02X000F08%02X00000F07000000|Y00000100\n", palette,
                              palette / 2);
        break;
      default:
        out.print("%s", text.c_str());
        expected += reference("%s", text.c_str());
        break;
    }
  }
  ASSERT_TRUE(out.flush());
  const std::string& bytes = file.bytes();
  size_t first_difference = 0;
  // Stops at the shorter length when one string is the start of the other, so the message then
  // gives the place where the bytes ran out.
  while (first_difference < bytes.size() && first_difference < expected.size() &&
         bytes[first_difference] == expected[first_difference]) {
    first_difference++;
  }
  EXPECT_TRUE(bytes == expected) << "first difference at byte " << first_difference << " of "
                                 << expected.size();
}

}  // namespace
