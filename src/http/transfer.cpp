#include "http/transfer.h"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <string>

#include "base/program.h"
#include "base/stop_request.h"
#include "http/curl_error.h"
#include "http/response_head_reader.h"

namespace veldcast::http {
namespace {

using Clock = std::chrono::steady_clock;

constexpr const char kAllowedProtocols[] = "http,https";

// Why a transfer was stopped on our side.
enum class Stop {
  kNone,
  kHeadRead,
  kHeadTimeout,
  kBodyTimeout,
  kBodyTooLarge,
  kMalformed,
  kOutOfMemory,
  kStopRequested,  // a signal asked the run to stop (stop_request.h)
};

// The longest wait for network activity between two looks at the clock and at
// a stop request: a stop, which another thread takes without interrupting the
// wait, ends a waiting transfer within this time.
constexpr std::chrono::milliseconds kLongestQuietWait{200};

// The state of one request (one transfer; one link of a chain of redirects),
// shared with the libcurl callbacks.
struct TransferState {
  TransferState(Limits transfer_limits, Goal transfer_goal, Clock::time_point chain_started)
      : limits(transfer_limits), goal(transfer_goal), started(chain_started) {}

  // When the limit that applies now runs out: the head's (counted from the
  // first request of the chain) until the final head has arrived, then the
  // body's. A redirect's body is read within the head's limit.
  Clock::time_point deadline() const {
    return reader.final_head_read() ? head_arrived + limits.body : started + limits.head;
  }

  // Stops the transfer if the limit that applies now has run out. libcurl may
  // deliver a great deal of data in one call (undoing gzip in particular), so
  // this runs in its callbacks as well as between its calls.
  bool deadline_passed() {
    if (Clock::now() < deadline()) return false;
    stop = reader.final_head_read() ? Stop::kBodyTimeout : Stop::kHeadTimeout;
    return true;
  }

  // Stops the transfer if a signal asked the run to stop.
  bool stop_was_requested() {
    if (!stop_requested()) return false;
    stop = Stop::kStopRequested;
    return true;
  }

  const Limits limits;
  const Goal goal;
  const Clock::time_point started;
  ResponseHeadReader reader;
  std::string body;
  Stop stop = Stop::kNone;
  Clock::time_point head_arrived;
  char error_buffer[CURL_ERROR_SIZE] = {};
};

TransferState& state_of(void* user_data) { return *static_cast<TransferState*>(user_data); }

// Returning fewer bytes than given makes libcurl abandon the transfer.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user_data) {
  TransferState& state = state_of(user_data);
  const std::size_t length = size * count;
  if (state.deadline_passed()) return 0;
  try {
    switch (state.reader.read_line(std::string_view(data, length))) {
      case ResponseHeadReader::Progress::kFinalEnded:
        state.head_arrived = Clock::now();
        if (state.goal == Goal::kHeadOnly) {
          state.stop = Stop::kHeadRead;
          return 0;
        }
        break;
      case ResponseHeadReader::Progress::kMalformed:
        state.stop = Stop::kMalformed;
        return 0;
      case ResponseHeadReader::Progress::kRedirectEnded:
        // A head-only transfer does not know where a body ends (its
        // Content-Length is ours to read), so it ends here too. Otherwise the
        // body is read and dropped, so that the connection can serve the next
        // request.
        if (state.goal == Goal::kHeadOnly) {
          state.stop = Stop::kHeadRead;
          return 0;
        }
        break;
      case ResponseHeadReader::Progress::kInterimEnded:
      case ResponseHeadReader::Progress::kReading:
        break;
    }
  } catch (const std::bad_alloc&) {
    state.stop = Stop::kOutOfMemory;
    return 0;
  }
  return length;
}

std::size_t on_body_data(char* data, std::size_t size, std::size_t count, void* user_data) {
  TransferState& state = state_of(user_data);
  const std::size_t length = size * count;
  if (state.deadline_passed()) return 0;
  if (state.reader.redirect_read()) return length;
  if (length > state.limits.body_bytes - state.body.size()) {
    state.stop = Stop::kBodyTooLarge;
    return 0;
  }
  try {
    state.body.append(data, length);
  } catch (const std::bad_alloc&) {
    state.stop = Stop::kOutOfMemory;
    return 0;
  }
  return length;
}

// libcurl calls this often while a transfer runs, also while it only waits,
// so a stop request ends a trickling or silent transfer; non-zero aborts it.
int on_progress(void* user_data, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return state_of(user_data).stop_was_requested() ? 1 : 0;
}

std::string milliseconds_text(std::chrono::milliseconds duration) {
  return std::to_string(duration.count()) + " ms";
}

// The error for a transfer that we stopped, other than on purpose.
Error stop_error(const TransferState& state) {
  switch (state.stop) {
    case Stop::kHeadTimeout:
      return Error::http(HttpErrorKind::kTimeout,
                         "No response head within " + milliseconds_text(state.limits.head));
    case Stop::kBodyTimeout:
      return Error::http(HttpErrorKind::kTimeout, "Response body not complete within " +
                                                      milliseconds_text(state.limits.body) +
                                                      " of its head");
    case Stop::kBodyTooLarge:
      return Error::http(HttpErrorKind::kBody, "Response body larger than " +
                                                   std::to_string(state.limits.body_bytes) + " bytes");
    case Stop::kMalformed:
      return Error::http(HttpErrorKind::kProtocol, state.reader.fault());
    case Stop::kOutOfMemory:
      return Error::http(HttpErrorKind::kBody, "Out of memory while receiving the response");
    case Stop::kStopRequested:
      return Error::http(HttpErrorKind::kRequest, "Transfer stopped by a signal");
    case Stop::kNone:
    case Stop::kHeadRead:
      break;
  }
  return Error::http(HttpErrorKind::kRequest, "Transfer stopped");
}

// Milliseconds to wait for network activity before the deadline, at most
// kLongestQuietWait, for curl_multi_poll.
int wait_milliseconds(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, kLongestQuietWait.count()));
}

