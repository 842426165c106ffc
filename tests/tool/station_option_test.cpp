// What an engineer at the machine does first: talk to a PLC with no station
// file (--station), in the short notation, with typed values; give up on a
// dead station with Ctrl-C; check a station file; poll a plant where one
// station is dead.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "tool_harness.h"

namespace orndal_tool_test {
namespace {

using dl205sim::Area;

// Relies on std::filesystem::is_empty, which throws when the path does not exist, so it is only
// given directories that a TempDir still holds.
bool IsEmptyDirectory(const std::filesystem::path& directory) {
  return std::filesystem::is_empty(directory);
}

// Runs the tool without --dir, so the stations come only from --station options, and gives each
// test its own scratch TMPDIR.
class ToolStationOption : public ToolTest {
 protected:
  // The tool's private files go here, to be looked at.
  std::vector<std::string> Environment() const { return {"TMPDIR=" + scratch_.path().string()}; }
  // The scratch TMPDIR is passed ahead of the inherited environment, and the run waits with
  // Finish's default limit.
  RunResult RunHere(const std::vector<std::string>& arguments) {
    RunningTool tool(arguments, Environment());
    return tool.Finish();
  }
  // A fresh directory for each test, removed along with the fixture.
  TempDir scratch_;
};

// Each case writes a value of one type, checks the raw words the simulated PLC holds, then reads
// the value back in the table and with -q. For 3.25 as f32, the IEEE single 0x40500000 lands low
// word first: V2000 = 0x0000 and V2001 = 0x4050. As s16, -1234 is 65536 - 1234 = 64302 = 0xFB2E.
// The bcd32 value 12345678 also goes low word first, 0x5678 then 0x1234.
TEST_F(ToolStationOption, WritesAndReadsBackTypedValuesInShortNotationWithNoStationFile) {
  // Maps station 01 to the first simulated station, so the short gates V2000, 1V2000 and 01V2000
  // all expand to 01V02000.
  const std::string stationOption = "01=" + AddressOf(1);
  const struct {
    const char* gate;  // short notation
    const char* type;
    const char* value;
    std::vector<uint16_t> words;  // what the PLC holds from V2000 on
    const char* full;
  } cases[] = {
      {"V2000", "f32", "3.25", {0x0000, 0x4050}, "01V02000"},
      {"1V2000", "f32", "-0.5", {0x0000, 0xBF00}, "01V02000"},
      {"V2000", "s16", "-1234", {0xFB2E}, "01V02000"},
      {"01V2000", "bcd", "1234", {0x1234}, "01V02000"},
      {"V2000", "bcd32", "12345678", {0x5678, 0x1234}, "01V02000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.gate) + " " + c.type + " " + c.value);
    // Both words are set to 0xA5A5 before each case so that a value left by the previous case
    // cannot pass for this one; one-word cases check only the first word.
    for (uint32_t i = 0; i < 2; ++i) station(1).WriteElement(Area::kV, 02000 + i, 0xA5A5);
    const RunResult written = RunHere({"write", c.gate, c.value, "--type", c.type, "--station", stationOption});
    ASSERT_EQ(written.exitCode, 0) << written.err;
    for (size_t i = 0; i < c.words.size(); ++i) {
      EXPECT_EQ(station(1).ReadElement(Area::kV, 02000 + static_cast<uint32_t>(i)), c.words[i]) << "word " << i;
    }
    // The table keys each row by the full gate, and its third cell holds the value as it was
    // typed.
    const auto writtenRows = TableRows(written.out, c.full);
    ASSERT_EQ(writtenRows.size(), 1u) << "the full text sent is shown\n" << written.out;
    EXPECT_EQ(writtenRows[0][2], c.value);

    const RunResult read = RunHere({"read", c.gate, "--type", c.type, "--station", stationOption});
    ASSERT_EQ(read.exitCode, 0) << read.err;
    const auto rows = TableRows(read.out, c.full);
    ASSERT_EQ(rows.size(), 1u) << read.out;
    EXPECT_EQ(rows[0][2], c.value);
    const RunResult quiet = RunHere({"read", c.gate, "--type", c.type, "--station", stationOption, "-q"});
    // The bare value and a newline, with no table around it.
    EXPECT_EQ(quiet.out, std::string(c.value) + "\n");
    EXPECT_EQ(quiet.err, "") << "-q prints only results";
  }
  EXPECT_TRUE(IsEmptyDirectory(scratch_.path())) << "no private station file is left behind";
}

// 0x12AB has the nibbles A and B, which are not decimal digits, so the read cannot decode it as
// BCD. The read still succeeds, shows the raw word in hex in the value cell, and warns on standard
// error.
TEST_F(ToolStationOption, ABcdWordWithADigitAboveNineIsShownInHexWithAWarning) {
  station(1).WriteElement(Area::kV, 02000, 0x12AB);
  const RunResult read = RunHere({"read", "V2000:bcd", "--station", "01=" + AddressOf(1)});
  ASSERT_EQ(read.exitCode, 0) << read.err;
  const auto rows = TableRows(read.out, "01V02000");
  ASSERT_EQ(rows.size(), 1u) << read.out;
  EXPECT_EQ(rows[0][2], "0x12AB");
  EXPECT_NE(read.err.find("orndal: warning: V2000 holds 0x12AB, not BCD"), std::string::npos) << read.err;
}

// Neither station is 01, so a gate with no station number names none of them, and the tool refuses
// it with exit 3 and a hint. Station 03 maps to the second simulated station, so 3V2000 reads the
// 77 written there.
TEST_F(ToolStationOption, SeveralStationsWithoutStation01NeedTheStationInTheGate) {
  const std::vector<std::string> stations = {"--station", "02=" + AddressOf(1), "--station", "03=" + AddressOf(2)};
  std::vector<std::string> arguments = {"read", "V2000"};
  arguments.insert(arguments.end(), stations.begin(), stations.end());
  const RunResult ambiguous = RunHere(arguments);
  EXPECT_EQ(ambiguous.exitCode, 3);
  EXPECT_NE(ambiguous.err.find("put the station first, as in 02V2000"), std::string::npos) << ambiguous.err;
  station(2).WriteElement(Area::kV, 02000, 77);
  arguments[1] = "3V2000";
  const RunResult named = RunHere(arguments);
  ASSERT_EQ(named.exitCode, 0) << named.err;
  EXPECT_EQ(TableRows(named.out, "03V02000").at(0).at(2), "77");
}

TEST_F(ToolStationOption, CtrlCEndsAReadOfADeadStationAtOnceAndLeavesNoStationFile) {
  // A silent station answers nothing, so every attempt of the read times out.
  dl205sim::Faults silent;
  silent.silent = true;
  station(2).SetFaults(silent);
  // The default time-out of 200 ms: the read would go on for about 6 s.
  RunningTool tool({"read", "V0", "--station", "01=" + AddressOf(2)}, Environment());
  // Waiting: the driver retries, and the tool says so.
  for (int waited = 0; tool.ErrorSoFar().find("attempt 2 of 20") == std::string::npos && waited < 10000; ++waited) {
    // Up to 10000 one-millisecond sleeps, at least 10 s, before the assertion below reports the
    // standard error seen so far.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // Waiting for the retry message makes sure the SIGINT arrives mid-read, not before the tool has
  // started talking to the station.
  ASSERT_NE(tool.ErrorSoFar().find("not answering, attempt 2 of 20"), std::string::npos) << tool.ErrorSoFar();
  // The clock starts just before the signal, so the measured time covers only the tool's reaction.
  const auto interrupted = std::chrono::steady_clock::now();
  ASSERT_EQ(kill(tool.pid(), SIGINT), 0);
  // A ten-second limit: if the tool ignored SIGINT, Finish would kill it at 10 s and the exit code
  // would be 137, not 130.
  const RunResult result = tool.Finish(10);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - interrupted).count();
  // 130 is 128 plus SIGINT's number 2, which is also what Finish reports when the signal itself
  // ends the process.
  EXPECT_EQ(result.exitCode, 130) << result.err;
  // At once, not at the read's end: the bound leaves a loaded machine room.
  EXPECT_LT(seconds, 2.0);
  // The private file made for --station must be removed on the interrupt path too.
  EXPECT_TRUE(IsEmptyDirectory(scratch_.path()));
}

TEST_F(ToolStationOption, StationsCheckNamesEveryBadLineByNumber) {
  dir_.Write("ornDAL04.int",
             "01=127.0.0.2\n"
             "02=127.0.0.-10\n"
             "03=127.0.0\n"
             "# spare\n"
             "25=127.0.0.9\n"
             "01=127.0.0.5\n"
             "\n"
             "07=127.0.0.4\n");
  // --vpi 4 selects the instance file ornDAL04.int in the --dir that Run appends.
  const RunResult bad = Run({"stations", "--check", "--vpi", "4"});
  EXPECT_EQ(bad.exitCode, 6) << bad.out << bad.err;
  // The -10 in field 4 shows up as 246 in the driver's reading, that is 256 - 10. The closing
  // summary counts the six problems.
  for (const char* expected :
       {"line 2: '02=127.0.0.-10': field 4 of 127.0.0.-10 is negative: the driver talks to 127.0.0.246, another host",
        "line 3: '03=127.0.0': the address 127.0.0 has 3 fields, not 4: the driver talks to 127.0.0.0",
        "line 4: '# spare': the driver knows no comment lines",
        "line 5: '25=127.0.0.9': station 25 is outside 01 to 19: the driver skips the line",
        "line 6: '01=127.0.0.5': station 01 again (first on line 1)",
        "line 7: '': an empty line ends the list: the driver never reads line 8", "6 problems."}) {
    EXPECT_NE(bad.out.find(expected), std::string::npos) << expected << "\n" << bad.out;
  }
  // A good line gets no line of its own in the report.
  EXPECT_EQ(bad.out.find("line 1:"), std::string::npos) << bad.out;

  // The same name in other letters is a file the driver misses.
  dir_.Write("ORNDAL05.INT", "01=127.0.0.2\n");
  // The check looks for ornDAL05.int and finds only the upper-case name beside it; that alone
  // gives exit 6.
  const RunResult cased = Run({"stations", "--check", "--vpi", "5"});
  EXPECT_EQ(cased.exitCode, 6) << cased.out << cased.err;
  EXPECT_NE(cased.out.find("file: ORNDAL05.INT differs from ornDAL05.int in letter case only"), std::string::npos)
      << cased.out;

  // A good file, named as an argument.
  dir_.Write("plant.int", "01=192.168.1.20\n02 = 192.168.1.21\n");
  // A path argument instead of --vpi: the check reads any file, and the note says that instance 1
  // would read only ornDAL01.int.
  const RunResult good = Run({"stations", "--check", (dir_.path() / "plant.int").string()});
  EXPECT_EQ(good.exitCode, 0) << good.out << good.err;
  EXPECT_NE(good.out.find("2 stations as the driver reads them; 0 problems."), std::string::npos) << good.out;
  EXPECT_NE(good.out.find("note: the driver of instance 1 reads only ornDAL01.int"), std::string::npos) << good.out;
}

// What stands at the station file's name, what --check makes of it, and what
// Init (plain 'orndal stations') makes of it: no file to one is no file to
// the other, at once; a file the check faults is pointed out by the other.
TEST_F(ToolStationOption, StationsCheckAgreesWithInitOnWhatIsAStationFile) {
  // How the test fills the name ornDAL09.int: a directory, a named pipe, nothing, a file with the
  // case's text, or a symlink to such a file.
  enum class Kind { kFolder, kFifo, kMissing, kText, kLinkToText };
  struct Case {
    const char* what;
    Kind kind;
    std::string text;    // the file's bytes, for kText and kLinkToText
    // 4 when the station file cannot be read, 6 when it has problems, 0 when it has none.
    int checkExit;
    std::string check;   // --check: the whole standard error (exit 4) or output (else), after "DIR/ornDAL09.int"
    std::string plain;   // plain stations: a line of standard error ("" for none)
  };
  // The tail shared by the folder and FIFO messages, which run straight on into the read hint.
  const std::string missing = ": Init takes it for a missing file. ";
  const Case cases[] = {
      {"a folder", Kind::kFolder, "", 4, ": it is a folder, not a regular file" + missing, "no station file"},
      {"a FIFO", Kind::kFifo, "", 4, ": it is a FIFO, not a regular file" + missing, "no station file"},
      {"no file", Kind::kMissing, "", 4, ": no such file. ", "no station file"},
      {"an empty file", Kind::kText, "", 6,
       " (instance 9)\n"
       "file: the driver finds no station in it: Init takes the file, and then every gate is refused\n"
       "0 stations as the driver reads them; 1 problem.\n",
       " has 1 problem that this table does not show: run 'orndal stations --check'"},
      {"an empty first line", Kind::kText, "\n01=127.0.0.2\n", 6,
       " (instance 9)\n"
       "line 1: '': an empty line ends the list: the driver never reads line 2\n"
       "file: the driver finds no station in it: Init takes the file, and then every gate is refused\n"
       "0 stations as the driver reads them; 2 problems.\n",
       " has 2 problems that this table does not show: run 'orndal stations --check'"},
      {"a blank for a separator", Kind::kText, "01 127.0.88.2\n", 6,
       " (instance 9)\n"
       "line 1: '01 127.0.88.2': no separator after the station number (blanks do not count): the driver takes '1' "
       "for one and reads the address 27.0.88.2\n"
       "STATION  ADDRESS    LINE\n"
       "01       27.0.88.2     1\n"
       "1 station as the driver reads them; 1 problem.\n",
       " has 1 problem that this table does not show: run 'orndal stations --check'"},
      {"a link to a good file", Kind::kLinkToText, "01=127.0.0.2\n", 0,
       " (instance 9)\n"
       "STATION  ADDRESS    LINE\n"
       "01       127.0.0.2     1\n"
       "1 station as the driver reads them; 0 problems.\n",
       ""},
  };
  // The hint that read gives where it finds no station file.
  TempDir empty;
  // A read against an empty directory fails with exit 4. The text after '(Init returned 2). ' is
  // the hint that each cannot-read error ends with.
  const RunResult read = RunTool({"read", "V0", "--vpi", "9", "--dir", empty.path().string()});
  ASSERT_EQ(read.exitCode, 4) << read.err;
  // 19 is the length of '(Init returned 2). ', so the hint starts right after it.
  const std::string hint = read.err.substr(read.err.find("(Init returned 2). ") + 19);
  // 16 is the length of 'The driver reads'.
  ASSERT_EQ(hint.substr(0, 16), "The driver reads") << read.err;

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir here;
    const std::filesystem::path file = here.path() / "ornDAL09.int";
    switch (c.kind) {
      case Kind::kFolder: std::filesystem::create_directory(file); break;
      // 0600 lets only the owner read and write the pipe.
      case Kind::kFifo: ASSERT_EQ(mkfifo(file.c_str(), 0600), 0); break;
      case Kind::kMissing: break;
      case Kind::kText: here.Write("ornDAL09.int", c.text); break;
      case Kind::kLinkToText:
        here.Write("plant.int", c.text);
        // A relative link target is resolved against the link's own directory, so the link points
        // at plant.int beside it.
        std::filesystem::create_symlink("plant.int", file);
        break;
    }
    // A FIFO that the tool opened for reading would hold it up: the limit ends that.
    const RunResult check = RunTool({"stations", "--check", "--vpi", "9", "--dir", here.path().string()}, 10);
    EXPECT_EQ(check.exitCode, c.checkExit) << check.out << check.err;
    // On exit 4 the error is one message on standard error (the path, the case's reason, then the
    // hint) and standard output is empty. Otherwise the report goes to standard output and
    // standard error stays empty.
    if (c.checkExit == 4) {
      EXPECT_EQ(check.err, "orndal: error: cannot read the station file " + file.string() + c.check + hint);
      EXPECT_EQ(check.out, "");
    } else {
      EXPECT_EQ(check.out, "Checking " + file.string() + c.check);
      EXPECT_EQ(check.err, "");
    }

    const RunResult plain = RunTool({"stations", "--vpi", "9", "--dir", here.path().string()}, 10);
    // Plain stations exits 4 exactly where the check does and 0 otherwise, even for files with
    // problems, which it only warns about.
    EXPECT_EQ(plain.exitCode, c.checkExit == 4 ? 4 : 0) << plain.err;
    // For the cannot-read cases c.plain is matched as it stands. For the others the full warning
    // names the file, as in 'orndal: warning: DIR/ornDAL09.int has 1 problem ...'.
    const std::string warning = c.plain.empty() || c.checkExit == 4 ? c.plain : "orndal: warning: " + file.string() + c.plain;
    int warned = 0;
    for (const std::string& line : Lines(plain.err)) {
      // Counts the tool's own lines and leaves out any that quote the driver's ORNDAL messages.
      if (line.find("orndal: ") == 0 && line.find("ORNDAL") == std::string::npos) {
        ++warned;
        EXPECT_NE(line.find(warning), std::string::npos) << line;
      }
    }
    // Exactly one such line where a warning is expected, and none for the good link.
    EXPECT_EQ(warned, c.plain.empty() ? 0 : 1) << plain.err;
  }
}

// Station 2 is silent while station 1 answers, and three samples of each gate are asked for at 100
// ms intervals.
TEST_F(ToolStationOption, APollWithADeadStationKeepsReadingTheOthers) {
  dl205sim::Faults silent;
  silent.silent = true;
  station(2).SetFaults(silent);
  station(1).WriteElement(Area::kV, 1, 11);
  const RunResult result =
      Run({"poll", "01V00001", "02V00001", "--count", "3", "--interval", "100", "--timeout", "50", "--format", "json"});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  // Station 01's three samples come while station 02's first read still retries.
  std::vector<std::string> order;
  std::map<std::string, std::string> deadRecord;
  // Each output line is one flat JSON record; order keeps the gate, sample number and ok in the
  // order they were printed.
  for (const std::string& line : Lines(result.out)) {
    const auto record = ParseFlatJson(line);
    order.push_back(record.at("gate") + "#" + record.at("sample") + "=" + record.at("ok"));
    if (record.at("gate") == "02V00001") deadRecord = record;
  }
  // Four records: three from station 01 and one from station 02, whose samples 2 and 3 fell due
  // while its first read retried and were skipped. This is also why the summary counts 4 reads.
  ASSERT_EQ(order.size(), 4u) << result.out;
  EXPECT_EQ(order[0], "01V00001#1=true");
  EXPECT_EQ(order[1], "01V00001#2=true");
  EXPECT_EQ(order[2], "01V00001#3=true");
  EXPECT_EQ(order[3], "02V00001#1=false") << "the dead station skips the samples that fell due meanwhile";
  EXPECT_EQ(deadRecord.at("value"), "null");
  EXPECT_NE(deadRecord.at("error").find("station 02 (" + AddressOf(2) + ") not answering"), std::string::npos);
  EXPECT_NE(result.err.find("station 02 (" + AddressOf(2) + ") not answering, attempt 20 of 20"), std::string::npos)
      << result.err;
  EXPECT_NE(result.err.find("1 of 4 reads failed"), std::string::npos) << result.err;
}

}  // namespace
}  // namespace orndal_tool_test
