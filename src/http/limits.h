#pragma once

#include <chrono>
#include <cstddef>

namespace veldcast::http {

// The time and size limits of the client's requests.
struct Limits {
  // From the start of a request to its final response head: connecting, TLS and
  // redirects included.
  std::chrono::milliseconds head{30000};
  // From the final response head to the end of its body.
  std::chrono::milliseconds body{30000};
  // The largest body that get() reads, counted after the content coding is
  // undone, so that a small compressed body cannot expand without bound.
  std::size_t body_bytes = 16 * 1024 * 1024;
};

}  // namespace veldcast::http
