// DMA engine slave channels. The descriptors of every issued transfer move
// between memory and the device side of their request line, and their
// completion callbacks run with interrupts off, one at a time and in the
// order the transfers finished. The thread that issues a transfer moves what
// the device lets move at once and, when its interrupts are on, runs the
// callbacks of what finished, as the camera's CPU takes the DMA interrupt
// where it stands. What is left (a device that takes or gives its bytes
// later, a held line, an issue with interrupts off) is the engine thread's:
// it sleeps while no transfer can move, until a transfer is issued or a held
// line is let go (and, while a transfer waits for its device, only as long as
// the device needs to take or give the next byte).
#include <algorithm>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "host_kernel.h"
#include "kernel_internal.h"

extern "C" {
#include <linux/dmaengine.h>
#include <linux/irqflags.h>
#include <mach/jzdma.h>
}

using camd::kernel::internal::irqs_off_here;
using camd::kernel::internal::live_add;
using camd::kernel::internal::name_this_thread;
using camd::kernel::internal::should_fail;
using camd::kernel::internal::trace;

namespace camd::kernel {
namespace {

// What a host channel can do.
constexpr unsigned long kChannelCaps = (1UL << DMA_SLAVE) | (1UL << DMA_PRIVATE);
// While a transfer waits for its device, the engine looks again after this.
constexpr auto kDeviceWait = std::chrono::milliseconds(2);

struct Channel;

struct Desc {
  struct dma_async_tx_descriptor tx;
  Channel *ch;
  enum dma_transfer_direction dir;
  uint8_t *buf;
  size_t len;
  size_t done = 0;
};

struct Channel {
  struct jzdma_channel jz;
  int request_type;
  DmaSlave *slave;
  bool taken = false;
  std::deque<Desc *> prepared;
  std::deque<Desc *> submitted;
  std::deque<Desc *> active;
};

void drop(Desc *d) {
  live_add("dma_desc", -1);
  delete d;
}

struct Engine {
  std::mutex mu;
  std::condition_variable cv;      // work for the engine
  std::condition_variable idle_cv;  // a callback ended
  std::map<int, std::vector<std::unique_ptr<Channel>>> lines;
  std::map<int, bool> held;
  std::map<int, bool> callbacks_held;
  std::deque<Desc *> completing;  // finished, callback scheduled but not yet run
  Channel *in_callback = nullptr;
  std::thread::id callback_thread;  // where the callback of in_callback runs
  std::thread::id thread_id;
  uint64_t wakeups = 0;
  int next_id = 0;
  dma_cookie_t cookie = 0;

  static Engine &get() {
    static Engine *e = [] {
      auto *eng = new Engine;
      std::thread t([eng] {
        name_this_thread("dma_engine");
        eng->loop();
      });
      eng->thread_id = t.get_id();
      t.detach();
      return eng;
    }();
    return *e;
  }

  static Channel *of(struct dma_chan *c) { return static_cast<Channel *>(c->host_engine); }

  // Moves what can move now; finished descriptors go to `completing`. The
  // channels take turns until nothing moves, as a full-duplex transfer's two
  // channels do on the board: each frees the FIFO space the other waits for.
  // Returns whether a transfer is still waiting for its device. mu held.
  bool step() {
    bool waiting = true;
    for (bool moved = true; moved && waiting;) {
      moved = false;
      waiting = false;
      for (auto &[type, chans] : lines) {
        if (held[type]) continue;
        for (auto &ch : chans) {
          while (!ch->active.empty()) {
            Desc *d = ch->active.front();
            size_t before = d->done;
            for (size_t n = 1; n != 0 && d->done < d->len;) {
              n = d->dir == DMA_MEM_TO_DEV ? ch->slave->write_some(d->buf + d->done, d->len - d->done)
                                           : ch->slave->read_some(d->buf + d->done, d->len - d->done);
              d->done += n;
            }
            moved = moved || d->done != before;
            if (d->done < d->len) {
              waiting = true;
              break;  // a channel runs its descriptors in order
            }
            ch->active.pop_front();
            completing.push_back(d);
          }
        }
      }
    }
    return waiting;
  }

  bool runnable_completion() {
    for (Desc *d : completing) {
      if (!callbacks_held[d->ch->request_type]) return true;
    }
    return false;
  }

