#pragma once
// A thin layer over IPv4 sockets with its own result convention: 1 for
// success and 0 for failure, except where a descriptor or a byte count is
// returned (Socket_Open, Socket_Send2, Socket_Sendton), which are 0 on failure.
#include <sys/socket.h>

#include <cstdint>

// Socket_Setopt option codes.
inline constexpr int SOCKET_OPT_RCVBUF = 257;         // socket level, receive buffer size
inline constexpr int SOCKET_OPT_RCVTIMEO = 258;       // socket level, receive time-out (struct timeval)
inline constexpr int SOCKET_OPT_SNDBUF = 259;         // socket level, send buffer size
inline constexpr int SOCKET_OPT_SNDTIMEO = 260;       // socket level, send time-out (struct timeval)
inline constexpr int SOCKET_OPT_REUSEADDR = 261;      // socket level, address reuse
inline constexpr int SOCKET_OPT_NODELAY = 262;        // TCP level, no delay
inline constexpr int SOCKET_OPT_MULTICAST_TTL = 263;  // IP level, multicast time to live
inline constexpr int SOCKET_OPT_BROADCAST = 264;      // socket level, broadcast

// Socket_Select event bits.
inline constexpr int SOCKET_EV_READ = 4;
inline constexpr int SOCKET_EV_WRITE = 2;
inline constexpr int SOCKET_EV_ERROR = 8;

// A new IPv4 socket (datagram when udp is not 0, stream otherwise), closed on
// exec; 0 on failure (logged).
int Socket_Open(int udp);
// Shuts both directions down. 1.
int Socket_ShutDown(int sock);
// Closes the socket. 1.
int Socket_Close(int sock);
// Sets one option: 1, or 0 for an unknown code (nothing done, no log) or when
// setting fails (logged at WARN with the option's word).
int Socket_Setopt(int sock, int code, const void *value, int len);
// Binds to ip (NULL: any address) and port. 1, or 0 (logged).
int Socket_Bind(int sock, const char *ip, uint16_t port);
// 1, or 0 (logged).
int Socket_Listen(int sock, int backlog);
// 1 with *out_sock the new connection (closed on exec), 0 on failure.
int Socket_Accept(int sock, struct sockaddr *addr, socklen_t *addr_len, int *out_sock);
// Waits until sock is ready for the SOCKET_EV_* bits in *events: without a
// time-out when block is not 0, else at most sec s + usec us. 1 when the wait
// did not fail, *events replaced by the ready bits (0 after a time-out); 0 when
// it failed, or at once for a NULL events or *events <= 0.
int Socket_Select(int sock, int *events, int block, int sec, int usec);
// Reads until size bytes have come; an interrupted read or one that would
// block ends early as a success. 1 with *got the bytes read (got may be NULL);
// 0 for a NULL buf, a connection closed by the peer, or an error (logged).
int Socket_Recvn(int sock, void *buf, int size, int *got);
// One datagram: 1 with *port the sender's port in host order and *len its
// bytes (each may be NULL); 0 on failure (logged). reserved has no effect.
int Socket_Recvfrom(int sock, void *buf, int size, int reserved, uint16_t *port, int *len);
// Sends all len bytes (again after partial sends). len, or 0 for bad arguments
// or a send that sent nothing or failed ("netlib_send" on standard output).
int Socket_Send2(int sock, const void *data, int len, int flags);
// Sends all len bytes; interrupted sends are retried. 1, or 0 (logged).
int Socket_Sendn(int sock, const void *data, int len);
// One datagram to ifname's broadcast address (255.255.255.255 when it has
// none) at port. Bytes sent, or 0 (logged).
int Socket_Sendton(int sock, const void *data, int len, const char *ifname, uint16_t port);
