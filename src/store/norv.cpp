/*
 * Keeps the process-wide registry of boxes. openBox looks a lowercased name up among open boxes,
 * then among opens still in flight, and otherwise starts one through the backend manager, holding
 * both the pending completion and the box object until initialize reports back. Besides that, it
 * routes diagnostic lines to a replaceable sink and lets callers listen to a fixed set of keys
 * through one shared box watch. It also finds the user's documents folder for initDocumentsFolder.
 * init must run before openBox, or each open fails through the poster.
 */
#include "store/norv.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "store/box_impl.h"
#include "store/registry_core.h"

#ifdef _WIN32
#include <shlobj.h>
#include <windows.h>
#endif

namespace norv {

// ---- console ----

namespace {
std::mutex gConsoleMu;
std::function<void(const std::string&)> gConsoleSink;

// Lowers only ASCII A to Z, so names that differ in those letters alone map to one box; every
// other byte, UTF-8 included, stays as it is.
std::string lowerCase(const std::string& s) {
  std::string out = s;
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
  return out;
}
}  // namespace

void setConsoleSink(std::function<void(const std::string&)> sink) {
  std::lock_guard l(gConsoleMu);
  gConsoleSink = std::move(sink);
}

// The sink runs while the mutex is held, so a sink must not call consoleLine or setConsoleSink
// itself.
void consoleLine(const std::string& line) {
  std::lock_guard l(gConsoleMu);
  if (gConsoleSink) {
    gConsoleSink(line);
  } else {
    // Diagnostics go to the console's error stream, which keeps standard
    // output free for what a command prints.
    std::cerr << line << std::endl;
  }
}

// ---- BoxListenable ----

struct BoxListenable::Impl {
  std::vector<Key> keys;
  std::vector<std::pair<ListenerId, Listener>> listeners;
  ListenerId nextId = 1;
  Subscription subscription;
  bool subscribed = false;

