// The host kernel's interfaces as a driver uses them.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "devnode.h"
#include "devnode_host.h"
#include "host_kernel.h"
#include "temp_root.h"

extern "C" {
#include <linux/clk.h>
#include <linux/delay.h>
#include <linux/dma-mapping.h>
#include <linux/dmaengine.h>
#include <linux/gpio.h>
#include <linux/interrupt.h>
#include <linux/io.h>
#include <linux/kfifo.h>
#include <linux/module.h>
#include <linux/miscdevice.h>
#include <linux/poll.h>
#include <linux/proc_fs.h>
#include <linux/sched.h>
#include <linux/semaphore.h>
#include <linux/seq_file.h>
#include <linux/slab.h>
#include <linux/timer.h>
#include <linux/uaccess.h>
#include <linux/workqueue.h>
#include <mach/jzdma.h>
}

namespace camd::kernel {
namespace {

using test::RootTest;
using Clock = std::chrono::steady_clock;

// Whole milliseconds, rounded down: 29.9 ms reads as 29, so lower bounds checked against this need
// a millisecond of slack.
long ms_since(Clock::time_point t0) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t0).count();
}

TEST(KernelKfifo, RoundsUpAndWrapsAround) {
  struct kfifo f;
  ASSERT_EQ(kfifo_alloc(&f, 10, GFP_KERNEL), 0);
  // Sizes go up to the next power of two, so the 10 bytes asked for become 16, and every count
  // below follows from 16.
  EXPECT_EQ(kfifo_size(&f), 16u);
  uint32_t in[5] = {1, 2, 3, 4, 5}, out[5] = {};
  EXPECT_EQ(kfifo_in(&f, in, 12), 12u);
  // With 12 of 16 bytes used, an 8-byte put is cut to 4 and returns the short count. The fifo now
  // holds the words 1, 2, 3, 1.
  EXPECT_EQ(kfifo_in(&f, in, 8), 4u);  // only what fits
  EXPECT_TRUE(kfifo_is_full(&f));
  EXPECT_EQ(kfifo_out(&f, out, 8), 8u);
  // Taking out 1 and 2 left the words 3, 1 in the last 8 bytes of the ring, so the words 3, 4
  // stored here land at its start.
  EXPECT_EQ(kfifo_in(&f, in + 2, 8), 8u);  // wraps
  EXPECT_EQ(kfifo_out(&f, out, 8), 8u);
  EXPECT_EQ(out[0], 3u);
  // Asking for more than is stored returns what there is: 8 bytes, the words 3 and 4 that were put
  // in across the wrap.
  EXPECT_EQ(kfifo_out(&f, out, 20), 8u);
  EXPECT_EQ(out[0], 3u);
  EXPECT_EQ(out[1], 4u);
  EXPECT_TRUE(kfifo_is_empty(&f));
  kfifo_free(&f);
  EXPECT_EQ(live_objects().count("kfifo"), 0u);
}

TEST(KernelSemaphore, TimeoutTrylockAndUp) {
  struct semaphore s;
  sema_init(&s, 0);
  auto t0 = Clock::now();
  EXPECT_EQ(down_timeout(&s, msecs_to_jiffies(30)), -ETIME);
  // One less than the 30 ms asked for, because ms_since drops the fraction.
  EXPECT_GE(ms_since(t0), 29);
  // The result is the reverse of a usual try-lock: 1 means the semaphore was not taken, 0 that it
  // was.
  EXPECT_EQ(down_trylock(&s), 1);
  std::thread t([&] {
    msleep(10);
    up(&s);
  });
  // The up comes after about 10 ms. The 5 s limit only turns a lost wake-up into a failed check
  // where a plain down would hang the test.
  EXPECT_EQ(down_timeout(&s, msecs_to_jiffies(5000)), 0);
  t.join();
  up(&s);
  EXPECT_EQ(down_trylock(&s), 0);
}

// The vectors have no lock. The worker thread alone fills them, and the test reads them only after
// destroy_workqueue has returned.
struct Recorder {
  struct work_struct w[3];
  std::vector<int> order;
  std::vector<std::thread::id> threads;
};
Recorder *g_rec = nullptr;
void record_work(struct work_struct *w) {
  // The pause keeps the worker busy with item 0 while the test is still queueing, so item 1 is
  // still pending when it is queued a second time. Without it, item 1 could already have started
  // and the second queue_work would succeed.
  msleep(5);
  // The item's place in the array is its number: a pointer to w[2] minus the array's start gives
  // 2.
  g_rec->order.push_back(static_cast<int>(w - g_rec->w));
  g_rec->threads.push_back(std::this_thread::get_id());
}

