#pragma once

#include <string>

namespace veldcast::testing {

// Whether this process is the copy of a test that run_in_private_network()
// started.
bool in_private_network();

struct PrivateRun {
  bool made = false;   // false: the namespaces could not be made, for `reason`
  std::string reason;
  int exit_status = -1;
  std::string output;  // what the copy wrote on standard output and error
};

// Runs the current test again, in a child process inside a user, mount and
// network namespace of its own: its network is the loopback interface alone,
// and the name resolver reads `resolv_conf` as /etc/resolv.conf and looks host
// names up in /etc/hosts, then by DNS (a private /etc/nsswitch.conf). The test
// finds itself there by in_private_network() and does its work; this returns
// once it has ended. Where the namespaces cannot be made (no user namespaces
// for this user, a container that forbids them), nothing is run and `reason`
// says why.
PrivateRun run_in_private_network(const std::string& resolv_conf);

}  // namespace veldcast::testing
