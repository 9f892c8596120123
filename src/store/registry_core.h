// State of the registry shared with its boxes (which outlive neither it nor
// its post function's target, but may be held by callers a little longer).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "store/adapters.h"
#include "store/backend.h"
#include "store/file_system.h"
#include "store/norv.h"

namespace norv {

class BoxBaseImpl;

// The owner's post function, switched off when the registry goes away so
// that workers finishing their queued work do not post into a dead loop.
struct PostGate {
  std::mutex mu;
  PostFn fn;
  bool closed = false;
  void post(std::function<void()> task) {
    std::lock_guard l(mu);
    if (closed || !fn) return;
    fn(std::move(task));
  }
};

struct RegistryCore {
  std::shared_ptr<PostGate> gate = std::make_shared<PostGate>();
  std::shared_ptr<FileSystem> fs;
  std::optional<std::string> homePath;
  std::optional<BackendManager> backendManager;
  AdapterTable adapters = AdapterTable::withDefaults();
  std::map<std::string, std::shared_ptr<BoxBaseImpl>> boxes;
  std::map<std::string, Completion<std::shared_ptr<Box>>> openingBoxes;
  // The boxes being opened, held here (not by the worker's queue, which a
  // box owns) until their open finishes.
  std::map<std::string, std::shared_ptr<BoxBaseImpl>> openingBoxObjects;

  PostFn poster() {
    return [gate = gate](std::function<void()> task) { gate->post(std::move(task)); };
  }
  // Removes the name, but only while it refers to this box (a newer box of
  // the same name stays registered).
  void unregisterBox(const std::string& lowerName, const BoxBaseImpl* box);
};

}  // namespace norv
