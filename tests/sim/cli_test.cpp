// The dl205sim program as a user runs it.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "sim_fixture.h"
#include "temp_dir.h"

// The environment array for posix_spawn, so the program runs with the test's own environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ProgramRun {
  int exitCode;
  // Both streams share one pipe, so their lines are interleaved in the order the program wrote
  // them.
  std::string output;  // standard output and standard error
};

// Runs the program with `arguments` (split at blanks); `whileRunning` gets
// the first output line as soon as it is there, and may stop the program.
ProgramRun RunProgram(const std::string& arguments,
                      const std::function<void(const std::string&, pid_t)>& whileRunning = nullptr) {
  std::vector<std::string> words = {DL205SIM_PROGRAM};
  for (size_t at = 0; at < arguments.size();) {
    // Words are split on single blanks, and empty words from repeated blanks are skipped. For "a
    // b", the first pass pushes "a" and sets at=2; the second finds no blank, so end becomes size
    // 3 and "b" is pushed. An empty string produces no arguments at all.
    const size_t end = std::min(arguments.find(' ', at), arguments.size());
    if (end > at) {
      words.push_back(arguments.substr(at, end - at));
    }
    at = end + 1;
  }
  std::vector<char*> argv;
  for (std::string& word : words) {
    // The argv pointers point into words, which must not change until the spawn is done.
    argv.push_back(word.data());
  }
  argv.push_back(nullptr);

  int output[2];
  EXPECT_EQ(pipe(output), 0);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Standard output and standard error both go to the pipe's write end, and the child closes its
  // copy of the read end.
  posix_spawn_file_actions_adddup2(&actions, output[1], 1);
  posix_spawn_file_actions_adddup2(&actions, output[1], 2);
  posix_spawn_file_actions_addclose(&actions, output[0]);
  pid_t pid = -1;
  const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent closes its own write end, so fgets sees end-of-file once the child exits.
  close(output[1]);
  EXPECT_EQ(spawned, 0);

  ProgramRun run{-1, ""};
  FILE* stream = fdopen(output[0], "r");
  char line[1024];
  bool first = true;
  // A line longer than 1023 characters arrives in pieces, and only the first piece is passed to
  // whileRunning.
  while (std::fgets(line, sizeof line, stream) != nullptr) {
    run.output += line;
    if (first && whileRunning) {
      // The callback runs while the program is still running, before any more output is read. This
      // lets it talk to the program and then stop it.
      whileRunning(line, pid);
    }
    first = false;
  }
  std::fclose(stream);
  int status = 0;
  waitpid(pid, &status, 0);
  // A program killed by a signal reports -1, so an exit code of 0 after SIGTERM means the program
  // exited by itself.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Whether `text` names `option` whole: not as the start of a longer option
// (--station in --stations) nor as the end of one.
bool NamesOption(const std::string& text, const std::string& option) {
  // Letters, digits and '-' count as part of a name, which is why "---seed" does not name
  // "--seed".
  const auto partOfName = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '-'; };
  // Every occurrence is tried, so "--stations N, --station" still matches "--station" at its
  // second occurrence.
  for (size_t at = text.find(option); at != std::string::npos; at = text.find(option, at + 1)) {
    const size_t end = at + option.size();
    if ((at == 0 || !partOfName(text[at - 1])) && (end == text.size() || !partOfName(text[end]))) return true;
  }
  return false;
}

TEST(Program, NamesOptionMatchesWholeOptionNamesOnly) {
  EXPECT_TRUE(NamesOption("  --station ADDRESS", "--station"));
  EXPECT_TRUE(NamesOption("--delay MS[-MAX]", "--delay"));
  EXPECT_TRUE(NamesOption("-v, --verbose", "--verbose"));
  EXPECT_FALSE(NamesOption("  --stations N", "--station"));
  EXPECT_FALSE(NamesOption("  --delay-share PCT", "--delay"));
  EXPECT_FALSE(NamesOption("  --silent-for N", "--silent"));
  EXPECT_FALSE(NamesOption("  ---seed N", "--seed"));
}

TEST(Program, HelpListsEveryOption) {
  const ProgramRun run = RunProgram("--help");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("Usage: dl205sim"), std::string::npos) << run.output;
  for (const char* option : {"--station", "--stations", "--image", "--drop-requests", "--drop-replies",
                             "--duplicate", "--delay", "--delay-share", "--error", "--silent", "--silent-for",
                             "--seed", "--duration", "--verbose", "--help", "--version"}) {
    EXPECT_TRUE(NamesOption(run.output, option)) << option << "\n" << run.output;
  }
}

