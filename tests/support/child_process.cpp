/*
 * Starts a program with posix_spawn and tracks it until it ends. Its standard output and error go
 * to files in a fresh temporary directory, and they can be read while it runs. The constructor
 * builds argv and envp from strings it owns, and a failed spawn leaves pid_ at -1. Out and Err
 * reread the whole file on each call, and FirstLine polls them together with WaitForExit.
 * WaitForExit caches the exit status in status_, and Signal and the destructor check it so that no
 * signal goes to a process id already reaped. The destructor kills and reaps a child that still
 * runs, then removes the directory.
 */
#include "child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "eventually.h"

extern char** environ;

namespace test_support {
namespace {

// A file that cannot be opened inserts no characters, so the result is an empty string.
std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
                           const std::vector<std::string>& environment) {
  // mkdtemp replaces the XXXXXX in place, so after the call `pattern` holds the name of the
  // directory it created.
  std::string pattern = (std::filesystem::temp_directory_path() / "orndal-test-child-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  outputs_ = pattern;

  std::vector<std::string> words = {program};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  // The pointers point into `words`, which is not changed again before posix_spawn reads them.
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables = environment;
  // The test process's own variables are appended after `environment`.
  for (char** entry = environ; *entry != nullptr; ++entry) variables.emplace_back(*entry);
  std::vector<char*> envp;
  for (std::string& variable : variables) envp.push_back(variable.data());
  envp.push_back(nullptr);
  const std::string out = (outputs_ / "out").string();
  const std::string err = (outputs_ / "err").string();

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // These files are opened in the child, so the parent holds no descriptor for them; out and err
  // are truncated and created with mode 0600.
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // The child starts with the default signal dispositions and an empty mask.
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attributes, &none);
  posix_spawnattr_setsigdefault(&attributes, &all);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = 0;
  // posix_spawn takes `program` as a path and does not search PATH. On failure, pid_ stays -1,
  // started() is false and nothing is thrown.
  if (posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), envp.data()) == 0) pid_ = pid;
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
}

ChildProcess::~ChildProcess() {
  // status_ set means the child is already reaped and its id may belong to another process.
  if (started() && !status_) {
    kill(pid_, SIGKILL);
    int status = 0;
    // Reaping here keeps a killed child from staying a zombie.
    waitpid(pid_, &status, 0);
  }
  std::error_code ignored;
  // The error_code overload keeps the destructor from throwing.
  std::filesystem::remove_all(outputs_, ignored);
}

std::string ChildProcess::Out() const { return ReadFile(outputs_ / "out"); }
std::string ChildProcess::Err() const { return ReadFile(outputs_ / "err"); }

std::optional<std::string> ChildProcess::FirstLine(std::chrono::milliseconds timeout) {
  std::optional<std::string> line;
  WaitUntil(
      [&] {
        const std::string out = Out();
        if (const size_t end = out.find('\n'); end != std::string::npos) {
          line = out.substr(0, end);
          return true;
        }
        // A zero timeout makes exactly one WNOHANG check, so an ended child stops the wait at once
        // with no line.
        return WaitForExit(std::chrono::milliseconds(0)).has_value();
      },
      timeout);
  return line;
}

void ChildProcess::Signal(int signal) const {
  if (started() && !status_) kill(pid_, signal);
}

std::optional<int> ChildProcess::WaitForExit(std::chrono::milliseconds timeout) {
  // An unstarted child has an empty status_, so it reads as still running.
  if (status_ || !started()) return status_;
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    // With WNOHANG, waitpid returns 0 while the child runs, so the loop polls every 2 ms until the
    // deadline.
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      // For example, exit(3) gives 3, and an end by SIGKILL (9) gives 137.
      status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace test_support