  bool matters(const Key& k) const { return std::find(keys.begin(), keys.end(), k) != keys.end(); }
};

BoxListenable::BoxListenable(std::shared_ptr<Box> box, std::vector<Key> keys)
    : box_(std::move(box)), impl_(std::make_unique<Impl>()) {
  impl_->keys = std::move(keys);
}

BoxListenable::~BoxListenable() { impl_->subscription.cancel(); }

BoxListenable::ListenerId BoxListenable::addListener(Listener cb) {
  // The box is watched once, when the first listener arrives; removeListener cancels the watch
  // when the last one leaves, and a later addListener watches again.
  if (impl_->listeners.empty() && !impl_->subscribed) {
    Impl* impl = impl_.get();
    impl_->subscription = box_->watch([impl](const BoxEvent& e) {
      // Only events whose key is in the fixed key list reach listeners, and each listener is
      // called with no argument, whatever the change was.
      if (!impl->matters(e.key)) return;
      // A listener may add or remove listeners; call the ones present now.
      auto current = impl->listeners;
      for (auto& [id, fn] : current) {
        if (fn) fn();
      }
    });
    impl_->subscribed = true;
  }
  // Ids start at 1 and are never reused, so removing a stale id cannot drop a newer listener.
  const ListenerId id = impl_->nextId++;
  impl_->listeners.emplace_back(id, std::move(cb));
  return id;
}

void BoxListenable::removeListener(ListenerId id) {
  auto& v = impl_->listeners;
  v.erase(std::remove_if(v.begin(), v.end(), [&](const auto& p) { return p.first == id; }), v.end());
  if (v.empty() && impl_->subscribed) {
    impl_->subscription.cancel();
    impl_->subscribed = false;
  }
}

// ---- RegistryCore ----

void RegistryCore::unregisterBox(const std::string& lowerName, const BoxBaseImpl* box) {
  // With a null box, any entry of the name goes, along with its pending open; with a box given,
  // the entry goes only when it is that very box, so an older box of the same name cannot
  // unregister a newer one.
  auto it = boxes.find(lowerName);
  if (it != boxes.end() && (box == nullptr || it->second.get() == box)) boxes.erase(it);
  if (box == nullptr) openingBoxes.erase(lowerName);
}

// ---- NorvImpl ----

struct NorvImpl::Impl {
  std::shared_ptr<RegistryCore> core = std::make_shared<RegistryCore>();
};

NorvImpl::NorvImpl(PostFn post, std::shared_ptr<FileSystem> fs) : impl_(std::make_unique<Impl>()) {
  impl_->core->gate->fn = std::move(post);
  impl_->core->fs = fs ? std::move(fs) : FileSystem::real();
}

NorvImpl::~NorvImpl() {
  auto& core = *impl_->core;
  {
    std::lock_guard l(core.gate->mu);
    core.gate->closed = true;
  }
  // Queued writes still reach the file; their results are no longer
  // delivered. Boxes still being opened finish and release their files.
  for (auto& [name, box] : core.boxes) box->shutdown();
  for (auto& [name, box] : core.openingBoxObjects) box->shutdown();
  core.boxes.clear();
  core.openingBoxObjects.clear();
  core.openingBoxes.clear();
}

NorvImpl& NorvImpl::instance() {
  // The shared registry starts without a poster; setPoster gives it one.
  static NorvImpl registry(nullptr);
  return registry;
}

void NorvImpl::setPoster(PostFn post) {
  std::lock_guard l(impl_->core->gate->mu);
  impl_->core->gate->fn = std::move(post);
}

void NorvImpl::init(const std::string& path) {
  auto& core = *impl_->core;
  core.homePath = path;
  core.backendManager.emplace(core.fs, path);
}

void NorvImpl::initDocumentsFolder() { init(documentsFolder()); }

const std::optional<std::string>& NorvImpl::homePath() const { return impl_->core->homePath; }

Completion<std::shared_ptr<Box>> NorvImpl::openBox(const std::string& name) {
  auto core = impl_->core;
  const std::string lower = lowerCase(name);
  Completion<std::shared_ptr<Box>> c;
  PostFn post = core->poster();

  if (auto it = core->boxes.find(lower); it != core->boxes.end()) {
    std::shared_ptr<Box> box = it->second;
    // An already open box is still handed back through post, so the completion never fires inside
    // this call.
    post([c, box] { c.complete(box); });
    return c;
  }
  if (auto it = core->openingBoxes.find(lower); it != core->openingBoxes.end()) {
    // A second open of a name that is still opening shares the first call's completion.
    return it->second;
  }
  if (!core->backendManager) {
    auto err = std::make_exception_ptr(NorvError("You need to initialize Norv or provide a path to store the box."));
    post([c, err] { c.fail(err); });
    return c;
  }

  auto backend = core->backendManager->open(lower, core->adapters, post);
  auto box = std::make_shared<BoxImpl>(lower, core, post, std::move(backend));
  core->openingBoxes.emplace(lower, c);
  core->openingBoxObjects.emplace(lower, box);
  // Weak pointers let the registry or the box go away before initialize reports; the open then
  // fails with the given error, or with a closed-box error when there is none.
  std::weak_ptr<RegistryCore> weakCore = core;
  std::weak_ptr<BoxBaseImpl> weakBox = box;
  box->initialize([weakCore, weakBox, lower, c](std::exception_ptr err) {
    auto reg = weakCore.lock();
    auto box = weakBox.lock();
    if (reg) {
      reg->openingBoxes.erase(lower);
      auto it = reg->openingBoxObjects.find(lower);
      // The entry is dropped only while it still holds this open's box.
      if (it != reg->openingBoxObjects.end() && it->second == box) reg->openingBoxObjects.erase(it);
    }
    if (!reg || !box) {
      c.fail(err ? err : std::make_exception_ptr(NorvError("Box has already been closed.")));
      return;
    }
    if (err) {
      // The half-open box gives back its files; its name is free again.
      box->close();
      c.fail(err);
      return;
    }
    reg->boxes[lower] = box;
    c.complete(std::static_pointer_cast<Box>(box));
  });
  return c;
}

std::shared_ptr<Box> NorvImpl::box(const std::string& name) const {
  auto it = impl_->core->boxes.find(lowerCase(name));
  if (it == impl_->core->boxes.end()) {
    throw NorvError("Box not found. Did you forget to call Norv.openBox()?");
  }
  return it->second;
}

bool NorvImpl::isBoxOpen(const std::string& name) const { return impl_->core->boxes.count(lowerCase(name)) != 0; }

void NorvImpl::unregisterBox(const std::string& name) { impl_->core->unregisterBox(lowerCase(name), nullptr); }

// ---- documents folder ----

#ifdef _WIN32
std::string documentsFolder() {
  PWSTR path = nullptr;
  std::string out;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path))) {
    const int n = WideCharToMultiByte(CP_UTF8, 0, path, -1, nullptr, 0, nullptr, nullptr);
    // With -1 as length the count includes the terminating null, so n - 1 is the text length; an
    // empty path or a failed call leaves out empty.
    if (n > 1) {
      out.resize(static_cast<std::size_t>(n - 1));
      WideCharToMultiByte(CP_UTF8, 0, path, -1, out.data(), n, nullptr, nullptr);
    }
  }
  // Called on success and failure alike, since the path pointer may be set either way or stay
  // null.
  CoTaskMemFree(path);
  return out;
}
#else
namespace {
// Expands "$HOME/..." and strips the quotes of a user-dirs.dirs value.
std::string expandUserDir(std::string value, const std::string& home) {
  if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
    value = value.substr(1, value.size() - 2);
  }
  // Only a leading "$HOME" is expanded, after any quotes are stripped: "\"$HOME/Docs\"" with home
  // /u becomes /u/Docs.
  if (value.rfind("$HOME", 0) == 0) value = home + value.substr(5);
  return value;
}
}  // namespace

std::string documentsFolder() {
  const char* homeEnv = std::getenv("HOME");
  const std::string home = homeEnv ? homeEnv : "";
  // The environment variable wins; an empty one is ignored.
  if (const char* env = std::getenv("XDG_DOCUMENTS_DIR"); env && *env) {
    return expandUserDir(env, home);
  }
  const char* configEnv = std::getenv("XDG_CONFIG_HOME");
  const std::string config = (configEnv && *configEnv) ? configEnv : home + "/.config";
  // A missing file just ends the loop without a line read.
  std::ifstream in(config + "/user-dirs.dirs");
  std::string line;
  while (std::getline(in, line)) {
    const std::string prefix = "XDG_DOCUMENTS_DIR=";
    if (line.rfind(prefix, 0) == 0) {
      std::string dir = expandUserDir(line.substr(prefix.size()), home);
      // The first line of the prefix with a non-empty value wins; an empty one lets later lines
      // and the fallback apply.
      if (!dir.empty()) return dir;
    }
  }
  // With HOME unset, home is empty and the fallback becomes /Documents.
  return home + "/Documents";
}
#endif

}  // namespace norv