struct EasyHandleCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleCleanup>;

struct MultiHandleCleanup {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiHandleCleanup>;

struct HeaderListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListFree>;

bool global_init_succeeded() {
  static const bool succeeded = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  return succeeded;
}

const char* environment_value(const char* name) {
  const char* value = std::getenv(name);
  return (value != nullptr && *value != '\0') ? value : nullptr;
}

std::string user_agent() {
  return std::string(kProgramName) + "/" + std::string(kProgramVersion);
}

// The options every request shares; the first failure, if any.
CURLcode apply_defaults(CURL* handle) {
  const std::string agent = user_agent();
  CURLcode code = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(handle, option, value);
  };
  set(CURLOPT_NOSIGNAL, 1L);
  // A transfer abandoned during a name lookup (a stop, a time limit) leaves the
  // resolver's thread to finish alone instead of waiting for it: a lookup
  // that gets no answer would hold the run for as long as the resolver tries.
  set(CURLOPT_QUICK_EXIT, 1L);
  // The client refuses other schemes itself; libcurl is held to the same.
  set(CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
  // Redirects are followed by the client, each target parsed by our URL
  // parser. The address handed over is already normalised: libcurl must not
  // change it.
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_PATH_AS_IS, 1L);
  // The proxy of each request is chosen by the client (proxy_route.h) and
  // handed over as a fixed choice: no_proxy has been applied already.
  set(CURLOPT_NOPROXY, "");
  set(CURLOPT_ACCEPT_ENCODING, "gzip");
  set(CURLOPT_USERAGENT, agent.c_str());
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_HEADERFUNCTION, &on_header_line);
  set(CURLOPT_WRITEFUNCTION, &on_body_data);
  set(CURLOPT_XFERINFOFUNCTION, &on_progress);
  set(CURLOPT_NOPROGRESS, 0L);
  // The build's certificate locations replace OpenSSL's defaults, so the
  // variables that override those defaults are applied here.
  if (const char* file = environment_value("SSL_CERT_FILE")) set(CURLOPT_CAINFO, file);
  if (const char* directory = environment_value("SSL_CERT_DIR")) set(CURLOPT_CAPATH, directory);
  return code;
}

// Fills `list` with the header fields of a request as libcurl takes them
// (null for none).
CURLcode header_list(const std::vector<std::string>& fields, HeaderList& list) {
  for (const std::string& field : fields) {
    // Appending returns the list's head, or null with the list unchanged.
    curl_slist* head = curl_slist_append(list.get(), field.c_str());
    if (head == nullptr) return CURLE_OUT_OF_MEMORY;
    if (!list) list.reset(head);
  }
  return CURLE_OK;
}

}  // namespace

// The transfers run on a multi handle driven here, so that the time limits
// are kept to the millisecond; its connection cache outlives each transfer.
struct Transfer::Handles {
  MultiHandle multi;
  EasyHandle easy;

  std::expected<Reply, Error> perform(TransferState& state, const Request& request);
  CURLcode attach(TransferState& state, const Request& request, HeaderList& headers);
  std::expected<CURLcode, Error> run(TransferState& state);
  CURLcode finished_result();
  void detach();
};