  bool movable() {
    for (auto &[type, chans] : lines) {
      if (held[type]) continue;
      for (auto &ch : chans) {
        if (!ch->active.empty()) return true;
      }
    }
    return false;
  }

  // The next scheduled callback that may run now; nullptr when none. mu held.
  Desc *next_completion() {
    for (auto it = completing.begin(); it != completing.end(); ++it) {
      Desc *d = *it;
      if (callbacks_held[d->ch->request_type]) continue;
      completing.erase(it);
      return d;
    }
    return nullptr;
  }

  // Runs the callback of finished descriptor d with interrupts off, on this
  // thread. Called with mu held; returns with it held.
  void complete(Desc *d, std::unique_lock<std::mutex> &lock) {
    in_callback = d->ch;
    callback_thread = std::this_thread::get_id();
    dma_async_tx_callback cb = d->tx.callback;
    void *param = d->tx.callback_param;
    drop(d);
    lock.unlock();
    if (cb != nullptr) {
      host_local_irq_disable();
      cb(param);
      host_local_irq_enable();
    }
    lock.lock();
    in_callback = nullptr;
    callback_thread = {};
    idle_cv.notify_all();
  }

  // Whether a descriptor submitted on the line of ch waits for its issue:
  // a full-duplex transfer's receive side waits for the bytes its transmit
  // side sends, and moves when that is issued. mu held.
  bool issue_follows(const Channel *ch) {
    for (auto &other : lines[ch->request_type])
      if (!other->submitted.empty()) return true;
    return false;
  }

  void loop() {
    std::unique_lock lock(mu);
    for (;;) {
      bool waiting = step();
      if (in_callback == nullptr) {
        if (Desc *d = next_completion()) {
          complete(d, lock);
          continue;
        }
      }
      if (waiting) {
        cv.wait_for(lock, kDeviceWait);
      } else {
        cv.wait(lock, [&] { return movable() || (in_callback == nullptr && runnable_completion()); });
      }
      wakeups++;
    }
  }
};

dma_cookie_t submit(struct dma_async_tx_descriptor *tx) {
  Engine &e = Engine::get();
  std::lock_guard lock(e.mu);
  tx->cookie = ++e.cookie;
  auto *d = reinterpret_cast<Desc *>(tx);
  std::erase(d->ch->prepared, d);
  d->ch->submitted.push_back(d);
  return tx->cookie;
}

}  // namespace

void add_dma_slave(int request_type, DmaSlave *slave, int channels) {
  Engine &e = Engine::get();
  std::lock_guard lock(e.mu);
  auto &v = e.lines[request_type];
  for (int i = 0; i < channels; ++i) {
    auto ch = std::make_unique<Channel>();
    ch->jz.chan.chan_id = e.next_id++;
    ch->jz.chan.host_engine = ch.get();
    ch->jz.type = request_type;
    ch->request_type = request_type;
    ch->slave = slave;
    v.push_back(std::move(ch));
  }
}

void remove_dma_slave(int request_type) {
  Engine &e = Engine::get();
  std::unique_lock lock(e.mu);
  auto it = e.lines.find(request_type);
  if (it == e.lines.end()) return;
  for (auto &ch : it->second) {
    e.idle_cv.wait(lock, [&] { return e.in_callback != ch.get(); });
    std::erase_if(e.completing, [&](Desc *d) {
      if (d->ch != ch.get()) return false;
      drop(d);
      return true;
    });
    for (auto *q : {&ch->prepared, &ch->submitted, &ch->active}) {
      for (Desc *d : *q) drop(d);
    }
  }
  e.lines.erase(it);
  e.held.erase(request_type);
  e.callbacks_held.erase(request_type);
}

void dma_hold_callbacks(int request_type, bool hold) {
  Engine &e = Engine::get();
  std::lock_guard lock(e.mu);
  e.callbacks_held[request_type] = hold;
  e.cv.notify_all();
}

int dma_callbacks_scheduled(int request_type) {
  Engine &e = Engine::get();
  std::lock_guard lock(e.mu);
  return static_cast<int>(std::count_if(e.completing.begin(), e.completing.end(),
                                        [&](Desc *d) { return d->ch->request_type == request_type; }));
}

void dma_hold(int request_type, bool hold) {
  Engine &e = Engine::get();
  std::lock_guard lock(e.mu);
  e.held[request_type] = hold;
  e.cv.notify_all();
}

uint64_t dma_engine_wakeups() {
  Engine &e = Engine::get();
  std::lock_guard lock(e.mu);
  return e.wakeups;
}

}  // namespace camd::kernel

