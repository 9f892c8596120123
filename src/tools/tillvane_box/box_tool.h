// The commands of tillvane-box, callable without a process of their own.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tvbox {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitDamaged = 1;  // verify: the file has a damaged tail; delete: no such key
constexpr int kExitError = 2;

// Runs one command line (without the program name). Results go to out; an
// error is one line on err. Returns the exit status.
int runBoxTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tvbox
