// Helpers for byte-exact tests of printer output.
#pragma once

#include <QByteArray>

#include <initializer_list>
#include <string>

namespace bytetext {

inline QByteArray B(std::initializer_list<int> bytes) {
  QByteArray out;
  for (int b : bytes) out.append(static_cast<char>(b));
  return out;
}

inline QByteArray T(const char* latin1) { return QByteArray(latin1); }

// Decimal byte values with printable runs quoted, so that a failed comparison
// shows which command differs.
inline std::string show(const QByteArray& bytes) {
  std::string out;
  bool inText = false;
  for (char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b < 0x7f) {
      if (!inText) out += out.empty() ? "\"" : " \"";
      inText = true;
      out += static_cast<char>(b);
    } else {
      if (inText) out += "\"";
      inText = false;
      if (!out.empty()) out += ' ';
      out += std::to_string(b);
    }
  }
  if (inText) out += "\"";
  return out;
}

}  // namespace bytetext
