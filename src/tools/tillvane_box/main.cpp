#include <iostream>
#include <string>
#include <vector>

#include "box_tool.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return tvbox::runBoxTool(args, std::cout, std::cerr);
}
