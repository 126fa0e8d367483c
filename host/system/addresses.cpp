/*
 * Reads what the system reports about this machine's IPv4 interfaces and host name, turns text
 * into the usual dotted IPv4 form, and scans this process's descriptors for the TCP socket
 * matching a peer and local port. All of them format addresses through Text, so compared addresses
 * agree in form.
 */
#include "addresses.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>

namespace glidepanel {
namespace {

std::string Text(const in_addr& address) {
  std::array<char, INET_ADDRSTRLEN> text{};
  inet_ntop(AF_INET, &address, text.data(), text.size());
  return text.data();
}

}  // namespace

MachineAddresses ReadMachineAddresses() {
  MachineAddresses machine;
  ifaddrs* list = nullptr;
  // If the list cannot be read, addresses stays empty but the host name is still read.
  if (getifaddrs(&list) == 0) {
    for (const ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next) {
      if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_INET || (entry->ifa_flags & IFF_UP) == 0)
        continue;
      sockaddr_in address{};
      std::memcpy(&address, entry->ifa_addr, sizeof address);
      const std::string text = Text(address.sin_addr);
      // A duplicate address is kept once, in first-seen order.
      if (std::find(machine.addresses.begin(), machine.addresses.end(), text) == machine.addresses.end())
        machine.addresses.push_back(text);
    }
    freeifaddrs(list);
  }
  std::array<char, 256> name{};
  // Passing one byte less leaves the zeroed last byte, so even a truncated name ends.
  if (gethostname(name.data(), name.size() - 1) == 0) machine.hostname = name.data();
  return machine;
}

std::optional<std::string> CanonicalIPv4(std::string_view text) {
  in_addr address{};
  // Fifteen characters is the longest dotted form. The copy gives inet_pton a terminated string,
  // and the round trip through Text yields the canonical text.
  if (text.size() > 15 || inet_pton(AF_INET, std::string(text).c_str(), &address) != 1) return std::nullopt;
  return Text(address);
}

bool IsLoopbackIPv4(std::string_view canonical) { return canonical.starts_with("127."); }

int FindConnectionSocket(std::string_view peer_ip, int peer_port, int local_port) {
  std::error_code error;
  // Entries are named by descriptor number; non-numeric names are skipped. If the folder cannot be
  // opened, error is set, the loop is empty, and the result is -1.
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
    int fd = -1;
    try {
      fd = std::stoi(entry.path().filename().string());
    } catch (const std::exception&) {
      continue;
    }
    sockaddr_in peer{}, local{};
    socklen_t peer_size = sizeof peer, local_size = sizeof local;
    // Descriptors that are not connected sockets, or not IPv4, fail here and are skipped.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 || peer.sin_family != AF_INET) continue;
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0) continue;
    if (ntohs(peer.sin_port) == peer_port && ntohs(local.sin_port) == local_port && Text(peer.sin_addr) == peer_ip)
      return fd;
  }
  return -1;
}

}  // namespace glidepanel