using camd::kernel::Desc;
using camd::kernel::Engine;

extern "C" {

struct dma_chan *__dma_request_channel(const dma_cap_mask_t *mask, dma_filter_fn fn, void *fn_param) {
  if (should_fail("dma_request_channel")) return nullptr;
  // A channel serves a request only when it has every capability asked for.
  if (mask == nullptr || (mask->bits[0] & ~camd::kernel::kChannelCaps) != 0) return nullptr;
  Engine &e = Engine::get();
  std::lock_guard lock(e.mu);
  for (auto &[type, chans] : e.lines) {
    for (auto &ch : chans) {
      if (ch->taken) continue;
      if (fn != nullptr && !fn(&ch->jz.chan, fn_param)) continue;
      ch->taken = true;
      ch->jz.chan.client_count = 1;
      live_add("dma_chan", 1);
      trace("dma_request_channel " + std::to_string(ch->jz.chan.chan_id));
      return &ch->jz.chan;
    }
  }
  return nullptr;
}

// As in the kernel, releasing a channel gives it back; transfers still on it
// run on (the driver terminates them first).
void dma_release_channel(struct dma_chan *chan) {
  if (chan == nullptr) return;
  Engine &e = Engine::get();
  std::lock_guard lock(e.mu);
  Engine::of(chan)->taken = false;
  chan->client_count = 0;
  live_add("dma_chan", -1);
  trace("dma_release_channel " + std::to_string(chan->chan_id));
}

int dmaengine_slave_config(struct dma_chan *, struct dma_slave_config *) { return 0; }

struct dma_async_tx_descriptor *dmaengine_prep_slave_sg(struct dma_chan *chan, struct scatterlist *sgl,
                                                        unsigned int sg_len, enum dma_transfer_direction dir,
                                                        unsigned long flags) {
  if (sg_len != 1 || sgl == nullptr) return nullptr;
  auto *d = new Desc{};
  d->tx.chan = chan;
  d->tx.flags = static_cast<enum dma_ctrl_flags>(flags);
  d->tx.tx_submit = camd::kernel::submit;
  d->ch = Engine::of(chan);
  d->dir = dir;
  d->buf = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(sgl->dma_address)) + sgl->offset;
  d->len = sgl->length;
  Engine &e = Engine::get();
  std::lock_guard lock(e.mu);
  d->ch->prepared.push_back(d);
  live_add("dma_desc", 1);
  return &d->tx;
}

void dma_async_issue_pending(struct dma_chan *chan) {
  Engine &e = Engine::get();
  std::unique_lock lock(e.mu);
  auto *ch = Engine::of(chan);
  while (!ch->submitted.empty()) {
    ch->active.push_back(ch->submitted.front());
    ch->submitted.pop_front();
  }
  if (irqs_off_here() || std::this_thread::get_id() == e.thread_id) {
    e.cv.notify_all();
    return;
  }
  if (e.step() && !e.issue_follows(ch)) e.cv.notify_all();
  // The callbacks of what finished, in order; one that runs elsewhere now is
  // followed by the rest there.
  while (e.in_callback == nullptr) {
    Desc *d = e.next_completion();
    if (d == nullptr) break;
    e.complete(d, lock);
  }
}

// Stops every transfer of the channel that has not finished. A callback of
// the channel that runs now ends first (the camera's kernel is uniprocessor:
// a completion that has begun runs to its end before the caller goes on). As
// on 3.10, the callbacks of transfers that had finished stay scheduled and run
// afterwards.
int dmaengine_terminate_all(struct dma_chan *chan) {
  Engine &e = Engine::get();
  std::unique_lock lock(e.mu);
  auto *ch = Engine::of(chan);
  if (std::this_thread::get_id() != e.callback_thread) {
    e.idle_cv.wait(lock, [&] { return e.in_callback != ch; });
  }
  for (auto *q : {&ch->prepared, &ch->submitted, &ch->active}) {
    for (Desc *d : *q) camd::kernel::drop(d);
    q->clear();
  }
  return 0;
}

}  // extern "C"
