// The driver core: probe and remove, the device nodes' open/close rules and
// channel routing, and /proc/vantrx/info.
#include <poll.h>

#include <algorithm>
#include <map>

#include "vantrx_fixture.h"

namespace camd::test {
namespace {

TEST_F(VantrxTest, ProbeOffersFourNodesAndInfoAndPulsesTheChipOutOfReset) {
  for (const char *node : {kMainNode, kVideoNode, kAudioNode, kSmsgNode}) {
    EXPECT_TRUE(devnode::has_model(node)) << node;
    EXPECT_TRUE(root.exists(node)) << node;
  }
  // The probe gives exactly one reset, and the line is released again afterwards.
  EXPECT_EQ(chip().reset_count(), 1);
  EXPECT_FALSE(chip().held());
  EXPECT_EQ(kernel::gpio_owner(54), "vantrx_rst");
  EXPECT_EQ(kernel::gpio_owner(52), "vantrx_irq");
  EXPECT_EQ(kernel::gpio_owner(62), "vantrx_fs");
  EXPECT_FALSE(kernel::gpio_is_output(52));
  EXPECT_TRUE(kernel::gpio_is_output(62));
  EXPECT_EQ(kernel::gpio_level(62), 1);
  // The chip signals through GPIO 52, whose interrupt number is counted from kGpioIrqBase; 16 is
  // the SPI controller's own interrupt.
  EXPECT_TRUE(kernel::irq_requested(kernel::kGpioIrqBase + 52));
  EXPECT_TRUE(kernel::irq_requested(16));
  // SSI pins to function 2, fs to output high; the chip's reset and interrupt pins.
  for (int pin : {27, 28, 29}) EXPECT_EQ(kernel::pin_function(1, pin), 2) << pin;
  EXPECT_EQ(kernel::pin_function(1, 30), 5);
  EXPECT_EQ(kernel::pin_function(1, 22), 5);
  EXPECT_EQ(kernel::pin_function(1, 20), 6);
  // The statistics timer runs; the workqueue exists.
  EXPECT_EQ(kernel::live_objects()["timer"], 1);
  EXPECT_EQ(kernel::live_objects()["workqueue"], 1);
  EXPECT_TRUE(kernel::clock_enabled("cgu_ssi"));
  EXPECT_TRUE(kernel::clock_enabled("ssi1"));
  std::string log = kernel::log_text();
  EXPECT_NE(log.find("vantrx_probe() Data Port is 0x10044000\n"), std::string::npos) << log;
  EXPECT_NE(log.find("vantrx_probe() dma Tx chanel:"), std::string::npos);
  EXPECT_NE(log.find("vantrx_spi_init() SPI Controller at 0x10044000 (irq 16)\n"), std::string::npos);
  // The file under the device root must carry the same text as the proc entry, since other tests
  // read either one.
  EXPECT_EQ(root.read(kInfo), kernel::proc_read(kInfo));
}

TEST_F(VantrxTest, InfoShowsTheStatisticsInOrder) {
  std::string info = kernel::proc_read(kInfo);
  // The whole text is compared, so a changed label, order or even a blank before a line end breaks
  // this test. No node has been opened here, which is why the VIDEO, AUDIO and SMSG count lines
  // are absent.
  EXPECT_EQ(info,
            "\nVANTRX Info [0.1.6]\n"
            "----------------------------------\n"
            "Interrupts : 0 , r : 0\n"
            "RXDR : 0/s \n"
            "TSLOT : 0/s , ACK|NACK : 0/s|0/s\n"
            "irq_handle:0(0)\n"
            "timestamp:0\n"
            "transmit:0 0/0(0) (0), [0/0][0]\n"
            "receive:0\n"
            "DMA:0/0\n"
            "DMA buf:[64/64], req:0\n"
            "T Fifo [0/0/0/0] [0]\n"
            "R Fifo [0/0/0/0]\n"
            "MGMT count:0\n"
            "SPI err:0\n");
}

// The video node alone decides whether the three count lines appear, including those of the audio
// and message channels.
TEST_F(VantrxTest, ChannelCountLinesOnlyWhileTheVideoNodeIsOpen) {
  const std::string lines = "VIDEO count:0\nAUDIO count:0\nSMSG count:0\n";
  int audio = open_node(kAudioNode);
  int smsg = open_node(kSmsgNode);
  ASSERT_GE(audio, 0);
  ASSERT_GE(smsg, 0);
  // This text would match an AUDIO line following either the MGMT or the VIDEO count, so its
  // absence shows that the open audio and message nodes add no lines by themselves.
  EXPECT_EQ(kernel::proc_read(kInfo).find("count:0\nAUDIO"), std::string::npos);
  int video = open_node(kVideoNode);
  ASSERT_GE(video, 0);
  std::string info = kernel::proc_read(kInfo);
  EXPECT_NE(info.find("MGMT count:0\n" + lines + "SPI err:0\n"), std::string::npos) << info;
  // The file under the device root follows.
  EXPECT_TRUE(wait_for([&] { return root.read(kInfo).find(lines) != std::string::npos; }));
  close_node(video);
  // The audio and message nodes are still open at this point; closing the video node is enough to
  // take the lines away.
  EXPECT_EQ(kernel::proc_read(kInfo).find("VIDEO count"), std::string::npos);
}

TEST_F(VantrxTest, MainNodeResetsTheChipOnFirstOpenAndLastClose) {
  // The probe has already reset the chip, so the counts below are relative to this value.
  int base = chip().reset_count();
  int a = open_node(kMainNode);
  ASSERT_GE(a, 0);
  EXPECT_EQ(chip().reset_count(), base + 1);
  int b = open_node(kMainNode, O_RDWR);
  ASSERT_GE(b, 0);
  // Only the change from no opener to one resets: the second open and the first close leave the
  // count at base + 1, and the last close brings it to base + 2.
  EXPECT_EQ(chip().reset_count(), base + 1);
  close_node(a);
  EXPECT_EQ(chip().reset_count(), base + 1);
  close_node(b);
  EXPECT_EQ(chip().reset_count(), base + 2);
  // The reset held the line low for 5 ms and cleared the chip's registers.
  EXPECT_FALSE(chip().held());
}

// Access mode 3 is none of O_RDONLY, O_WRONLY and O_RDWR; on Linux it gives a descriptor for
// control calls without read or write access. Such an opener causes no reset, neither when it
// opens nor when it closes.
TEST_F(VantrxTest, AccessModeThreeLeavesTheChipAlone) {
  int base = chip().reset_count();
  int fd = open_node(kMainNode, 3);
  ASSERT_GE(fd, 0);
  close_node(fd);
  EXPECT_EQ(chip().reset_count(), base);
  // A mode-3 opener that closes last does not reset either.
  int rw = open_node(kMainNode, O_RDWR);
  int m3 = open_node(kMainNode, 3);
  close_node(rw);
  close_node(m3);
  // The single reset is that of the O_RDWR open. Its close comes while the mode-3 descriptor is
  // still open, and the mode-3 close that follows is the last one but does not reset.
  EXPECT_EQ(chip().reset_count(), base + 1);
}

TEST_F(VantrxTest, MainNodePollIsWritableOnly) {
  int fd = open_node(kMainNode);
  struct pollfd p {fd, POLLIN | POLLOUT, 0};
  // The time-out of 0 makes poll report the present state at once; both directions are asked for
  // and only writing is granted.
  ASSERT_EQ(devnode_poll(&p, 1, 0), 1);
  EXPECT_EQ(p.revents, POLLOUT);
}

TEST_F(VantrxTest, MainNodeMapsTheDmaArea) {
  int fd = open_node(kMainNode);
  void *p = devnode_mmap(nullptr, 172032, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  EXPECT_NE(p, MAP_FAILED);
  if (p != MAP_FAILED) devnode_munmap(p, 172032);
  // The area is 172032 bytes, or 42 pages of 4096. Starting at its last page, a mapping of two
  // pages would run one page past the end and must be refused.
  EXPECT_EQ(devnode_mmap(nullptr, 8192, PROT_READ, MAP_SHARED, fd, 172032 - 4096), MAP_FAILED);
}

// ---- routing of the packet codes ----------------------------------------

struct ChannelCase {
  const char *node;
  unsigned long ack_code;
  unsigned long other_code;  // another channel's ack code
};

// Runs the same routing checks for the video, audio and message nodes.
class ChannelRouting : public VantrxTest, public ::testing::WithParamInterface<ChannelCase> {};

// A channel's code is served by the main node until the channel's own node is opened. From then on
// the main node answers -ENOTTY and the own node serves it, and closing the own node gives the
// channel back.
TEST_P(ChannelRouting, OwnNodeTakesItsChannelFromTheMainNodeWhileOpen) {
  const ChannelCase &c = GetParam();
  int main_fd = open_node(kMainNode);
  vantrx_ack_list list{};
  EXPECT_EQ(kioctl(main_fd, c.ack_code, &list), 0);
  int own = open_node(c.node);
  ASSERT_GE(own, 0);
  EXPECT_EQ(kioctl(main_fd, c.ack_code, &list), -ENOTTY);
  // The field is a marker, because the result alone says too little: a channel node also returns 0
  // for codes it ignores. A served ACK call clears it to 0, while an ignored one leaves the
  // caller's value in place.
  list.reserved = 0x55;
  EXPECT_EQ(kioctl(own, c.ack_code, &list), 0);
  EXPECT_EQ(list.reserved, 0u);
  // Management is always the main node's.
  EXPECT_EQ(kioctl(main_fd, VANTRX_IOC_ACK_MGMT, &list), 0);
  // Another channel's code, or any other code, does nothing on a channel node.
  vantrx_ack_list untouched{};
  untouched.reserved = 0x77;
  EXPECT_EQ(kioctl(own, c.other_code, &untouched), 0);
  EXPECT_EQ(untouched.reserved, 0x77u);
  EXPECT_EQ(kioctl(own, VANTRX_IOC_ACK_MGMT, &untouched), 0);
  EXPECT_EQ(untouched.reserved, 0x77u);
  vantrx_reg_access reg{};
  reg.len = 1;
  EXPECT_EQ(kioctl(own, VANTRX_IOC_REG_GET, &reg), 0);
  // An unknown code is ignored with result 0 here, even without an argument.
  EXPECT_EQ(kioctl(own, 0x12345678, nullptr), 0);
  close_node(own);
  EXPECT_EQ(kioctl(main_fd, c.ack_code, &list), 0);
}

// The cases form a ring: each node's other_code is the own code of the next one, video to audio,
// audio to message and message back to video.
INSTANTIATE_TEST_SUITE_P(Channels, ChannelRouting,
                         ::testing::Values(ChannelCase{kVideoNode, VANTRX_IOC_ACK_VIDEO, VANTRX_IOC_ACK_AUDIO},
                                           ChannelCase{kAudioNode, VANTRX_IOC_ACK_AUDIO, VANTRX_IOC_ACK_SMSG},
                                           ChannelCase{kSmsgNode, VANTRX_IOC_ACK_SMSG, VANTRX_IOC_ACK_VIDEO}),
                         [](const auto &info) { return std::string(info.param.node + 16); });

TEST_F(VantrxTest, ReceiveAndTransmitCodesAreRoutedLikeAckCodes) {
  int main_fd = open_node(kMainNode);
  int video = open_node(kVideoNode);
  vantrx_rx_desc rx{};
  rx.timeout_ms = 5;  // nothing arrives: the video node's receive times out
  vantrx_tx_desc tx{};
  EXPECT_EQ(kioctl(main_fd, VANTRX_IOC_RX_VIDEO, &rx), -ENOTTY);
  EXPECT_EQ(kioctl(main_fd, VANTRX_IOC_TX_VIDEO, &tx), -ENOTTY);
  // -ETIME shows that the video node really waited for a packet. The audio code on the same node
  // returns 0 because it is ignored, not because something was received.
  EXPECT_EQ(kioctl(video, VANTRX_IOC_RX_VIDEO, &rx), -ETIME);
  EXPECT_EQ(kioctl(video, VANTRX_IOC_RX_AUDIO, &rx), 0);
}

// ---- remove ----------------------------------------------------------------

TEST_F(VantrxTest, RemoveReleasesEverything) {
  // The fixture has already loaded the driver, so this unload has a full probe to take back.
  EXPECT_EQ(kernel::rmmod("vantrx"), 0);
  EXPECT_TRUE(kernel::live_objects().empty());
  EXPECT_FALSE(devnode::has_model(kMainNode));
  EXPECT_FALSE(root.exists(kInfo));
  EXPECT_FALSE(kernel::irq_requested(16));
  EXPECT_EQ(kernel::gpio_owner(54), "");
  // And loads again.
  EXPECT_EQ(load(), 0);
  EXPECT_TRUE(devnode::has_model(kMainNode));
}

TEST_F(VantrxTest, UnloadWaitsForTheNodesToClose) {
  int fd = open_node(kMainNode);
  // An open node keeps the module in use; the refused unload must leave it working, so that the
  // close and the second attempt succeed.
  EXPECT_EQ(kernel::rmmod("vantrx"), -EBUSY);
  close_node(fd);
  EXPECT_EQ(kernel::rmmod("vantrx"), 0);
}

// ---- probe failures -------------------------------------------------------------

struct ProbeFailure {
  // The kernel call to fail and which of its uses, counted from 1: misc_register with 4 fails the
  // last of the four nodes, after three have been registered.
  const char *call;
  int nth;
  // The text that the driver must log, and the negative error code that the kernel must report for
  // the probe.
  const char *message;
  int result;
};

// Pairs of set-up and tear-down calls in the kernel's call trace.
std::string undo_of(const std::string &entry) {
  // A trace entry is a call name, a blank and what the call worked on. Only the name is exchanged
  // and the rest is kept, so the tear-down must name the same object as the set-up. Both proc
  // calls share remove_proc_entry.
  static const std::map<std::string, std::string> pairs = {
      {"ioremap", "iounmap"},
      {"clk_get", "clk_put"},
      {"misc_register", "misc_deregister"},
      {"gpio_request", "gpio_free"},
      {"request_irq", "free_irq"},
      {"dma_alloc_coherent", "dma_free_coherent"},
      {"kfifo_alloc", "kfifo_free"},
      {"dma_request_channel", "dma_release_channel"},
      {"alloc_workqueue", "destroy_workqueue"},
      {"proc_mkdir", "remove_proc_entry"},
      {"proc_create_data", "remove_proc_entry"},
  };
  auto sp = entry.find(' ');
  auto it = pairs.find(entry.substr(0, sp));
  // The empty result marks an entry that is not a known set-up call; the test below counts such an
  // entry as a tear-down. A new kind of set-up call in the driver therefore needs its pair in this
  // table.
  if (it == pairs.end()) return "";
  return it->second + entry.substr(sp);
}

// Based on ChipBoardTest because the failure has to be arranged before the test itself loads the
// driver.
class ProbeFails : public ChipBoardTest, public ::testing::WithParamInterface<ProbeFailure> {};

TEST_P(ProbeFails, UndoesEveryEarlierStepInReverseOrder) {
  const ProbeFailure &f = GetParam();
  // Cleared so that the trace compared below holds only the calls of this load.
  kernel::call_trace_clear();
  kernel::fail_call(f.call, f.nth);
  ASSERT_EQ(load(), 0);  // the driver registered; its probe failed
  std::string log = kernel::log_text();
  EXPECT_NE(log.find(f.message), std::string::npos) << log;
  EXPECT_NE(log.find("probe of vantrx_spi.0 failed with error " + std::to_string(f.result)), std::string::npos)
      << log;
  EXPECT_FALSE(devnode::has_model(kMainNode));
  EXPECT_TRUE(kernel::live_objects().empty());
  EXPECT_FALSE(root.exists(kInfo));

  // Every set-up call is undone, the last one first.
  std::vector<std::string> setups, undos;
  for (const auto &e : kernel::call_trace()) {
    // These calls have no pair in undo_of and would otherwise be taken for tear-downs.
    if (e.rfind("platform_", 0) == 0) continue;
    if (!undo_of(e).empty()) {
      setups.push_back(e);
    } else {
      undos.push_back(e);
    }
  }
  std::vector<std::string> expected;
  // For set-ups ioremap and then clk_get the expected list is clk_put and then iounmap, each with
  // its own argument.
  for (auto it = setups.rbegin(); it != setups.rend(); ++it) expected.push_back(undo_of(*it));
  // Comparing whole lists catches a step left out, one undone twice and a wrong order alike.
  EXPECT_EQ(undos, expected);
}

// The messages have to match the driver's text as it stands, and several steps share one:
// "kzalloc() fail" stands for kmalloc 1, 2 and 16 and for the first dma_alloc_coherent. The call
// and its number, not the message, tell which step is meant, and the test names are built from
// these two. The -6 in the platform_get_irq message is -ENXIO.
INSTANTIATE_TEST_SUITE_P(
    Steps, ProbeFails,
    ::testing::Values(
        ProbeFailure{"platform_get_resource", 1, "vantrx_probe() platform_get_resource() IORESOURCE_MEM fail\n", -ENXIO},
        ProbeFailure{"platform_get_irq", 1, "vantrx_probe() platform_get_irq() fail (-6)\n", -ENXIO},
        ProbeFailure{"platform_get_resource", 2, "vantrx_probe() platform_get_resource() IORESOURCE_DMA fail\n", -ENODEV},
        ProbeFailure{"ioremap", 1, "vantrx_probe() ioremap_nocache() fail\n", -ENOMEM},
        ProbeFailure{"kmalloc", 1, "vantrx_probe() kzalloc() fail\n", -ENOMEM},
        ProbeFailure{"kmalloc", 2, "vantrx_probe() kzalloc() fail\n", -ENOMEM},
        ProbeFailure{"clk_get", 1, "clk_get() cgu_ssi fail\n", -ENOENT},
        ProbeFailure{"clk_get", 2, "clk_get() ssi1 fail\n", -ENOENT},
        ProbeFailure{"misc_register", 1, "vantrx_probe() misc_register() fail\n", -EBUSY},
        ProbeFailure{"misc_register", 4, "vantrx_probe() misc_register() fail\n", -EBUSY},
        ProbeFailure{"gpio_request", 1, "vantrx_gpio_init() gpio_request() rst fail\n", -EBUSY},
        ProbeFailure{"gpio_request", 2, "vantrx_gpio_init() gpio_request() irq fail\n", -EBUSY},
        ProbeFailure{"gpio_request", 3, "vantrx_gpio_init() gpio_request() fs fail\n", -EBUSY},
        ProbeFailure{"request_irq", 1, "vantrx_gpio_interrupt_register() request_irq() fail\n", -EBUSY},
        ProbeFailure{"request_irq", 2, "vantrx_probe() register spi irq fail\n", -EBUSY},
        ProbeFailure{"dma_alloc_coherent", 1, "vantrx_probe() kzalloc() fail\n", -ENOMEM},
        ProbeFailure{"dma_alloc_coherent", 2, "vantrx_probe() dummy dma_alloc_coherent() fail\n", -ENOMEM},
        ProbeFailure{"kfifo_alloc", 1, "vantrx_probe() kfifo_alloc() TX_MGMT_DMA_KFIFO fail\n", -ENOMEM},
        ProbeFailure{"kfifo_alloc", 2, "vantrx_probe() kfifo_alloc() TX_MGMT_DMA_KFIFO fail\n", -ENOMEM},
        ProbeFailure{"dma_request_channel", 1, "vantrx_probe() rx dma_request_channel() fail\n", -ENODEV},
        ProbeFailure{"dma_request_channel", 2, "vantrx_probe() tx dma_request_channel() fail\n", -ENODEV},
        ProbeFailure{"kfifo_alloc", 3, "vantrx_probe() kfifo_alloc() TX_MGMT_DMA_KFIFO fail\n", -ENOMEM},
        ProbeFailure{"kfifo_alloc", 4, "vantrx_probe() kfifo_alloc() TX_SMSG_DMA_KFIFO fail\n", -ENOMEM},
        ProbeFailure{"kfifo_alloc", 8, "vantrx_probe() kfifo_alloc() RX_SMSG_DMA_KFIFO fail\n", -ENOMEM},
        ProbeFailure{"kfifo_alloc", 11, "vantrx_probe() kfifo_alloc() DMA_REQUEST_KFIFO fail\n", -ENOMEM},
        ProbeFailure{"kfifo_alloc", 12, "vantrx_probe() kfifo_alloc() TX_WAIT_ACK_KFIFO fail\n", -ENOMEM},
        ProbeFailure{"kfifo_alloc", 13, "vantrx_probe() kfifo_alloc() REGISTER_REQUEST_KFIFO fail\n", -ENOMEM},
        ProbeFailure{"kmalloc", 16, "vantrx_probe() kzalloc() fail\n", -ENOMEM},
        ProbeFailure{"alloc_workqueue", 1, "vantrx_probe() create_singlethread_workqueue() fail\n", -ENOMEM},
        ProbeFailure{"proc_create_data", 1, "Fail to create proc info!\n", -ENOMEM}),
    [](const auto &info) { return std::string(info.param.call) + "_" + std::to_string(info.param.nth); });

// The directory is the one optional step tested here: without it the nodes still work and only the
// info file is absent, whereas a failing proc_create_data ends the probe. The unload must then
// cope with a directory that was never made.
TEST_F(ChipBoardTest, ProbeGoesOnWithoutProcWhenTheDirectoryFails) {
  kernel::fail_call("proc_mkdir");
  ASSERT_EQ(load(), 0);
  EXPECT_TRUE(devnode::has_model(kMainNode));
  EXPECT_FALSE(root.exists(kInfo));
  EXPECT_EQ(kernel::rmmod("vantrx"), 0);
  EXPECT_TRUE(kernel::live_objects().empty());
}

// Interrupts are requested before the queues, the workqueue and the timers
// exist; one that comes in between must do nothing.
TEST_F(ChipBoardTest, InterruptsDuringTheProbeDoNothing) {
  // The hook fires inside the probe, at a point where both interrupts are already requested. It
  // drives the chip's interrupt pin low, raises the SPI interrupt and puts the pin high again
  // before the probe goes on.
  kernel::on_call("dma_alloc_coherent", [] {
    kernel::gpio_drive(52, 0);
    kernel::raise_irq(16);
    kernel::irq_sync();
    kernel::gpio_drive(52, 1);
    kernel::irq_sync();
  });
  ASSERT_EQ(load(), 0);
  EXPECT_TRUE(devnode::has_model(kMainNode));
  // The handlers must not even count such an early interrupt.
  EXPECT_NE(kernel::proc_read(kInfo).find("Interrupts : 0 ,"), std::string::npos);
}

}  // namespace
}  // namespace camd::test
