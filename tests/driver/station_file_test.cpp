/*
 * Checks how Init reads the station file of an instance into the station table of the driver
 * context. Each accepted line puts an address text into a fixed-size entry for one of stations 0
 * to 19, and each refused line leaves one event message. Each case writes the file through the
 * fixture's directory, fills the context with 0xCD and runs Init without communications, then
 * compares all twenty entries and the log. The later tests cover how the file name follows the
 * instance number, a missing file or a path that is not a regular file, and instance numbers too
 * long for a file name.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <regex>
#include <thread>

#include "driver_fixture.h"

namespace {

// Logged once for each line whose station number is refused; the case with stations 00 and 20
// expects it twice.
const std::string kIllegalStation = "OrnDAL: Illegat Plc Address in ornDAL07.int file (valid 1..20)";
std::string IllegalIp(const std::string& text) {
  return "ORNDAL: Illegal IP Address (" + text + ") In Init File ornDAL07.int";
}

// One table row: the file content, the entries expected in stations 0..19 afterwards, and the
// exact event texts that follow the version line.
struct StationFileCase {
  const char* name;
  std::string file;
  std::map<int, std::string> entries;  // every other entry empty
  std::vector<std::string> messages;   // level 32, after the version line
};

}  // namespace

class StationFileTest : public DriverTest {
 protected:
  // Init without communications: loads the table only.
  void Load(const std::string& file, int32_t vpi = 7) {
    dir.Write(FileName(vpi), file);
    ASSERT_EQ(Init(vpi, 0), 0);
  }

  std::vector<std::string> MessagesAfterVersionLine() const {
    std::vector<std::string> texts;
    for (size_t i = 1; i < log.lines().size(); ++i) {
      EXPECT_EQ(log.lines()[i].level, kEvent);
      texts.push_back(log.lines()[i].text);
    }
    return texts;
  }

  // Checks all 20 entries, not only the listed ones, so text left from the 0xCD fill or from an
  // earlier case is caught. The zero bytes after the text, up to the entry size, also show that
  // each text is terminated.
  void ExpectEntries(const std::map<int, std::string>& entries, const char* name) {
    for (int station = 0; station < 20; ++station) {
      const auto found = entries.find(station);
      const std::string expected = found == entries.end() ? "" : found->second;
      EXPECT_EQ(StationEntry(station), expected) << name << ", station " << station;
      // The rest of the entry is zero bytes.
      const size_t base = ctx::kStationAddress + station * ctx::kStationEntrySize;
      for (size_t i = expected.size(); i < ctx::kStationEntrySize; ++i) {
        EXPECT_EQ(context.bytes[base + i], 0) << name << ", station " << station;
      }
    }
  }
};

TEST_F(StationFileTest, LinesFillTheTable) {
  std::string lines256;
  for (int i = 0; i < 256; ++i) lines256 += "01=10.0.0." + std::to_string(i % 200) + "\n";
  lines256 += "02=10.0.0.2\n";  // the 257th line is never read

  // Worked cases: blanks and tabs are dropped first, so "0 1 = 1 0.0 .0.7" gives station 01 and
  // 10.0.0.7. The third kept character is skipped whatever it is, so "0510.0.0.7" gives station 05
  // and 0.0.0.7. The character ':' counts as digit value 10, so "0:" is station 10. Escapes such
  // as "\x80" "1" are split into two literals because "\x801" would be read as one hex escape.
  const StationFileCase cases[] = {
      {"plain", "01=127.0.0.2\n19=10.0.0.19\n", {{1, "127.0.0.2"}, {19, "10.0.0.19"}}, {}},
      {"crlf and blanks", "0 1 = 1 0.0 .0.7\r\n\t03:1.2.3.4 \r\n", {{1, "10.0.0.7"}, {3, "1.2.3.4"}}, {}},
      {"blank is no separator", "05 10.0.0.7\n", {{5, "0.0.0.7"}}, {}},
      {"stations 00 and 20", "00=1.1.1.1\n20=1.1.1.1\n01=1.1.1.1\n",
       {{1, "1.1.1.1"}}, {kIllegalStation, kIllegalStation}},
      {"non-digits 0:", "0:=1.2.3.4\n", {{10, "1.2.3.4"}}, {}},
      {"number alone empties", "04=1.2.3.4\n04\n05=1.2.3.4\n05=\n", {}, {}},
      {"255 and -1 pass, 256 fails", "01=255.-1.0.0\n02=1.256.0.0\n", {{1, "255.-1.0.0"}}, {IllegalIp("1.256.0.0")}},
      {"fourth field keeps dots", "01=1.2.3.4.5\n", {{1, "1.2.3.4.5"}}, {}},
      {"missing fields", "01=255.3\n02=7\n", {{1, "255.3"}, {2, "7"}}, {}},
      {"later line wins", "06=1.1.1.1\n06=2.2.2.2\n", {{6, "2.2.2.2"}}, {}},
      {"rejected line keeps entry", "06=1.1.1.1\n06=999.2.2.2\n", {{6, "1.1.1.1"}}, {IllegalIp("999.2.2.2")}},
      {"empty line ends the list", "01=1.1.1.1\n\n02=2.2.2.2\n", {{1, "1.1.1.1"}}, {}},
      {"blank line ends the list", "01=1.1.1.1\n \t\r\n02=2.2.2.2\n", {{1, "1.1.1.1"}}, {}},
      {"empty file", "", {}, {}},
      {"short last line dropped", "01=1.1.1.1\n05=1.2.3", {{1, "1.1.1.1"}}, {}},
      {"short last line with feed", "05=1.2.3\n", {{5, "1.2.3"}}, {}},
      {"ten-character last line", "05=1.2.3.4", {{5, "1.2.3.4"}}, {}},
      {"high bytes dropped", "0\x80" "1=\xff" "10.0.0.1\n", {{1, "10.0.0.1"}}, {}},
      {"0x1A ends the input", "01=1.1.1.1\n\x1A" "02=2.2.2.2\n", {{1, "1.1.1.1"}}, {}},
      {"256 lines at most", lines256, {{1, "10.0.0.55"}}, {}},
      // Beyond the record's limits: refused, never cut into an entry.
      {"field of four characters", "01=1.2.3.4\n01=0010.0.0.1\n", {{1, "1.2.3.4"}}, {IllegalIp("0010.0.0.1")}},
      {"long fourth field", "01=1.2.3.4.5678\n", {}, {IllegalIp("1.2.3.4.5678")}},
      {"line of 135 characters", "01=1.2.3.4\n02=" + std::string(132, '7') + "\n03=3.3.3.3\n",
       {{1, "1.2.3.4"}, {3, "3.3.3.3"}},
       {"ORNDAL: Line too long (more than 134 characters) In Init File ornDAL07.int"}},
  };
  // Each case starts from a cleared log and a 0xCD-filled context, so every entry and message
  // checked comes from this Load alone.
  for (const StationFileCase& c : cases) {
    log.clear();
    context.Fill(0xCD);
    Load(c.file);
    ExpectEntries(c.entries, c.name);
    EXPECT_EQ(MessagesAfterVersionLine(), c.messages) << c.name;
  }
  // Init without communications must not reach the library at all, in any case of the table.
  EXPECT_TRUE(hei_double::Calls().empty());
}

TEST_F(StationFileTest, A134CharacterLineIsReadWhole) {
  // 134 kept characters fill the line buffer exactly; the address is then refused for its length.
  const std::string address(131, '1');
  Load("01=" + address + "\n02=2.2.2.2\n");
  ExpectEntries({{2, "2.2.2.2"}}, "134");
  EXPECT_EQ(MessagesAfterVersionLine(), std::vector<std::string>{IllegalIp(address)});
}

TEST_F(StationFileTest, FileNameFollowsTheInstanceNumber) {
  // The number is written with at least two digits: 0 gives 00 and 7 gives 07, while 123 and 99999
  // are written as they are.
  for (const auto& [vpi, name] : std::vector<std::pair<int32_t, std::string>>{
           {0, "ornDAL00.int"}, {7, "ornDAL07.int"}, {123, "ornDAL123.int"}, {99999, "ornDAL99999.int"}}) {
    dir.Write(name, "02=1.2.3.4\n");
    context.Fill(0xCD);
    ASSERT_EQ(Init(vpi, 0), 0) << name;
    EXPECT_EQ(StationEntry(2), "1.2.3.4") << name;
    EXPECT_EQ(context.I32(ctx::kVpiNumber), vpi);
  }
}

TEST_F(StationFileTest, MissingFileFailsInitAndLeavesTheTable) {
  // An entry put in before Init must survive, showing that a missing file leaves the table as it
  // was instead of clearing it.
  context.PutText(ctx::kStationAddress + 3 * 16, "9.9.9.9");
  // Init returns 2; the version line is still logged first, followed by the not-found event.
  EXPECT_EQ(Init(42, 1), 2);
  ASSERT_EQ(log.lines().size(), 2u);
  // The version text carries a build date in the Mmm dd yyyy layout with a blank-padded day and an
  // hh:mm:ss time, so only its shape is checked.
  EXPECT_TRUE(std::regex_match(log.lines()[0].text,
                               std::regex("ORNDAL: ver\\. compiled on [A-Z][a-z]{2} [ 123][0-9] [0-9]{4} at "
                                          "[0-9]{2}:[0-9]{2}:[0-9]{2}")))
      << log.lines()[0].text;
  EXPECT_EQ(log.lines()[1], (LogLine{kEvent, "OrnDAL: Init File ornDAL42.int not found !!! "}));
  EXPECT_EQ(StationEntry(3), "9.9.9.9");
  EXPECT_EQ(context.I32(ctx::kVpiNumber), 42);
  EXPECT_TRUE(hei_double::Calls().empty());
}

// Only a regular file counts: anything else of that name is handled exactly
// as a missing file, and at once (a FIFO without a writer must not hold Init).
TEST_F(StationFileTest, AnythingButARegularFileIsAMissingFile) {
  const struct {
    const char* what;
    void (*make)(const std::filesystem::path& at);
  } cases[] = {
      {"a folder", [](const std::filesystem::path& at) { std::filesystem::create_directory(at); }},
      {"a FIFO", [](const std::filesystem::path& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }},
      {"a device", [](const std::filesystem::path& at) { std::filesystem::create_symlink("/dev/null", at); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // remove_all clears whatever the previous case left at the path, since an existing folder or
    // FIFO would make the next mkfifo or create_symlink fail.
    const std::filesystem::path at = dir.path() / FileName(42);
    std::filesystem::remove_all(at);
    c.make(at);
    log.clear();
    hei_double::Reset();
    context.PutText(ctx::kStationAddress + 3 * 16, "9.9.9.9");

    std::promise<int32_t> result;
    std::future<int32_t> done = result.get_future();
    // Init runs on its own thread, so a blocking open on the FIFO shows up as a time-out instead
    // of hanging the whole test.
    std::thread init([&] { result.set_value(Init(42, 1)); });
    const bool returned = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!returned) {
      // Let the open that waits for a writer go, so that the test can end.
      close(open(at.c_str(), O_WRONLY | O_NONBLOCK));
    }
    // join must come before the assertion: returning early would destroy a joinable std::thread,
    // which calls std::terminate.
    init.join();
    ASSERT_TRUE(returned) << "Init did not return within 5 s";
    EXPECT_EQ(done.get(), 2);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[1], (LogLine{kEvent, "OrnDAL: Init File ornDAL42.int not found !!! "}));
    EXPECT_EQ(StationEntry(3), "9.9.9.9");
    EXPECT_TRUE(hei_double::Calls().empty());
  }
  // A link to a regular file is a regular file.
  std::filesystem::remove_all(dir.path() / FileName(42));
  dir.Write("elsewhere.int", "05=10.0.0.5\n");
  std::filesystem::create_symlink(dir.path() / "elsewhere.int", dir.path() / FileName(42));
  EXPECT_EQ(Init(42, 0), 0);
  EXPECT_EQ(StationEntry(5), "10.0.0.5");
}

TEST_F(StationFileTest, InstanceNumbersTooLongForAFileNameAreRefused) {
  // 100000 needs six digits and -10000 six characters with its sign; 99999 in the test above is
  // still accepted.
  for (int32_t vpi : {100000, -10000, INT32_MIN}) {
    log.clear();
    EXPECT_EQ(Init(vpi, 1), 2);
    ASSERT_EQ(log.lines().size(), 2u);
    EXPECT_EQ(log.lines()[1], (LogLine{kEvent, "ORNDAL: Init File for VPI " + std::to_string(vpi) +
                                                   ": the instance number is too long for a file name"}));
  }
}
