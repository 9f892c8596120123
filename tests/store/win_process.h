// Windows helpers of the tests that start other processes: UTF-8 to UTF-16
// and a command line that the child's CommandLineToArgvW splits back into
// exactly the given arguments.
#pragma once
#ifdef _WIN32

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace norv::test::win {

// UTF-8 to UTF-16. The three-byte form of a surrogate code point becomes
// that lone surrogate, so that a test can hand a program the one kind of
// argument on a Windows command line that is not valid Unicode.
inline std::wstring widen(const std::string& utf8) {
  std::wstring w;
  for (std::size_t i = 0; i < utf8.size();) {
    const auto b0 = static_cast<unsigned char>(utf8[i]);
    const std::size_t n = b0 < 0x80 ? 1 : b0 < 0xE0 ? 2 : b0 < 0xF0 ? 3 : 4;
    std::uint32_t c = n == 1 ? b0 : b0 & (0x7F >> n);
    for (std::size_t k = 1; k < n && i + k < utf8.size(); ++k) c = (c << 6) | (utf8[i + k] & 0x3F);
    i += n;
    if (c >= 0x10000) {
      w.push_back(static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10)));
      w.push_back(static_cast<wchar_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      w.push_back(static_cast<wchar_t>(c));
    }
  }
  return w;
}

// One argument quoted by the rules of CommandLineToArgvW: backslashes are
// literal unless they come before a quote.
inline std::wstring quoteArgument(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  for (std::size_t i = 0;; ++i) {
    std::size_t backslashes = 0;
    while (i < arg.size() && arg[i] == L'\\') {
      ++i;
      ++backslashes;
    }
    if (i == arg.size()) {
      out.append(backslashes * 2, L'\\');
      break;
    }
    if (arg[i] == L'"') {
      out.append(backslashes * 2 + 1, L'\\');
    } else {
      out.append(backslashes, L'\\');
    }
    out.push_back(arg[i]);
  }
  out.push_back(L'"');
  return out;
}

inline std::wstring commandLine(const std::vector<std::string>& args) {
  std::wstring line;
  for (const auto& a : args) {
    if (!line.empty()) line.push_back(L' ');
    line += quoteArgument(widen(a));
  }
  return line;
}

// Starts args[0] with the given standard handles (which must be inheritable)
// and, as programs started by a till do, with handle inheritance on.
// Returns the process handle, or nullptr with GetLastError() telling why.
// Wine, with several test programs starting processes at once, now and then
// fails a start that succeeds when asked again, so a failed start is tried
// a few more times before the test is told.
inline HANDLE startProcess(const std::vector<std::string>& args, HANDLE in, HANDLE out, HANDLE err) {
  std::wstring cmd = commandLine(args);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = in;
  si.hStdOutput = out;
  si.hStdError = err;
  for (int attempt = 1;; ++attempt) {
    PROCESS_INFORMATION pi{};
    // CreateProcessW may write into the command line, so each try gets a fresh copy.
    std::wstring line = cmd;
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
      CloseHandle(pi.hThread);
      return pi.hProcess;
    }
    const DWORD error = GetLastError();
    if (attempt == 5 || error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
      SetLastError(error);
      return nullptr;
    }
    Sleep(100 * attempt);
  }
}

// The exit code after the process ended (waits for it).
inline int waitForExit(HANDLE process) {
  WaitForSingleObject(process, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(process, &code);
  return static_cast<int>(code);
}

// A pipe whose one end (the child's) is inheritable.
struct Pipe {
  HANDLE read = nullptr;
  HANDLE write = nullptr;
  // childReads: the read end goes to the child, else the write end.
  explicit Pipe(bool childReads) {
    SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
    if (!CreatePipe(&read, &write, &sa, 0)) return;
    SetHandleInformation(childReads ? write : read, HANDLE_FLAG_INHERIT, 0);
  }
};

}  // namespace norv::test::win

#endif