// libcurl is given the address, proxy and request target exactly as the
// client chose them, since libcurl would write its own target (dropping an
// empty query, for one).
CURLcode Transfer::Handles::attach(TransferState& state, const Request& request,
                                   HeaderList& headers) {
  CURL* handle = easy.get();
  // A head-only transfer leaves the framing to our own reader
  // (response_head_reader.h): libcurl would judge Content-Length first, and
  // its rule differs between versions (libcurl 8 refuses "+12"). Its
  // connection is closed when it ends, HTTP/2 included, where libcurl would
  // keep it and the server would go on sending the abandoned body (up to the
  // stream's window, 32 MiB in libcurl 7.88.1) to be read by the next request.
  const long head_only = request.goal == Goal::kHeadOnly ? 1L : 0L;
  CURLcode code = header_list(request.header_fields, headers);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_IGNORE_CONTENT_LENGTH, head_only);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, head_only);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_URL, request.address.c_str());
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_PROXY, request.proxy.c_str());
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_REQUEST_TARGET, request.request_target.c_str());
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, state.error_buffer);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_HEADERDATA, &state);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_WRITEDATA, &state);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &state);
  return code;
}

// The state and the header list live on the stack of perform();
// nothing may point to them later.
void Transfer::Handles::detach() {
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
  curl_easy_setopt(handle, CURLOPT_XFERINFODATA, nullptr);
}

CURLcode Transfer::Handles::finished_result() {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
    if (message->msg == CURLMSG_DONE) return message->data.result;
  }
  return CURLE_OK;
}

// Drives the transfer until libcurl finishes it or its time limit runs out.
// Removing the handle abandons an unfinished transfer and closes its connection.
std::expected<CURLcode, Error> Transfer::Handles::run(TransferState& state) {
  if (CURLMcode code = curl_multi_add_handle(multi.get(), easy.get())) {
    return std::unexpected(error_from_curl_multi(code));
  }
  std::expected<CURLcode, Error> result = CURLE_OK;
  while (true) {
    int running = 0;
    if (CURLMcode code = curl_multi_perform(multi.get(), &running)) {
      result = std::unexpected(error_from_curl_multi(code));
      break;
    }
    if (running == 0) {
      result = finished_result();
      break;
    }
    if (state.stop != Stop::kNone || state.deadline_passed() || state.stop_was_requested()) break;
    const Clock::time_point deadline = state.deadline();
    if (CURLMcode code =
            curl_multi_poll(multi.get(), nullptr, 0, wait_milliseconds(deadline), nullptr)) {
      result = std::unexpected(error_from_curl_multi(code));
      break;
    }
  }
  curl_multi_remove_handle(multi.get(), easy.get());
  return result;
}

// One request: its response (a redirect's has an empty body) or its error.
std::expected<Reply, Error> Transfer::Handles::perform(TransferState& state,
                                                       const Request& request) {
  HeaderList headers;
  std::expected<CURLcode, Error> code = attach(state, request, headers);
  if (*code == CURLE_OK) code = run(state);
  const std::string detail = state.error_buffer;
  detach();

  if (state.stop == Stop::kHeadRead) {
    return Reply{Response{state.reader.take_head(), {}}, state.reader.redirect_read()};
  }
  if (state.stop != Stop::kNone) return std::unexpected(stop_error(state));
  if (!code) return std::unexpected(std::move(code.error()));
  if (*code != CURLE_OK) {
    const TransferStage stage{request.redirected, state.reader.final_head_read()};
    return std::unexpected(error_from_curl(*code, detail, stage, {request.proxy, request.proxy_variable}));
  }
  if (!state.reader.final_head_read() && !state.reader.redirect_read()) {
    return std::unexpected(Error::http(HttpErrorKind::kProtocol, "No response head received"));
  }
  return Reply{Response{state.reader.take_head(), std::move(state.body)},
               state.reader.redirect_read()};
}

std::expected<Transfer, Error> Transfer::create() {
  if (!global_init_succeeded()) {
    return std::unexpected(
        error_from_curl(CURLE_FAILED_INIT, "libcurl could not be initialised", {}));
  }
  MultiHandle multi(curl_multi_init());
  EasyHandle easy(curl_easy_init());
  if (!multi || !easy) return std::unexpected(error_from_curl(CURLE_FAILED_INIT, {}, {}));
  if (CURLcode code = apply_defaults(easy.get())) {
    return std::unexpected(error_from_curl(code, {}, {}));
  }
  return Transfer(std::make_unique<Handles>(Handles{std::move(multi), std::move(easy)}));
}

Transfer::Transfer(std::unique_ptr<Handles> handles) : handles_(std::move(handles)) {}
Transfer::Transfer(Transfer&& other) noexcept = default;
Transfer& Transfer::operator=(Transfer&& other) noexcept = default;
Transfer::~Transfer() = default;

std::expected<Reply, Error> Transfer::perform(const Request& request, const Limits& limits,
                                              Clock::time_point started) {
  TransferState state(limits, request.goal, started);
  return handles_->perform(state, request);
}

}  // namespace veldcast::http
