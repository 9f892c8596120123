#include <cstdint>
#include <iostream>
#include <string>
#include <vector>

#include "box_tool.h"

#ifdef _WIN32
// windows.h before shellapi.h, which needs its types.
#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

namespace {

// UTF-16 to UTF-8. A lone surrogate, which a Windows command line can hold
// but no UTF-8 text can, is written in the three bytes of its code point, so
// that the tool refuses it as text that is not valid UTF-8.
std::string toUtf8(const wchar_t* w) {
  std::string out;
  for (; *w; ++w) {
    std::uint32_t c = static_cast<std::uint16_t>(*w);
    if (c >= 0xD800 && c <= 0xDBFF && w[1] >= 0xDC00 && w[1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint16_t>(w[1]) - 0xDC00);
      ++w;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

// The arguments as UTF-8, read from the UTF-16 command line: argv holds them
// in the ANSI code page, which cannot spell an Arabic folder name.
std::vector<std::string> utf8Arguments() {
  std::vector<std::string> args;
  int argc = 0;
  wchar_t** argv = CommandLineToArgvW(GetCommandLineW(), &argc);
  if (!argv) return args;
  for (int i = 1; i < argc; ++i) args.push_back(toUtf8(argv[i]));
  LocalFree(argv);
  return args;
}

}  // namespace

int main() {
  // Output is bytes (UTF-8, lines ending in "\n"), the same on every
  // platform; a console shows it as UTF-8.
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  SetConsoleOutputCP(CP_UTF8);
  return tvbox::runBoxTool(utf8Arguments(), std::cout, std::cerr);
}

#else

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return tvbox::runBoxTool(args, std::cout, std::cerr);
}

#endif
