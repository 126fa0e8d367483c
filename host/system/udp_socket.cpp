#include "udp_socket.h"

#include <arpa/inet.h>

#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace glidepanel {

namespace {

// The largest payload a UDP datagram over IPv4 can carry.
constexpr std::size_t kMaxDatagramBytes = 65535;

// Reads errno for the reason, so call it straight after the failing system call.
[[noreturn]] void Fail(const std::string& name, const std::string& what) {
  throw UdpError(name + ": " + what + ": " + std::strerror(errno));
}

// The string copy gives inet_pton the terminating null a string_view need not have; only dotted
// IPv4 text passes.
sockaddr_in Address(std::string_view address, std::uint16_t port, const std::string& name) {
  sockaddr_in socket_address{};
  socket_address.sin_family = AF_INET;
  socket_address.sin_port = htons(port);
  if (inet_pton(AF_INET, std::string(address).c_str(), &socket_address.sin_addr) != 1)
    throw UdpError(name + ": not an IPv4 address");
  return socket_address;
}

int OpenSocket(const std::string& name) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) Fail(name, "cannot open a UDP socket");
  return fd;
}

}  // namespace

SocketHandle::~SocketHandle() { close(fd_); }

UdpSocket::UdpSocket(std::string_view address, std::uint16_t port)
    : name_(std::string(address) + ":" + std::to_string(port)), socket_(OpenSocket(name_)) {
  const sockaddr_in bound = Address(address, port, name_);
  if (bind(socket_.fd(), reinterpret_cast<const sockaddr*>(&bound), sizeof bound) != 0)
    Fail(name_, errno == EADDRINUSE ? "port taken, another program listens there" : "cannot bind");
  sockaddr_in actual{};
  socklen_t size = sizeof actual;
  if (getsockname(socket_.fd(), reinterpret_cast<sockaddr*>(&actual), &size) != 0) Fail(name_, "cannot read the port");
  port_ = ntohs(actual.sin_port);
  name_ = std::string(address) + ":" + std::to_string(port_);
  // 65535 bytes, so recv never cuts a datagram short; every span Receive returns points into this
  // buffer.
  buffer_.resize(kMaxDatagramBytes);
}

std::optional<std::span<const char>> UdpSocket::Receive() {
  for (;;) {
    // An empty datagram comes back as an empty span, not as nothing; EINTR retries.
    const ssize_t size = recv(socket_.fd(), buffer_.data(), buffer_.size(), 0);
    if (size >= 0) return std::span<const char>(buffer_.data(), static_cast<std::size_t>(size));
    if (errno == EAGAIN || errno == EWOULDBLOCK) return std::nullopt;
    if (errno != EINTR) Fail(name_, "cannot receive");
  }
}

LoopbackSender::LoopbackSender(std::uint16_t port)
    : name_(std::string(kLoopbackAddress) + ":" + std::to_string(port)), socket_(OpenSocket(name_)) {
  const sockaddr_in to = Address(kLoopbackAddress, port, name_);
  if (connect(socket_.fd(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) Fail(name_, "cannot connect");
}

bool LoopbackSender::Send(std::string_view datagram) {
  for (;;) {
    if (send(socket_.fd(), datagram.data(), datagram.size(), 0) >= 0) return true;
    // ENOBUFS counts as a full buffer: not taken now, no error.
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == ENOBUFS) return false;
    // Nobody listening yet: loopback reports it on a later send; the datagram is gone either way.
    if (errno == ECONNREFUSED) return false;
    if (errno != EINTR) Fail(name_, "cannot send");
  }
}

}  // namespace glidepanel
