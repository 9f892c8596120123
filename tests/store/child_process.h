// Runs store_test_child with pipes to its stdin and stdout.
#pragma once

#include <string>
#include <vector>

namespace norv::test::detail {

// Moves the first whole line out of what the child has written so far.
inline bool takeLine(std::string& buffer, std::string& line) {
  // Returns false and leaves the buffer untouched when no newline has arrived yet, so a partial
  // line waits for more output; for example, "ok\npar" gives line "ok" and leaves "par".
  const auto nl = buffer.find('\n');
  if (nl == std::string::npos) return false;
  line = buffer.substr(0, nl);
  buffer.erase(0, nl + 1);
  return true;
}

// Collects every complete line in order; a trailing line without its newline stays in the buffer
// for a later read.
inline std::vector<std::string> takeLines(std::string& buffer) {
  std::vector<std::string> out;
  for (std::string line; takeLine(buffer, line);) out.push_back(std::move(line));
  return out;
}

}  // namespace norv::test::detail

#ifdef _WIN32
#include <chrono>
#include <cstdio>

#include "win_process.h"

namespace norv::test {

class ChildProcess {
 public:
  explicit ChildProcess(std::vector<std::string> args) {
    win::Pipe in(true), out(false);
    // If either pipe could not be made, every handle stays null and started() reports false.
    if (!in.read || !out.read) return;
    // The child's path becomes the first argument, followed by the caller's arguments.
    std::vector<std::string> all{STORE_TEST_CHILD};
    all.insert(all.end(), args.begin(), args.end());
    process_ = win::startProcess(all, in.read, out.write, GetStdHandle(STD_ERROR_HANDLE));
    if (!process_) std::fprintf(stderr, "cannot start %s: error %lu\n", all[0].c_str(), GetLastError());
    // The parent closes its copies of the child's pipe ends. The child then sees end of input once
    // stdin_ is closed, and the stdout pipe breaks when the child exits.
    CloseHandle(in.read);
    CloseHandle(out.write);
    stdin_ = in.write;
    stdout_ = out.read;
  }
  // Closing stdin first lets a child that reads to the end of its input stop before it is
  // terminated; waitExit then releases the process handle.
  ~ChildProcess() {
    closeStdin();
    if (process_) {
      TerminateProcess(process_, 9);
      waitExit();
    }
    if (stdout_) CloseHandle(stdout_);
  }
  bool started() const { return process_ != nullptr; }

  // The next line of output, or "" at the end or after the timeout.
  std::string readLine(int timeoutMs = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (std::string line;;) {
      if (detail::takeLine(buffer_, line)) return line;
      if (std::chrono::steady_clock::now() >= deadline) return "";
      const int got = readAvailable();
      if (got < 0) return "";
      if (got == 0) Sleep(5);
    }
  }
  // Everything already written and still unread, split into lines.
  std::vector<std::string> drainLines() {
    // Reads until the pipe is empty or broken, without waiting for the child to write more.
    while (readAvailable() > 0) {
    }
    return detail::takeLines(buffer_);
  }
  void writeLine(const std::string& s) {
    const std::string l = s + "\n";
    DWORD written = 0;
    if (!stdin_ || !WriteFile(stdin_, l.data(), static_cast<DWORD>(l.size()), &written, nullptr)) closeStdin();
  }
  void closeStdin() {
    if (stdin_) CloseHandle(stdin_);
    stdin_ = nullptr;
  }
  void kill9() {
    if (process_) TerminateProcess(process_, 9);
  }
  // Returns the exit code from win::waitForExit. Because the handle is cleared, a second call
  // returns -1.
  int waitExit() {
    if (!process_) return -1;
    const int code = win::waitForExit(process_);
    CloseHandle(process_);
    process_ = nullptr;
    return code;
  }

 private:
  // Reads what the pipe holds without waiting: the byte count, -1 at its end.
  int readAvailable() {
    // PeekNamedPipe reports the waiting byte count without blocking. At most 4096 bytes are read
    // per call, so some data may remain for the next call.
    DWORD avail = 0;
    if (!PeekNamedPipe(stdout_, nullptr, 0, nullptr, &avail, nullptr)) return -1;
    if (avail == 0) return 0;
    char buf[4096];
    DWORD n = 0;
    if (!ReadFile(stdout_, buf, avail < sizeof buf ? avail : sizeof buf, &n, nullptr)) return -1;
    buffer_.append(buf, n);
    return static_cast<int>(n);
  }

  HANDLE process_ = nullptr;
  HANDLE stdin_ = nullptr;
  HANDLE stdout_ = nullptr;
  std::string buffer_;
};

}  // namespace norv::test

#else

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>

// Passed to posix_spawn so the child inherits this process's environment.
extern char** environ;

namespace norv::test {

class ChildProcess {
 public:
  explicit ChildProcess(std::vector<std::string> args) {
    int in[2], out[2];
    // O_CLOEXEC keeps the parent's pipe ends out of the child; the dup2 copies placed at stdin and
    // stdout do not carry the flag.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&fa, out[1], STDOUT_FILENO);
    std::vector<std::string> all{STORE_TEST_CHILD};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    // posix_spawn returns an error number instead of setting errno. It uses argv[0] as a path and
    // does not search PATH.
    if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }
  ~ChildProcess() {
    closeStdin();
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      waitExit();
    }
    if (stdout_ >= 0) ::close(stdout_);
  }
  bool started() const { return pid_ > 0; }

  // The next line of output, or "" at the end or after the timeout.
  std::string readLine(int timeoutMs = 20000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (std::string line;;) {
      if (detail::takeLine(buffer_, line)) return line;
      const auto left =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
      if (left <= 0) return "";
      pollfd p{stdout_, POLLIN, 0};
      // A timeout or an interrupted poll loops back to check the deadline again.
      if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
      char buf[4096];
      const ssize_t n = ::read(stdout_, buf, sizeof buf);
      // A read of 0 means the child closed its stdout, so no further line can come.
      if (n <= 0) return "";
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
  }
  // Everything already written and still unread, split into lines.
  std::vector<std::string> drainLines() {
    char buf[4096];
    for (;;) {
      pollfd p{stdout_, POLLIN, 0};
      // A zero timeout makes poll only check for output already waiting.
      if (::poll(&p, 1, 0) <= 0) break;
      const ssize_t n = ::read(stdout_, buf, sizeof buf);
      if (n <= 0) break;
      buffer_.append(buf, static_cast<std::size_t>(n));
    }
    return detail::takeLines(buffer_);
  }
  void writeLine(const std::string& s) {
    const std::string l = s + "\n";
    // After closeStdin, later writes to -1 fail and do nothing.
    if (::write(stdin_, l.data(), l.size()) < 0) closeStdin();
  }
  void closeStdin() {
    if (stdin_ >= 0) ::close(stdin_);
    stdin_ = -1;
  }
  void kill9() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
  }
  // Returns the raw waitpid status, not an exit code, so callers decode it with the W* macros.
  int waitExit() {
    if (pid_ <= 0) return -1;
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return status;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
  std::string buffer_;
};

}  // namespace norv::test

#endif
