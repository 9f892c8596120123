// Holds a box open in a process of its own, as a running till does: opens
// DIR/NAME through the registry, prints "ready", and waits for its standard
// input to close. Then it puts KEY = {"str": "still working"} into the box,
// waits for the write and exits 0 when it succeeded.
#include <iostream>
#include <string>

#include "store/norv.h"

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: tools_lock_holder DIR NAME KEY\n";
    return 2;
  }
  try {
    norv::EventQueue queue;
    norv::NorvImpl registry(queue.poster());
    registry.init(argv[1]);
    auto opening = registry.openBox(argv[2]);
    queue.runUntil([&] { return opening.isDone(); });
    auto box = opening.wait();
    std::cout << "ready" << std::endl;
    std::string ignored;
    while (std::getline(std::cin, ignored)) {
    }
    auto written = box->put(argv[3], norv::Value("still working"));
    queue.runUntil([&] { return written.isDone(); });
    written.wait();
    auto closed = box->close();
    queue.runUntil([&] { return closed.isDone(); });
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "lock holder: " << e.what() << "\n";
    return 1;
  }
}