TEST(KernelWorkqueue, RunsItemsOneAtATimeInOrderAndDrainsOnDestroy) {
  Recorder rec;
  g_rec = &rec;
  struct workqueue_struct *wq = create_singlethread_workqueue("test_wq");
  ASSERT_NE(wq, nullptr);
  for (auto &w : rec.w) INIT_WORK(&w, record_work);
  EXPECT_TRUE(queue_work(wq, &rec.w[0]));
  EXPECT_TRUE(queue_work(wq, &rec.w[1]));
  EXPECT_FALSE(queue_work(wq, &rec.w[1]));  // already pending
  EXPECT_TRUE(queue_work(wq, &rec.w[2]));
  // Destroying waits for the items still queued, so rec, which lives on this stack, is complete
  // when it is checked and no worker uses it later.
  destroy_workqueue(wq);
  EXPECT_EQ(rec.order, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(rec.threads[0], rec.threads[2]);
  EXPECT_NE(rec.threads[0], std::this_thread::get_id());
}

// A work item that queues itself again a given number of times.
struct Requeue {
  struct work_struct w;
  struct workqueue_struct *wq;
  std::atomic<int> left{0};
  std::atomic<int> runs{0};
};
// Takes one from left on each run and queues itself again while the old value was above zero. With
// left at 50 the first run and 50 repeats make 51. With left at 0 it runs once and never reads wq.
void requeue_work(struct work_struct *w) {
  auto *r = container_of(w, Requeue, w);
  r->runs++;
  if (r->left-- > 0) queue_work(r->wq, &r->w);
}

TEST(KernelWorkqueue, DrainRunsWorkThatQueuesItselfAndRefusesOutsiders) {
  Requeue r;
  r.wq = create_singlethread_workqueue("chain_wq");
  INIT_WORK(&r.w, requeue_work);
  r.left = 50;
  ASSERT_TRUE(queue_work(r.wq, &r.w));
  destroy_workqueue(r.wq);
  // Chained work runs to its end before the queue goes: all 51 runs.
  EXPECT_EQ(r.runs.load(), 51);

  // While a queue drains, work from outside it is refused.
  Requeue slow;
  slow.wq = create_singlethread_workqueue("slow_wq");
  // This item holds the worker until left becomes nonzero, which keeps the queue draining for as
  // long as the test needs to try queueing from outside.
  INIT_WORK(&slow.w, [](struct work_struct *w) {
    auto *s = container_of(w, Requeue, w);
    while (s->left.load() == 0) msleep(1);
  });
  // Its wq is never set. That is fine only because left stays 0, so requeue_work stops before it
  // would read it.
  Requeue other;
  INIT_WORK(&other.w, requeue_work);
  ASSERT_TRUE(queue_work(slow.wq, &slow.w));
  // The destroy needs a thread of its own, as it blocks until the slow item ends, and that item
  // ends only when this test sets left.
  std::thread destroyer([&] { destroy_workqueue(slow.wq); });
  while (log_text().find("slow_wq") == std::string::npos) {
    queue_work(slow.wq, &other.w);  // refused once the drain has begun
    msleep(1);
  }
  // Must come before the join: the destroyer waits for the slow item and the slow item waits for
  // this store, so the other order would deadlock.
  slow.left = 1;
  destroyer.join();
  EXPECT_NE(log_text().find("WARNING: workqueue slow_wq: work queued from outside while draining"), std::string::npos);
}

std::atomic<int> g_timer_hits{0};
// Adds the timer's own data, so the sum tells which timer fired: 1 is timer a once, 2 is a twice,
// and 100 or more means that b ran.
void count_hit(unsigned long data) { g_timer_hits += static_cast<int>(data); }

TEST(KernelTimer, FiresOnceAndCanBeDeleted) {
  struct timer_list a, b;
  setup_timer(&a, count_hit, 1);
  setup_timer(&b, count_hit, 100);
  mod_timer(&a, jiffies + msecs_to_jiffies(10));
  mod_timer(&b, jiffies + msecs_to_jiffies(5000));
  EXPECT_TRUE(timer_pending(&b));
  // A result of 1 says the timer was still pending when it was deleted, so b can't have fired.
  EXPECT_EQ(del_timer_sync(&b), 1);
  auto t0 = Clock::now();
  while (g_timer_hits == 0 && ms_since(t0) < 5000) msleep(1);
  // Leaves time for a wrong second firing to show up in the count.
  msleep(20);
  EXPECT_EQ(g_timer_hits.load(), 1);
  EXPECT_FALSE(timer_pending(&a));
}

std::atomic<int> g_irq_calls{0};
irqreturn_t count_irq(int, void *) {
  ++g_irq_calls;
  return IRQ_HANDLED;
}

TEST(KernelIrq, HandlersWaitWhileInterruptsAreOffAndFollowEdges) {
  ASSERT_EQ(gpio_request(52, "line"), 0);
  EXPECT_EQ(gpio_request(52, "again"), -EBUSY);
  gpio_direction_input(52);
  int irq = gpio_to_irq(52);
  int cookie = 0;
  // A shared line needs a non-null cookie that is unique to the handler. The address of a local
  // serves, and free_irq must get the same one to find this handler.
  ASSERT_EQ(request_irq(irq, count_irq, IRQF_SHARED | IRQF_TRIGGER_FALLING, "t", &cookie), 0);

  unsigned long flags;
  local_irq_save(flags);
  gpio_drive(52, 0);  // falling edge
  // Gives a handler that wrongly ignored the disabled interrupts time to run and be counted.
  msleep(20);
  EXPECT_EQ(g_irq_calls.load(), 0);  // interrupts are off
  local_irq_restore(flags);
  // The edge was kept while interrupts were off. The sync comes before the count is read, so that
  // a delivery still under way is included.
  irq_sync();
  EXPECT_EQ(g_irq_calls.load(), 1);

  gpio_drive(52, 0);  // no edge
  gpio_drive(52, 1);  // rising: not our trigger
  irq_sync();
  EXPECT_EQ(g_irq_calls.load(), 1);
  EXPECT_EQ(gpio_get_value(52), 1);

  free_irq(irq, &cookie);
  gpio_free(52);
  EXPECT_TRUE(live_objects().empty());
}

std::atomic<std::thread::id> g_irq_thread;
irqreturn_t note_irq_thread(int, void *) {
  // Stored before the count goes up, so whoever sees the new count also sees the thread that
  // belongs to it.
  g_irq_thread = std::this_thread::get_id();
  ++g_irq_calls;
  return IRQ_HANDLED;
}

// Where and when an edge's handler runs: at once on the thread that drove the
// line while interrupts are on there (a latched edge: when that thread takes
// what it owes); never before interrupts come on again when they were off
// there or on another thread.
TEST(KernelIrq, AnEdgeIsTakenWhereItIsDrivenOnceInterruptsAreOn) {
  enum class Off { kNowhere, kLatched, kHere, kElsewhere };
  const struct {
    const char *name;
    Off off;
  } cases[] = {{"interrupts on", Off::kNowhere}, {"latched, interrupts on", Off::kLatched},
               {"off on the driving thread", Off::kHere}, {"off on another thread", Off::kElsewhere}};
  ASSERT_EQ(gpio_request(53, "line"), 0);
  gpio_direction_input(53);
  int irq = gpio_to_irq(53);
  int cookie = 0;
  ASSERT_EQ(request_irq(irq, note_irq_thread, IRQF_TRIGGER_FALLING, "t", &cookie), 0);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    // The count is shared with the test above and with the previous case, so each case starts it
    // from zero.
    g_irq_calls = 0;
    g_irq_thread = std::thread::id{};
    std::atomic<bool> off_elsewhere{false}, let_go{false};
    std::thread other;
    if (c.off == Off::kElsewhere) {
      // Both the save and the restore run on this thread, since the saved flags belong to the
      // thread that took them. The two booleans form a handshake: the edge is driven only after
      // interrupts are off here, and they stay off until let_go is set.
      other = std::thread([&] {
        unsigned long flags;
        local_irq_save(flags);
        off_elsewhere = true;
        while (!let_go) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        local_irq_restore(flags);
      });
      while (!off_elsewhere) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    unsigned long flags = 0;
    if (c.off == Off::kHere) local_irq_save(flags);
    if (c.off == Off::kLatched) {
      // A latched edge only records that the handler is owed. It runs in irq_take_owed, which is
      // why the count is still 0 in between.
      gpio_drive_latched(53, 0);
      EXPECT_EQ(g_irq_calls.load(), 0);
      irq_take_owed();
    } else {
      gpio_drive(53, 0);
    }
    // No waiting and no irq_sync here: the handler must have finished on this very thread before
    // the driving call returned.
    if (c.off == Off::kNowhere || c.off == Off::kLatched) {
      EXPECT_EQ(g_irq_calls.load(), 1);
      EXPECT_EQ(g_irq_thread.load(), std::this_thread::get_id());
    } else {
      msleep(20);
      EXPECT_EQ(g_irq_calls.load(), 0);
    }
    if (c.off == Off::kHere) {
      local_irq_restore(flags);
      irq_sync();
      EXPECT_EQ(g_irq_calls.load(), 1);
    }
    if (c.off == Off::kElsewhere) {
      // Interrupts come on again only in the other thread, so the count can reach 1 only after
      // this. The join also has to happen before the thread object and the booleans it uses go out
      // of scope.
      let_go = true;
      other.join();
      irq_sync();
      EXPECT_EQ(g_irq_calls.load(), 1);
    }
    // Puts the line high again so that the next case has a falling edge to drive. The rising edge
    // itself does not match the trigger.
    gpio_drive(53, 1);
  }
  free_irq(irq, &cookie);
  gpio_free(53);
  EXPECT_TRUE(live_objects().empty());
}

TEST(KernelGpio, OutputsReachTheirListeners) {
  // Neither level is -1, so the check for 0 below proves that setting the direction already
  // reported the first level.
  int seen = -1;
  gpio_on_output(62, [&](int level) { seen = level; });
  ASSERT_EQ(gpio_request(62, "fs"), 0);
  gpio_direction_output(62, 0);
  EXPECT_EQ(seen, 0);
  gpio_set_value(62, 1);
  EXPECT_EQ(seen, 1);
  EXPECT_EQ(gpio_owner(62), "fs");
  gpio_free(62);
  EXPECT_EQ(gpio_owner(62), "");
}

// Offsets are in bytes and registers are 32-bit words, so offset 8 is r[2]. The four words match
// the 0x10 bytes the window is mapped with; there is no bounds check.
struct Regs : RegisterWindow {
  uint32_t r[4] = {};
  uint32_t read32(uint32_t off) override { return r[off / 4]; }
  void write32(uint32_t off, uint32_t v) override { r[off / 4] = v; }
};

TEST(KernelIo, IoremapReachesTheWindowModel) {
  Regs regs;
  map_window(0x10044000, 0x10, &regs);
  // The mapping asked for is larger than the modelled window, 0x1000 bytes against 0x10. Only
  // offsets inside the window reach regs.
  void __iomem *base = ioremap_nocache(0x10044000, 0x1000);
  ASSERT_NE(base, nullptr);
  writel(0x1234, static_cast<char __iomem *>(base) + 8);
  EXPECT_EQ(regs.r[2], 0x1234u);
  // Set behind the mapping's back, so the read below passes only if it asks the model each time
  // and does not return an earlier write.
  regs.r[3] = 77;
  EXPECT_EQ(readl(static_cast<char __iomem *>(base) + 12), 77u);
  iounmap(base);
  // The window points at regs on this stack, so it has to be removed before the test returns.
  unmap_window(0x10044000);
  // A register nobody models keeps what was written (KSEG1 addresses too).
  auto *cpm = reinterpret_cast<void __iomem *>(CKSEG1ADDR(0x10000074));
  writel(readl(cpm) | (1u << 29), cpm);
  // The exact match also shows that such a register reads as zero before its first write, as any
  // other bit would have survived the OR.
  EXPECT_EQ(readl(cpm), 1u << 29);
  EXPECT_TRUE(live_objects().empty());
}

TEST(KernelFaults, ArmedCallFailsOnceAtItsTurn) {
  // Armed for the second call from now. kzalloc counts under the name kmalloc, so a succeeds, b
  // fails and c succeeds again, which leaves two live objects.
  fail_call("kmalloc", 2);
  void *a = kzalloc(8, GFP_KERNEL);
  void *b = kzalloc(8, GFP_KERNEL);
  void *c = kzalloc(8, GFP_KERNEL);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_NE(c, nullptr);
  EXPECT_EQ(live_objects()["kmalloc"], 2);
  kfree(a);
  kfree(c);
  fail_call("clk_get");
  // clk_get reports failure as an error pointer, which is not null, so it has to be tested with
  // IS_ERR. With no turn given, the very next call fails.
  EXPECT_TRUE(IS_ERR(clk_get(nullptr, "ssi1")));
  struct clk *k = clk_get(nullptr, "ssi1");
  ASSERT_FALSE(IS_ERR(k));
  clk_put(k);
  EXPECT_TRUE(live_objects().empty());
}

// A loopback device on DMA request line 7: every byte written comes back.
struct Loopback : DmaSlave {
  std::vector<uint8_t> fifo;
  std::vector<uint8_t> seen;
  // The 64-byte limit makes the two directions depend on each other: a 300-byte send stalls unless
  // the receiving channel empties the fifo meanwhile, while a 64-byte send just fits.
  bool can_write() override { return fifo.size() < 64; }
  void write(uint8_t b) override {
    seen.push_back(b);
    // The byte comes back inverted, 0x05 as 0xFA, so received data can't be mistaken for a plain
    // copy of the send buffer.
    fifo.push_back(static_cast<uint8_t>(b ^ 0xFF));
  }
  bool can_read() override { return !fifo.empty(); }
  uint8_t read() override {
    uint8_t b = fifo.front();
    fifo.erase(fifo.begin());
    return b;
  }
};

bool pick_type7(struct dma_chan *chan, void *) { return to_jzdma_chan(chan)->type == 7; }

struct DmaDone {
  std::atomic<int> calls{0};
  std::atomic<bool> irqs_were_off{false};
  std::atomic<std::thread::id> thread;
};
void dma_done(void *param) {
  auto *d = static_cast<DmaDone *>(param);
  // The thread is stored before the count is raised, so a test that sees the count change can read
  // the thread at once.
  d->thread = std::this_thread::get_id();
  ++d->calls;
}

TEST(KernelDma, SlaveChannelsMoveBytesAndComplete) {
  Loopback dev;
  add_dma_slave(7, &dev, 2);
  dma_cap_mask_t mask;
  dma_cap_zero(mask);
  dma_cap_set(DMA_SLAVE, mask);
  struct dma_chan *rx = dma_request_channel(mask, pick_type7, nullptr);
  struct dma_chan *tx = dma_request_channel(mask, pick_type7, nullptr);
  ASSERT_NE(rx, nullptr);
  ASSERT_NE(tx, nullptr);
  EXPECT_EQ(dma_request_channel(mask, pick_type7, nullptr), nullptr);  // only two

  dma_addr_t h_out, h_in;
  auto *out = static_cast<uint8_t *>(dma_alloc_coherent(nullptr, 300, &h_out, GFP_KERNEL));
  auto *in = static_cast<uint8_t *>(dma_alloc_coherent(nullptr, 300, &h_in, GFP_KERNEL));
  // Values wrap after 255, so byte 256 is 0 again; the comparison below casts in the same way.
  for (int i = 0; i < 300; ++i) out[i] = static_cast<uint8_t>(i);
  struct scatterlist sg_rx, sg_tx;
  sg_init_table(&sg_rx, 1);
  sg_init_table(&sg_tx, 1);
  sg_dma_address(&sg_rx) = h_in;
  sg_dma_len(&sg_rx) = 300;
  sg_dma_address(&sg_tx) = h_out;
  sg_dma_len(&sg_tx) = 300;
  DmaDone done;
  auto *drx = dmaengine_prep_slave_sg(rx, &sg_rx, 1, DMA_DEV_TO_MEM, DMA_PREP_INTERRUPT);
  auto *dtx = dmaengine_prep_slave_sg(tx, &sg_tx, 1, DMA_MEM_TO_DEV, DMA_PREP_INTERRUPT);
  // The callback has to be in place before the descriptor is submitted and issued. Only the
  // receive side has one: its last byte can arrive only after the device was sent all 300, so it
  // stands for both directions.
  drx->callback = dma_done;
  drx->callback_param = &done;
  dmaengine_submit(drx);
  dmaengine_submit(dtx);
  dma_async_issue_pending(rx);
  dma_async_issue_pending(tx);
  auto t0 = Clock::now();
  while (done.calls == 0 && ms_since(t0) < 2000) msleep(1);
  EXPECT_EQ(done.calls.load(), 1);
  EXPECT_EQ(dev.seen.size(), 300u);
  for (int i = 0; i < 300; ++i) ASSERT_EQ(in[i], static_cast<uint8_t>(i ^ 0xFF)) << i;

  dma_free_coherent(nullptr, 300, out, h_out);
  dma_free_coherent(nullptr, 300, in, h_in);
  dma_release_channel(rx);
  dma_release_channel(tx);
  remove_dma_slave(7);
  EXPECT_TRUE(live_objects().empty());
}

// One slave channel pair of request type 7 with a transfer of 64 bytes
// submitted on each: the tests below hold the line so the transfer stays in
// flight.
struct HeldTransfer {
  Loopback dev;
  struct dma_chan *rx = nullptr, *tx = nullptr;
  uint8_t out[64] = {}, in[64] = {};
  struct scatterlist sg_rx, sg_tx;
  DmaDone done;

  HeldTransfer() {
    add_dma_slave(7, &dev, 2);
    // The line is held before any channel exists, so nothing can move until a test lets go of it.
    dma_hold(7, true);
    dma_cap_mask_t mask;
    dma_cap_zero(mask);
    dma_cap_set(DMA_SLAVE, mask);
    rx = dma_request_channel(mask, pick_type7, nullptr);
    tx = dma_request_channel(mask, pick_type7, nullptr);
  }
  // Transfers are terminated first because releasing a channel does not stop them, and the engine
  // would go on using the buffers of a destroyed object. rx and tx must both be channels the
  // holder owns at this point.
  ~HeldTransfer() {
    dmaengine_terminate_all(rx);
    dmaengine_terminate_all(tx);
    dma_release_channel(rx);
    dma_release_channel(tx);
    remove_dma_slave(7);
  }
  void start() {
    sg_init_table(&sg_rx, 1);
    sg_init_table(&sg_tx, 1);
    // The DMA address is simply the process's own pointer, so ordinary member arrays serve as
    // buffers here without dma_alloc_coherent.
    sg_dma_address(&sg_rx) = reinterpret_cast<uintptr_t>(in);
    sg_dma_len(&sg_rx) = sizeof in;
    sg_dma_address(&sg_tx) = reinterpret_cast<uintptr_t>(out);
    sg_dma_len(&sg_tx) = sizeof out;
    auto *drx = dmaengine_prep_slave_sg(rx, &sg_rx, 1, DMA_DEV_TO_MEM, DMA_PREP_INTERRUPT);
    auto *dtx = dmaengine_prep_slave_sg(tx, &sg_tx, 1, DMA_MEM_TO_DEV, 0);
    drx->callback = dma_done;
    drx->callback_param = &done;
    dmaengine_submit(drx);
    dmaengine_submit(dtx);
    dma_async_issue_pending(rx);
    dma_async_issue_pending(tx);
  }
  // Waits up to 2 s. False means either that no callback came or that more than one did.
  bool wait_done() {
    auto t0 = Clock::now();
    while (done.calls == 0 && ms_since(t0) < 2000) msleep(1);
    return done.calls == 1;
  }
};

// A transfer its device takes at once is done when it is issued: its callback
// runs on the issuing thread then, or, when interrupts are off there, as they
// come on again.
TEST(KernelDma, ATransferTheDeviceTakesAtOnceCompletesWhereIssued) {
  for (bool irqs_off : {false, true}) {
    SCOPED_TRACE(irqs_off ? "issued with interrupts off" : "issued with interrupts on");
    HeldTransfer t;
    ASSERT_NE(t.tx, nullptr);
    // Let go before start, so the device can take all the bytes during the issue calls. The
    // receive side is issued first and finds nothing to read until the send side is issued.
    dma_hold(7, false);
    unsigned long flags = 0;
    if (irqs_off) local_irq_save(flags);
    t.start();
    if (irqs_off) {
      msleep(20);
      EXPECT_EQ(t.done.calls.load(), 0);
      local_irq_restore(flags);
      EXPECT_TRUE(t.wait_done());
    } else {
      EXPECT_EQ(t.done.calls.load(), 1);
      EXPECT_EQ(t.done.thread.load(), std::this_thread::get_id());
    }
    EXPECT_EQ(t.dev.seen.size(), sizeof t.out);
  }
}

TEST(KernelDma, ChannelsServeOnlyMasksTheyHave) {
  Loopback dev;
  add_dma_slave(7, &dev, 1);
  dma_cap_mask_t mask;
  dma_cap_zero(mask);
  dma_cap_set(DMA_CYCLIC, mask);
  EXPECT_EQ(dma_request_channel(mask, pick_type7, nullptr), nullptr);
  // Without clearing, the mask would ask for cyclic and slave together. The request that follows
  // also shows that the refused one did not use up the only channel.
  dma_cap_zero(mask);
  dma_cap_set(DMA_SLAVE, mask);
  struct dma_chan *c = dma_request_channel(mask, pick_type7, nullptr);
  EXPECT_NE(c, nullptr);
  dma_release_channel(c);
  remove_dma_slave(7);
}

TEST(KernelDma, ReleasingAChannelLeavesItsTransferRunning) {
  HeldTransfer t;
  ASSERT_NE(t.tx, nullptr);
  t.start();
  dma_release_channel(t.rx);
  dma_release_channel(t.tx);
  // One descriptor for each direction is still alive although both channels are released.
  EXPECT_EQ(live_objects()["dma_desc"], 2);
  dma_hold(7, false);
  EXPECT_TRUE(t.wait_done());
  EXPECT_EQ(live_objects().count("dma_desc"), 0u);
  // Taken again for the holder's clean-up.
  dma_cap_mask_t mask;
  dma_cap_zero(mask);
  dma_cap_set(DMA_SLAVE, mask);
  t.rx = dma_request_channel(mask, pick_type7, nullptr);
  t.tx = dma_request_channel(mask, pick_type7, nullptr);
}

TEST(KernelDma, TerminatedTransferNeverCompletes) {
  HeldTransfer t;
  ASSERT_NE(t.tx, nullptr);
  t.start();
  dmaengine_terminate_all(t.rx);
  dmaengine_terminate_all(t.tx);
  // Terminating frees both descriptors right away, even while the line is held.
  EXPECT_EQ(live_objects().count("dma_desc"), 0u);
  // With the hold lifted the bytes could move, so the zero counts below are due to the termination
  // and not to the hold.
  dma_hold(7, false);
  msleep(20);
  EXPECT_EQ(t.done.calls.load(), 0);
  EXPECT_TRUE(t.dev.seen.empty());
}

// The engine's thread sleeps while nothing can move, however long.
TEST(KernelDma, IdleEngineDoesNotWakeUp) {
  {
    HeldTransfer t;  // makes sure the engine runs
    dma_hold(7, false);
    t.start();
    ASSERT_TRUE(t.wait_done());
  }
  uint64_t before = dma_engine_wakeups();
  msleep(200);
  EXPECT_EQ(dma_engine_wakeups(), before);
  // A held transfer does not keep it busy either.
  HeldTransfer t;
  t.start();
  // Read again after start, so wake-ups caused by issuing the transfer itself are not counted.
  before = dma_engine_wakeups();
  msleep(100);
  EXPECT_EQ(dma_engine_wakeups(), before);
}

// ---- signals ---------------------------------------------------------------

struct SignalDemo {
  struct semaphore sem;
  wait_queue_head_t q;
};
SignalDemo *g_sig = nullptr;

// ioctl 1: down_interruptible; 2: wait_event_interruptible; 3: down (no
// signal ends it); 4: 10 ms steps until a signal is pending.
long signal_ioctl(struct file *, unsigned int cmd, unsigned long) {
  switch (cmd) {
    // The semaphore reports a signal as -EINTR. The handler returns -ERESTARTSYS in its place, and
    // the tests check that the caller still sees EINTR.
    case 1: return down_interruptible(&g_sig->sem) == -EINTR ? -ERESTARTSYS : 0;
    // The condition is constantly false, so nothing but a signal can end this wait.
    case 2: return wait_event_interruptible(g_sig->q, false);
    case 3: down(&g_sig->sem); return 0;
    case 4:
      while (!signal_pending(current)) msleep(10);
      return -ERESTARTSYS;
    default: return -ENOTTY;
  }
}

class KernelSignal : public RootTest {
 protected:
  void SetUp() override {
    // The ioctl handler reaches the semaphore and queue only through this pointer, so it and both
    // objects must be ready before the device is registered and can be opened.
    g_sig = &sig;
    sema_init(&sig.sem, 0);
    init_waitqueue_head(&sig.q);
    fops.unlocked_ioctl = signal_ioctl;
    misc = {MISC_DYNAMIC_MINOR, "sigdemo", &fops, nullptr, nullptr, nullptr};
    ASSERT_EQ(misc_register(&misc), 0);
    fd = devnode_open("/dev/sigdemo", O_RDWR);
    ASSERT_GE(fd, 0);
  }
  void TearDown() override {
    devnode_close(fd);
    misc_deregister(&misc);
  }
  // Runs the ioctl on a thread of its own and signals it once it sleeps.
  int interrupted(unsigned long code) {
    // Starts at 1, which the ioctl thread never stores: it writes 0 or a negative errno. A 1
    // therefore means the call has not returned.
    std::atomic<int> rc{1};
    // errno belongs to the calling thread, so it has to be read inside this thread and not after
    // the join.
    std::thread t([&] { rc = devnode_ioctl(fd, code, nullptr) == 0 ? 0 : -errno; });
    auto t0 = Clock::now();
    while (!task_sleeping(t.native_handle()) && ms_since(t0) < 5000) msleep(1);
    // True means the thread was found inside a system call. That is why the loop above first waits
    // for it to sleep.
    EXPECT_TRUE(send_signal(t.native_handle()));
    t.join();
    return rc;
  }
  SignalDemo sig;
  struct file_operations fops {};
  struct miscdevice misc;
  int fd = -1;
};

TEST_F(KernelSignal, EndsInterruptibleSleepsAndTurnsRestartIntoEintr) {
  EXPECT_EQ(interrupted(1), -EINTR);
  EXPECT_EQ(interrupted(2), -EINTR);
  EXPECT_EQ(interrupted(4), -EINTR);
}

TEST_F(KernelSignal, UninterruptibleSleepGoesOnAndOutsideTheKernelNothingHappens) {
  std::atomic<int> rc{1};
  std::thread t([&] { rc = devnode_ioctl(fd, 3, nullptr) == 0 ? 0 : -errno; });
  auto t0 = Clock::now();
  while (!task_sleeping(t.native_handle()) && ms_since(t0) < 5000) msleep(1);
  EXPECT_TRUE(send_signal(t.native_handle()));
  msleep(20);
  EXPECT_EQ(rc.load(), 1);  // still asleep
  up(&sig.sem);
  t.join();
  EXPECT_EQ(rc.load(), 0);
  // Not in a system call: the signal is user space's business.
  EXPECT_FALSE(send_signal(pthread_self()));
  // Raises the count to 1 so the ioctl needn't sleep. Its result of 0 then shows that the signal
  // sent outside a call left nothing pending.
  up(&sig.sem);
  EXPECT_EQ(devnode_ioctl(fd, 1, nullptr), 0);
}

// ---- a misc device with a record ioctl, a wait queue and a proc file -------
struct Demo {
  wait_queue_head_t inq;
  std::atomic<int> ready{0};
  struct miscdevice misc;
  struct proc_dir_entry *dir;
};
Demo *g_demo = nullptr;

struct DemoRecord {
  uint32_t value;
  // Only 32 bits wide, so a host pointer may not fit. The test fills it with the number
  // devnode_user_addr gives for its buffer.
  uint32_t buf_addr;  // user address of 4 bytes
};

long demo_ioctl(struct file *, unsigned int cmd, unsigned long arg) {
  DemoRecord rec;
  // Checked for the whole record before the command is looked at, because the record is also
  // written back at the end. A call with a bad record thus gets EFAULT even if its command is
  // unknown.
  if (!access_ok(VERIFY_WRITE, (void __user *)arg, sizeof rec)) return -EFAULT;
  if (copy_from_user(&rec, (void __user *)arg, sizeof rec)) return -EFAULT;
  if (cmd == 0xC0087201u) {  // add the u32 behind buf_addr
    uint32_t v;
    if (copy_from_user(&v, (void __user *)(uintptr_t)rec.buf_addr, sizeof v)) return -EFAULT;
    rec.value += v;
  } else if (cmd == 0xC0087202u) {  // take one ready item
    g_demo->ready--;
  } else {
    return -ENOTTY;
  }
  return copy_to_user((void __user *)arg, &rec, sizeof rec) ? -EFAULT : 0;
}

unsigned int demo_poll(struct file *f, poll_table *pt) {
  // Joins the queue before ready is read. In the other order, an item arriving between the two
  // steps would wake nobody and the poller would sleep on.
  poll_wait(f, &g_demo->inq, pt);
  return POLLOUT | (g_demo->ready > 0 ? POLLIN | POLLRDNORM : 0);
}

int demo_show(struct seq_file *m, void *) {
  seq_printf(m, "ready:%d\n", g_demo->ready.load());
  // Each line is 29 bytes, so 300 of them make 8700, more than two 4096-byte pages. This makes the
  // file too long for a one-page buffer.
  for (int i = 0; i < 300; ++i) seq_printf(m, "line %03d of a long proc file\n", i);
  return 0;
}
int demo_proc_open(struct inode *inode, struct file *file) { return single_open(file, demo_show, PDE_DATA(inode)); }

const struct file_operations demo_fops = [] {
  struct file_operations f {};
  f.owner = THIS_MODULE;
  f.poll = demo_poll;
  f.unlocked_ioctl = demo_ioctl;
  return f;
}();
const struct file_operations demo_proc_fops = [] {
  struct file_operations f {};
  f.llseek = seq_lseek;
  f.read = seq_read;
  f.open = demo_proc_open;
  // Has to go with single_open, which allocates state that single_release frees.
  f.release = single_release;
  return f;
}();

class KernelMisc : public RootTest {
 protected:
  void SetUp() override {
    g_demo = &demo;
    init_waitqueue_head(&demo.inq);
    demo.misc = {MISC_DYNAMIC_MINOR, "demo", &demo_fops, nullptr, nullptr, nullptr};
    ASSERT_EQ(misc_register(&demo.misc), 0);
  }
  void TearDown() override { misc_deregister(&demo.misc); }
  Demo demo;
};

TEST_F(KernelMisc, RecordIoctlsTranslateUserAddressesAndRefuseBadOnes) {
  EXPECT_TRUE(root.exists("/dev/demo"));
  int fd = devnode_open("/dev/demo", O_RDWR);
  ASSERT_GE(fd, 0);
  uint32_t addend = 5;
  DemoRecord rec{10, devnode_user_addr(&addend, sizeof addend)};
  EXPECT_EQ(devnode_ioctl(fd, 0xC0087201u, &rec), 0);
  EXPECT_EQ(rec.value, 15u);

  rec.buf_addr = 0x1234;  // never registered
  EXPECT_EQ(devnode_ioctl(fd, 0xC0087201u, &rec), -1);
  EXPECT_EQ(errno, EFAULT);
  EXPECT_EQ(devnode_ioctl(fd, 0xC0087201u, nullptr), -1);
  EXPECT_EQ(errno, EFAULT);
  // A record larger than the code announces is not accessible as a whole.
  EXPECT_EQ(devnode_ioctl(fd, 0xC0047201u, &rec), -1);
  EXPECT_EQ(errno, EFAULT);
  EXPECT_EQ(devnode_close(fd), 0);
}

TEST_F(KernelMisc, PollFollowsWakeUpsOfTheDriversWaitQueue) {
  int fd = devnode_open("/dev/demo", O_RDWR);
  ASSERT_GE(fd, 0);
  // Asks for POLLIN alone. The driver reports POLLOUT at all times, and asking for it too would
  // make every poll return at once.
  struct pollfd p {fd, POLLIN, 0};
  EXPECT_EQ(poll(&p, 1, 0), 0);
  std::thread irq([&] {
    msleep(20);
    // The item is counted before the wake-up, since the woken poller asks the driver again and
    // would go back to sleep if ready were still 0.
    demo.ready++;
    wake_up_interruptible(&demo.inq);
  });
  EXPECT_EQ(poll(&p, 1, 2000), 1);
  irq.join();
  DemoRecord rec{};
  EXPECT_EQ(devnode_ioctl(fd, 0xC0087202u, &rec), 0);
  EXPECT_EQ(poll(&p, 1, 0), 0);
  devnode_close(fd);
}

TEST_F(KernelMisc, ProcFileIsKeptUpToDateUnderTheRoot) {
  demo.dir = proc_mkdir("demo", nullptr);
  ASSERT_NE(demo.dir, nullptr);
  ASSERT_NE(proc_create_data("info", 0444, demo.dir, &demo_proc_fops, &demo), nullptr);
  std::string out = root.read("/proc/demo/info");
  EXPECT_EQ(out.substr(0, 8), "ready:0\n");
  EXPECT_NE(out.find("line 299 of a long proc file\n"), std::string::npos);
  demo.ready = 3;
  // Read through the kernel's own call straight after the change, with no wait for the file under
  // the root to catch up.
  EXPECT_EQ(proc_read("/proc/demo/info").substr(0, 8), "ready:3\n");
  demo.ready = 4;
  // The file on disk follows the value with a delay, so the shell reads it only after this wait.
  msleep(250);
  // Through the shell, as camd reads it.
  std::string cmd = "cat '" + root.host("/proc/demo/info") + "' | head -1 > '" + root.host("/tmp/first") + "'";
  ASSERT_EQ(std::system(cmd.c_str()), 0);
  EXPECT_EQ(root.read("/tmp/first"), "ready:4\n");
  // The entry goes before the directory that holds it.
  remove_proc_entry("info", demo.dir);
  remove_proc_entry("demo", nullptr);
  EXPECT_FALSE(root.exists("/proc/demo"));
}

}  // namespace
}  // namespace camd::kernel
