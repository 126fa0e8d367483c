// UDP: a non-blocking socket that receives datagrams on an IPv4 address and
// port (the loopback unless told otherwise), and a sender to the loopback
// only, for tests and the replay tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace glidepanel {

// "ADDRESS:PORT: what went wrong", with the system's reason.
class UdpError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

inline constexpr std::string_view kLoopbackAddress = "127.0.0.1";

// A socket file descriptor, closed when it goes.
class SocketHandle {
 public:
  explicit SocketHandle(int fd) : fd_(fd) {}
  SocketHandle(const SocketHandle&) = delete;
  SocketHandle& operator=(const SocketHandle&) = delete;
  ~SocketHandle();
  int fd() const { return fd_; }

 private:
  int fd_;
};

class UdpSocket {
 public:
  // Binds `address` (an IPv4 address) and `port`; port 0 takes any free port,
  // port() says which. Throws UdpError when the address is not one or the
  // port is taken.
  UdpSocket(std::string_view address, std::uint16_t port);
  std::uint16_t port() const { return port_; }

  // The next pending datagram, whole (it stays valid until the next call), or
  // nothing when none is waiting; never blocks. Throws UdpError when the
  // socket fails.
  std::optional<std::span<const char>> Receive();
  // The socket, for a loop to wait on (Wakeup::Wait).
  int fd() const { return socket_.fd(); }

 private:
  std::string name_;  // "ADDRESS:PORT", for messages
  SocketHandle socket_;
  std::uint16_t port_ = 0;
  std::vector<char> buffer_;  // room for the largest UDP datagram
};

// Sends datagrams to 127.0.0.1:`port`, and nowhere else.
class LoopbackSender {
 public:
  explicit LoopbackSender(std::uint16_t port);
  // Sends one datagram; false when the system would not take it now (its
  // buffer full). Throws UdpError on any other failure.
  bool Send(std::string_view datagram);

 private:
  std::string name_;
  SocketHandle socket_;
};

}  // namespace glidepanel
