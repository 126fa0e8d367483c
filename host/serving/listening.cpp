/*
 * Turns the --bind text and the --lan flag into a listening plan. The bind address is checked
 * against this machine's own addresses, then the names a Host header may carry and the addresses
 * to print are collected without duplicates. The token requirement follows from whether anything
 * beyond loopback is reachable.
 */
#include "listening.h"

#include <algorithm>

namespace glidepanel {
namespace {

void Add(std::vector<std::string>& list, const std::string& name) {
  if (!name.empty() && std::find(list.begin(), list.end(), name) == list.end()) list.push_back(name);
}

std::string Joined(const std::vector<std::string>& list) {
  std::string text;
  for (const std::string& item : list) text += (text.empty() ? "" : ", ") + item;
  return text;
}

void AddMachineNames(Listening& plan, const MachineAddresses& machine) {
  Add(plan.names, machine.hostname);
  // A bare hostname also gets its .local form; a name with a dot is left as it is.
  if (!machine.hostname.empty() && machine.hostname.find('.') == std::string::npos)
    Add(plan.names, machine.hostname + ".local");
}

}  // namespace

Listening PlanListening(const std::string& bind, bool lan, const MachineAddresses& machine) {
  const std::optional<std::string> address = CanonicalIPv4(bind);
  if (!address)
    throw ListenError("--bind " + bind.substr(0, 60) + ": not an IPv4 address (such as 127.0.0.1, or 192.168.1.20 " +
                      "for one network of this machine; --lan listens on all of them)");
  const bool everywhere = *address == "0.0.0.0";
  const bool loopback = IsLoopbackIPv4(*address);
  const auto& own = machine.addresses;
  if (!everywhere && !loopback && std::find(own.begin(), own.end(), *address) == own.end())
    throw ListenError("--bind " + *address + ": not an address of this machine (its addresses: " + Joined(own) + ")");
  if (lan && loopback && *address != "127.0.0.1")
    throw ListenError("--lan with --bind " + *address + ": a loopback address cannot be reached from a tablet");
  Listening plan;
  plan.address = lan && loopback ? "0.0.0.0" : *address;
  if (plan.address == "0.0.0.0") {
    for (const std::string& own_address : own)
      if (!IsLoopbackIPv4(own_address)) Add(plan.shown, own_address);
    for (const std::string& own_address : own) Add(plan.names, own_address);
    Add(plan.names, "127.0.0.1");
    Add(plan.names, "localhost");
    AddMachineNames(plan, machine);
    if (plan.shown.empty()) plan.shown.push_back("127.0.0.1");
  } else {
    plan.shown.push_back(plan.address);
    Add(plan.names, plan.address);
    if (loopback) Add(plan.names, "localhost");
    else AddMachineNames(plan, machine);
  }
  plan.needs_token = !loopback || lan;
  return plan;
}

}  // namespace glidepanel
