#pragma once
// The record of LAN discovery: requests from the factory tool (the whole
// record or only its first 28 bytes) and the camera's broadcast replies.
// Integers little-endian, texts zero-terminated and zero-padded, every byte
// not named here 0.
#include <cstddef>
#include <cstdint>

inline constexpr int DISCOVERY_PACKET_LEN = 1088;
inline constexpr int DISCOVERY_SHORT_LEN = 28;

inline constexpr int32_t DISCOVERY_CODE_GET = 102;
inline constexpr int32_t DISCOVERY_CODE_GET_REPLY = 103;
inline constexpr int32_t DISCOVERY_CODE_SET_INFO = 119;
inline constexpr int32_t DISCOVERY_CODE_SET_ACCEPTED = 137;
inline constexpr int32_t DISCOVERY_CODE_SET_REFUSED = 147;

inline constexpr const char *DISCOVERY_TEXT_GET = "HuxGet";
inline constexpr const char *DISCOVERY_TEXT_SET_INFO = "HuxSetInfo";
inline constexpr const char *DISCOVERY_TEXT_SET_ACCEPTED = "huxset succsuss";  // spelled so on the wire
inline constexpr const char *DISCOVERY_TEXT_SET_REFUSED = "Authentication failure";

struct DiscoveryPacket {
  int32_t code;
  char text[24];
  char model_name[20];
  char model_type[28];
  char eth_ip[16];
  char netmask[16];
  char gateway[16];
  uint8_t reserved0[16];
  uint8_t eth_mac[6];
  uint8_t reserved1[2];
  uint8_t wifi_mac[6];
  uint8_t reserved2[18];
  char dns[8];
  uint8_t reserved3[36];
  char username[16];
  char userpwd[16];
  char firmware[40];
  char identity[64];
  uint8_t reserved4[12];
  char wifi_ip[16];
  uint8_t reserved5[272];
  int32_t zero0;
  int32_t zero1;
  uint8_t reserved6[351];
  uint8_t eight;  // always 8
  int32_t year;
  uint8_t month;  // 1-12
  uint8_t day;
  uint8_t hour;
  uint8_t minute;
  uint8_t second;
  uint8_t reserved7[67];
};
static_assert(sizeof(DiscoveryPacket) == DISCOVERY_PACKET_LEN);
static_assert(offsetof(DiscoveryPacket, model_name) == 28);
static_assert(offsetof(DiscoveryPacket, eth_ip) == 76);
static_assert(offsetof(DiscoveryPacket, eth_mac) == 140);
static_assert(offsetof(DiscoveryPacket, wifi_mac) == 148);
static_assert(offsetof(DiscoveryPacket, dns) == 172);
static_assert(offsetof(DiscoveryPacket, username) == 216);
static_assert(offsetof(DiscoveryPacket, userpwd) == 232);
static_assert(offsetof(DiscoveryPacket, firmware) == 248);
static_assert(offsetof(DiscoveryPacket, identity) == 288);
static_assert(offsetof(DiscoveryPacket, wifi_ip) == 364);
static_assert(offsetof(DiscoveryPacket, zero0) == 652);
static_assert(offsetof(DiscoveryPacket, eight) == 1011);
static_assert(offsetof(DiscoveryPacket, year) == 1012);
static_assert(offsetof(DiscoveryPacket, second) == 1020);

// Converts 12 hexadecimal digits (either case), pair by pair, into 6 bytes;
// a character that is not a digit counts 0.
void facture_HexStrToMac(const char *text, unsigned char out[6]);

// The set-information hook: 0 when the request's user name and password equal
// the configured ones, -1 otherwise. It changes nothing on the camera.
int facture_DisconverySetDeviceInfo(const DiscoveryPacket *request, DiscoveryPacket *reply);

// Handles one datagram of length bytes: answers a get or a set-information
// request by a broadcast of the reply. 1, or 0 when a get could not read the
// device or ability record (nothing sent).
int facture_SearchDataHandle(int reserved, const void *datagram, int length);
