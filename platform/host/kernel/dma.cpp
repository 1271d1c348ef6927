// DMA engine slave channels. One engine thread moves the bytes of every issued
// descriptor between memory and the device side of its request line, and runs
// completion callbacks on its own thread with interrupts off.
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

using camd::kernel::internal::live_add;
using camd::kernel::internal::should_fail;
using camd::kernel::internal::trace;

namespace camd::kernel {
namespace {

struct Desc {
  struct dma_async_tx_descriptor tx;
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
  std::deque<Desc *> submitted;
  std::deque<Desc *> active;
};

struct Engine {
  std::mutex mu;
  std::condition_variable cv;
  std::map<int, std::vector<std::unique_ptr<Channel>>> lines;
  int next_id = 0;
  dma_cookie_t cookie = 0;

  static Engine &get() {
    static Engine *e = [] {
      auto *eng = new Engine;
      std::thread([eng] { eng->loop(); }).detach();
      return eng;
    }();
    return *e;
  }

  static Channel *of(struct dma_chan *c) { return static_cast<Channel *>(c->host_engine); }

  // Moves what can move now; returns finished descriptors. Called with mu held.
  bool step(std::vector<Desc *> *finished) {
    bool progress = false;
    for (auto &[type, chans] : lines) {
      for (auto &ch : chans) {
        for (auto it = ch->active.begin(); it != ch->active.end();) {
          Desc *d = *it;
          if (d->dir == DMA_MEM_TO_DEV) {
            while (d->done < d->len && ch->slave->can_write()) {
              ch->slave->write(d->buf[d->done++]);
              progress = true;
            }
          } else {
            while (d->done < d->len && ch->slave->can_read()) {
              d->buf[d->done++] = ch->slave->read();
              progress = true;
            }
          }
          if (d->done >= d->len) {
            finished->push_back(d);
            it = ch->active.erase(it);
            progress = true;
          } else {
            break;  // a channel runs its descriptors in order
          }
        }
      }
    }
    return progress;
  }

  void loop() {
    std::unique_lock lock(mu);
    for (;;) {
      std::vector<Desc *> finished;
      bool progress = step(&finished);
      if (!finished.empty()) {
        lock.unlock();
        for (Desc *d : finished) {
          if (d->tx.callback != nullptr) {
            host_local_irq_disable();
            d->tx.callback(d->tx.callback_param);
            host_local_irq_enable();
          }
          delete d;
        }
        lock.lock();
        continue;
      }
      if (!progress) cv.wait_for(lock, std::chrono::milliseconds(2));
    }
  }
};

dma_cookie_t submit(struct dma_async_tx_descriptor *tx) {
  Engine &e = Engine::get();
  std::lock_guard lock(e.mu);
  tx->cookie = ++e.cookie;
  Engine::of(tx->chan)->submitted.push_back(reinterpret_cast<Desc *>(tx));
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
  std::lock_guard lock(e.mu);
  auto it = e.lines.find(request_type);
  if (it == e.lines.end()) return;
  for (auto &ch : it->second) {
    for (Desc *d : ch->submitted) delete d;
    for (Desc *d : ch->active) delete d;
  }
  e.lines.erase(it);
}

}  // namespace camd::kernel

using camd::kernel::Desc;
using camd::kernel::Engine;

extern "C" {

struct dma_chan *__dma_request_channel(const dma_cap_mask_t *, dma_filter_fn fn, void *fn_param) {
  if (should_fail("dma_request_channel")) return nullptr;
  Engine &e = Engine::get();
  std::lock_guard lock(e.mu);
  for (auto &[type, chans] : e.lines) {
    for (auto &ch : chans) {
      if (ch->taken) continue;
      if (fn != nullptr && !fn(&ch->jz.chan, fn_param)) continue;
      ch->taken = true;
      live_add("dma_chan", 1);
      trace("dma_request_channel " + std::to_string(ch->jz.chan.chan_id));
      return &ch->jz.chan;
    }
  }
  return nullptr;
}

void dma_release_channel(struct dma_chan *chan) {
  if (chan == nullptr) return;
  dmaengine_terminate_all(chan);
  Engine &e = Engine::get();
  std::lock_guard lock(e.mu);
  Engine::of(chan)->taken = false;
  live_add("dma_chan", -1);
  trace("dma_release_channel " + std::to_string(chan->chan_id));
}

int dmaengine_slave_config(struct dma_chan *, struct dma_slave_config *) { return 0; }

struct dma_async_tx_descriptor *dmaengine_prep_slave_sg(struct dma_chan *chan, struct scatterlist *sgl,
                                                        unsigned int sg_len, enum dma_transfer_direction dir,
                                                        unsigned long) {
  if (sg_len != 1 || sgl == nullptr) return nullptr;
  auto *d = new Desc{};
  d->tx.chan = chan;
  d->tx.tx_submit = camd::kernel::submit;
  d->dir = dir;
  d->buf = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(sgl->dma_address)) + sgl->offset;
  d->len = sgl->length;
  return &d->tx;
}

void dma_async_issue_pending(struct dma_chan *chan) {
  Engine &e = Engine::get();
  std::lock_guard lock(e.mu);
  auto *ch = Engine::of(chan);
  while (!ch->submitted.empty()) {
    ch->active.push_back(ch->submitted.front());
    ch->submitted.pop_front();
  }
  e.cv.notify_all();
}

int dmaengine_terminate_all(struct dma_chan *chan) {
  Engine &e = Engine::get();
  std::lock_guard lock(e.mu);
  auto *ch = Engine::of(chan);
  for (Desc *d : ch->submitted) delete d;
  for (Desc *d : ch->active) delete d;
  ch->submitted.clear();
  ch->active.clear();
  return 0;
}

}  // extern "C"
