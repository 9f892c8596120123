#include "store/keystore.h"

#include <algorithm>
#include <set>

namespace norv {

// ---- ChangeNotifier ----

void ChangeNotifier::send(BoxEvent event) {
  if (closed_ || subscribers_.empty() || !post_) return;
  post_([subs = subscribers_, ev = std::move(event)] {
    for (const auto& s : subs) {
      if (s->active && s->onEvent) s->onEvent(ev);
    }
  });
}

Subscription ChangeNotifier::subscribe(std::function<void(const BoxEvent&)> onEvent,
                                       std::function<void()> onClose) {
  auto sub = std::make_shared<Subscriber>();
  sub->onEvent = std::move(onEvent);
  sub->onClose = std::move(onClose);
  if (closed_) {
    // Subscribing to an ended stream only learns that it ended.
    sub->active = true;
    if (post_) {
      post_([sub] {
        if (sub->active) {
          sub->active = false;
          if (sub->onClose) sub->onClose();
        }
      });
    }
    return Subscription([sub] { sub->active = false; });
  }
  subscribers_.push_back(sub);
  std::weak_ptr<ChangeNotifier> weak = shared_from_this();
  return Subscription([weak, sub] {
    sub->active = false;
    if (auto self = weak.lock()) {
      auto& v = self->subscribers_;
      v.erase(std::remove(v.begin(), v.end(), sub), v.end());
    }
  });
}

void ChangeNotifier::close() {
  if (closed_) return;
  closed_ = true;
  auto subs = std::move(subscribers_);
  subscribers_.clear();
  if (!post_) return;
  for (auto& s : subs) {
    post_([s] {
      if (s->active) {
        s->active = false;
        if (s->onClose) s->onClose();
      }
    });
  }
}

// ---- KeyTransaction ----

bool KeyTransaction::hasAdded(const Key& k) const {
  return std::find(added.begin(), added.end(), k) != added.end();
}

// ---- Keystore ----

Keystore::Keystore(PostFn post) : notifier_(std::make_shared<ChangeNotifier>(std::move(post))) {}

const Value* Keystore::get(const Key& key) const {
  auto it = index_.find(key);
  if (it == index_.end()) return nullptr;
  return &(*it)->second;
}

void Keystore::notify(const Key& key, const Value& value) {
  if (notifier_->hasSubscribers()) notifier_->send(BoxEvent{key, value});
}

std::optional<Frame> Keystore::insert(Frame frame, bool notify) {
  auto hit = index_.find(frame.key);
  if (frame.deleted) {
    if (hit == index_.end()) return std::nullopt;
    auto it = store_.erase(*hit, *hit);  // const_iterator -> iterator
    Frame old = Frame::put(frame.key, std::move(it->second));
    index_.erase(hit);
    store_.erase(it);
    ++deletedEntries_;
    if (notify) this->notify(frame.key, Value());
    return old;
  }
  std::optional<Frame> old;
  Store::iterator it;
  if (hit != index_.end()) {
    it = store_.erase(*hit, *hit);  // const_iterator -> iterator
    old = Frame::put(frame.key, std::move(it->second));
    it->second = std::move(frame.value);
    ++deletedEntries_;
  } else {
    it = store_.emplace(std::move(frame.key), std::move(frame.value)).first;
    index_.insert(it);
  }
  if (notify) this->notify(it->first, it->second);
  return old;
}

bool Keystore::beginTransaction(std::vector<Frame> frames) {
  KeyTransaction t;
  std::set<Key> touched;
  for (auto& f : frames) {
    Key key = f.key;
    const bool isPut = !f.deleted;
    const bool first = frames.size() == 1 || touched.insert(key).second;
    auto old = insert(std::move(f));
    if (isPut && !t.hasAdded(key)) t.added.push_back(key);
    // Only the value from before this operation is kept: a key that the same
    // operation writes twice must come back to that value, not to the
    // operation's own first frame.
    if (first && old) {
      t.deletedOrder.push_back(key);
      t.deleted.emplace(std::move(key), std::move(old->value));
    }
  }
  if (t.added.empty() && t.deleted.empty()) return false;
  transactions_.push_back(std::move(t));
  return true;
}

void Keystore::commitTransaction() {
  if (!transactions_.empty()) transactions_.pop_front();
}

void Keystore::restore(const Key& key, Value value) {
  auto hit = index_.find(key);
  Store::iterator it;
  if (hit != index_.end()) {
    it = store_.erase(*hit, *hit);
    it->second = std::move(value);
  } else {
    it = store_.emplace(key, std::move(value)).first;
    index_.insert(it);
  }
  notify(it->first, it->second);
}

void Keystore::removeForRollback(const Key& key) {
  auto hit = index_.find(key);
  if (hit == index_.end()) return;
  auto it = *hit;
  index_.erase(hit);
  store_.erase(it);
  notify(key, Value());
}

void Keystore::cancelTransaction() {
  if (transactions_.empty()) return;
  KeyTransaction t = std::move(transactions_.front());
  transactions_.pop_front();

  // Frames the failed operation replaced or removed: hand each to the next
  // pending operation that touched the key (its own undo then brings it
  // back), or put it back now.
  for (const Key& k : t.deletedOrder) {
    Value& old = t.deleted.at(k);
    bool handedOn = false;
    for (auto& later : transactions_) {
      if (later.hasDeleted(k) || later.hasAdded(k)) {
        auto [pos, inserted] = later.deleted.insert_or_assign(k, old);
        (void)pos;
        if (inserted) later.deletedOrder.push_back(k);
        handedOn = true;
        break;
      }
    }
    if (!handedOn) restore(k, std::move(old));
  }

  // Keys the failed operation put: when the key did not exist before it,
  // it must not exist afterwards either, unless a later operation put it.
  for (const Key& k : t.added) {
    const bool override = t.hasDeleted(k);
    bool found = false;
    for (auto& later : transactions_) {
      if (later.hasDeleted(k)) {
        if (!override) {
          later.deleted.erase(k);
          later.deletedOrder.erase(
              std::remove(later.deletedOrder.begin(), later.deletedOrder.end(), k),
              later.deletedOrder.end());
        }
        found = true;
        break;
      }
      if (later.hasAdded(k)) {
        found = true;
        break;
      }
    }
    if (!found && !override) removeForRollback(k);
  }
}

std::vector<Key> Keystore::getKeys() const {
  std::vector<Key> out;
  out.reserve(store_.size());
  for (const auto& [k, v] : store_) out.push_back(k);
  return out;
}

std::vector<Value> Keystore::getValues() const {
  std::vector<Value> out;
  out.reserve(store_.size());
  for (const auto& [k, v] : store_) out.push_back(v);
  return out;
}

void Keystore::forEach(const std::function<void(const Key&, const Value&)>& fn) const {
  for (const auto& [k, v] : store_) fn(k, v);
}

std::vector<Frame> Keystore::frames() const {
  std::vector<Frame> out;
  out.reserve(store_.size());
  for (const auto& [k, v] : store_) out.push_back(Frame::put(k, v));
  return out;
}

Subscription Keystore::watch(std::function<void(const BoxEvent&)> onEvent,
                             std::function<void()> onClose) {
  return notifier_->subscribe(std::move(onEvent), std::move(onClose));
}

// ---- FileIndex ----

void FileIndex::apply(const Key& key, bool deleted, std::int64_t offset, std::uint32_t length) {
  if (deleted) {
    slots_.erase(key);
  } else {
    slots_.insert_or_assign(key, Slot{offset, length});
  }
}

std::vector<FileIndex::Slot*> FileIndex::sortedByOffset() {
  std::vector<Slot*> out;
  out.reserve(slots_.size());
  for (auto& [k, s] : slots_) out.push_back(&s);
  std::sort(out.begin(), out.end(), [](const Slot* a, const Slot* b) { return a->offset < b->offset; });
  return out;
}

}  // namespace norv
