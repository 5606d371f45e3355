#pragma once

#include <string>
#include <string_view>

#include "http/response.h"

namespace veldcast::http {

// Follows the header lines of one transfer, line by line as they arrive: the
// heads of interim (1xx) responses, then the head that answers the request,
// which is either a redirect to follow or the final response. Checks the body
// framing of every non-interim head: a head without Transfer-Encoding whose
// Content-Length values are not numbers or differ is malformed.
class ResponseHeadReader {
 public:
  enum class Progress {
    kReading,        // the line belongs to a head that is not complete yet, or is ignored
    kInterimEnded,   // a 1xx head ended; the real response follows
    kRedirectEnded,  // a 3xx head with a Location ended; later lines are ignored
    kFinalEnded,     // the final head ended; later lines (trailers) are ignored
    kMalformed,      // a head ended with bad framing; see fault()
  };

  // `line` is one header line with its line ending, the status line and the
  // blank line that ends a head included.
  Progress read_line(std::string_view line);

  bool final_head_read() const { return final_head_read_; }
  bool redirect_read() const { return redirect_read_; }
  // The final or redirect head once it has been read.
  ResponseHead take_head() { return std::move(head_); }
  const std::string& fault() const { return fault_; }

 private:
  Progress end_of_head();
  void add_field(std::string_view line);

  ResponseHead head_;
  bool in_head_ = false;
  bool final_head_read_ = false;
  bool redirect_read_ = false;
  std::string fault_;
};

}  // namespace veldcast::http