TEST(Program, RefusesWhatItCannotServe) {
  struct Case {
    const char* arguments;
    int exitCode;
    const char* message;
  };
  // Usage errors exit with 2. An address outside loopback exits with 1, meaning the arguments
  // parsed but could not be served.
  const Case cases[] = {
      {"", 2, "no station given"},
      {"--bogus", 2, "unknown option --bogus"},
      {"--station", 2, "--station needs an address"},
      {"--station 127.0.0.300", 2, "not an IPv4 address"},
      {"--image x.txt --station 127.0.22.9", 2, "--image needs a file name and follows --station"},
      {"--station 127.0.22.9 --drop-replies 150", 2, "percentage"},
      {"--station 127.0.22.9 --delay 50-10", 2, "--delay needs milliseconds"},
      {"--station 127.0.22.9 --error 0x1000", 2, "--error needs a status"},
      {"--station 127.0.22.9 --silent-for many", 2, "--silent-for needs a number of requests"},
      {"--stations 2 --image mem.txt", 2, "%a"},
      {"--station 192.168.0.10", 1, "not a loopback address"},
  };
  for (const Case& c : cases) {
    const ProgramRun run = RunProgram(c.arguments);
    EXPECT_EQ(run.exitCode, c.exitCode) << c.arguments;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << c.arguments << "\n" << run.output;
  }
}

TEST(Program, OptionsBeforeTheStationsApplyToAllOfThem) {
  // Options before the first --station apply to every station, and options after a --station apply
  // to that station only. The --duration option lets the run end with 0 without being signalled.
  const ProgramRun run = RunProgram(
      "--drop-replies 20 --station 127.0.22.10:0 --station 127.0.22.11:0 --silent "
      "--station 127.0.22.12:0 --delay 10-40 --delay-share 50 --error 0x12 --duration 0.05 "
      "--station 127.0.22.13:0 --silent-for 4");
  EXPECT_EQ(run.exitCode, 0) << run.output;
  EXPECT_NE(run.output.find("127.0.22.10:"), std::string::npos);
  const auto line = [&](const std::string& address) {
    const size_t at = run.output.find("serving " + address);
    // If the line has no newline, find returns npos and substr takes the rest of the output.
    return at == std::string::npos ? "" : run.output.substr(at, run.output.find('\n', at) - at);
  };
  // Descriptions list silence or refusal first, then dropping, then delay.
  EXPECT_NE(line("127.0.22.10").find("faults: drop 20% of replies"), std::string::npos) << run.output;
  EXPECT_NE(line("127.0.22.11").find("faults: silent, drop 20% of replies"), std::string::npos)
      << run.output;
  EXPECT_NE(line("127.0.22.12").find(
                "faults: refuse with status 0x012, drop 20% of replies, delay 50% of replies by 10-40 ms"),
            std::string::npos)
      << run.output;
  EXPECT_NE(line("127.0.22.13").find("faults: silent for the first 4 requests, drop 20% of replies"),
            std::string::npos)
      << run.output;
}

TEST(Program, ServesLogsAndSavesItsImageWhenStopped) {
  const test_support::TempDir scratch;
  const fs::path image = scratch.path() / "image.txt";
  std::ofstream(image) << "31 0001 0102\n";
  sim_test::Client client;
  std::optional<sim_test::Reply> read;
  const ProgramRun run = RunProgram(
      "--station 127.0.22.20:0 --image " + image.string() + " -v",
      [&](const std::string& firstLine, pid_t program) {
        // "dl205sim: serving 127.0.22.20:PORT ..."
        const size_t at = firstLine.find("127.0.22.20:");
        const auto address =
            at == std::string::npos
                ? std::nullopt
                : dl205sim::Address::Parse(firstLine.substr(at, firstLine.find(' ', at) - at));
        if (address) {
          // Written to type 0x33 at hex address 0101. On stop, the saved image gains the line "33
          // 0101 5a", after the loaded line.
          client.Exchange(*address, hei::wire::kWriteRequest, 0x33, 0x0101, 1, {0x5A});
          read = client.Exchange(*address, hei::wire::kReadRequest, 0x31, 1, 2);
        }
        // SIGTERM is what makes the program save its image. The checks that follow expect exit
        // code 0.
        kill(program, SIGTERM);
      });
  EXPECT_EQ(run.exitCode, 0) << run.output;
  ASSERT_TRUE(read.has_value()) << run.output;
  EXPECT_EQ(read->data, (std::vector<uint8_t>{0x02, 0x01})) << "the image was loaded";
  EXPECT_NE(run.output.find("127.0.22.20 seq "), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("write type 33 addr 0101 bytes 1 -> ok"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("requests 2  served 2"), std::string::npos) << run.output;
  std::ifstream saved(image);
  const std::string text((std::istreambuf_iterator<char>(saved)), {});
  EXPECT_NE(text.find("\n31 0001 0102\n33 0101 5a\n"), std::string::npos) << text;
}

}  // namespace
