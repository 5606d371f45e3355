#include "http/client.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/program.h"
#include "http/curl_error.h"
#include "http/http_error.h"
#include "http/response_head_reader.h"

namespace veldcast::http {
namespace {

using Clock = std::chrono::steady_clock;

constexpr long kMaxRedirects = 10;
constexpr const char kAllowedProtocols[] = "http,https";

// What a request waits for.
enum class Goal { kWholeBody, kHeadOnly };

// Why a transfer was stopped on our side.
enum class Stop { kNone, kHeadRead, kHeadTimeout, kBodyTimeout, kBodyTooLarge, kMalformed, kOutOfMemory };

// The state of one request, shared with the libcurl callbacks.
struct Transfer {
  Transfer(Limits transfer_limits, Goal transfer_goal)
      : limits(transfer_limits), goal(transfer_goal) {}

  // When the limit that applies now runs out: the head's until the final head
  // has arrived, then the body's.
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

  const Limits limits;
  const Goal goal;
  ResponseHeadReader reader;
  std::string body;
  Stop stop = Stop::kNone;
  bool redirected = false;  // a redirect response arrived and is being followed
  const Clock::time_point started = Clock::now();
  Clock::time_point head_arrived;
  char error_buffer[CURL_ERROR_SIZE] = {};
};

Transfer& transfer_of(void* user_data) { return *static_cast<Transfer*>(user_data); }

// Returning fewer bytes than given makes libcurl abandon the transfer.
std::size_t on_header_line(char* data, std::size_t size, std::size_t count, void* user_data) {
  Transfer& transfer = transfer_of(user_data);
  const std::size_t length = size * count;
  if (transfer.deadline_passed()) return 0;
  try {
    switch (transfer.reader.read_line(std::string_view(data, length))) {
      case ResponseHeadReader::Progress::kFinalEnded:
        transfer.head_arrived = Clock::now();
        if (transfer.goal == Goal::kHeadOnly) {
          transfer.stop = Stop::kHeadRead;
          return 0;
        }
        break;
      case ResponseHeadReader::Progress::kMalformed:
        transfer.stop = Stop::kMalformed;
        return 0;
      case ResponseHeadReader::Progress::kRedirectEnded:
        transfer.redirected = true;
        transfer.body.clear();
        break;
      case ResponseHeadReader::Progress::kInterimEnded:
      case ResponseHeadReader::Progress::kReading:
        break;
    }
  } catch (const std::bad_alloc&) {
    transfer.stop = Stop::kOutOfMemory;
    return 0;
  }
  return length;
}

std::size_t on_body_data(char* data, std::size_t size, std::size_t count, void* user_data) {
  Transfer& transfer = transfer_of(user_data);
  const std::size_t length = size * count;
  if (transfer.deadline_passed()) return 0;
  if (length > transfer.limits.body_bytes - transfer.body.size()) {
    transfer.stop = Stop::kBodyTooLarge;
    return 0;
  }
  try {
    transfer.body.append(data, length);
  } catch (const std::bad_alloc&) {
    transfer.stop = Stop::kOutOfMemory;
    return 0;
  }
  return length;
}

std::string milliseconds_text(std::chrono::milliseconds duration) {
  return std::to_string(duration.count()) + " ms";
}

// The error for a transfer that we stopped, other than on purpose.
Error stop_error(const Transfer& transfer) {
  switch (transfer.stop) {
    case Stop::kHeadTimeout:
      return make_error(ErrorKind::kTimeout,
                        "No response head within " + milliseconds_text(transfer.limits.head));
    case Stop::kBodyTimeout:
      return make_error(ErrorKind::kTimeout, "Response body not complete within " +
                                                 milliseconds_text(transfer.limits.body) +
                                                 " of its head");
    case Stop::kBodyTooLarge:
      return make_error(ErrorKind::kBody, "Response body larger than " +
                                              std::to_string(transfer.limits.body_bytes) + " bytes");
    case Stop::kMalformed:
      return make_error(ErrorKind::kProtocol, transfer.reader.fault());
    case Stop::kOutOfMemory:
      return make_error(ErrorKind::kBody, "Out of memory while receiving the response");
    case Stop::kNone:
    case Stop::kHeadRead:
      break;
  }
  return make_error(ErrorKind::kRequest, "Transfer stopped");
}

// Milliseconds to wait for network activity before the deadline, for curl_multi_poll.
int wait_milliseconds(Clock::time_point deadline) {
  const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, INT_MAX));
}

struct EasyHandleCleanup {
  void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
using EasyHandle = std::unique_ptr<CURL, EasyHandleCleanup>;

struct MultiHandleCleanup {
  void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
using MultiHandle = std::unique_ptr<CURLM, MultiHandleCleanup>;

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

// The options every request of the client shares; the first failure, if any.
CURLcode apply_defaults(CURL* handle) {
  const std::string agent = user_agent();
  CURLcode code = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (code == CURLE_OK) code = curl_easy_setopt(handle, option, value);
  };
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_PROTOCOLS_STR, kAllowedProtocols);
  set(CURLOPT_REDIR_PROTOCOLS_STR, kAllowedProtocols);
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, kMaxRedirects);
  set(CURLOPT_ACCEPT_ENCODING, "gzip");
  set(CURLOPT_USERAGENT, agent.c_str());
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_HEADERFUNCTION, &on_header_line);
  set(CURLOPT_WRITEFUNCTION, &on_body_data);
  // The build's certificate locations replace OpenSSL's defaults, so the
  // variables that override those defaults are applied here.
  if (const char* file = environment_value("SSL_CERT_FILE")) set(CURLOPT_CAINFO, file);
  if (const char* directory = environment_value("SSL_CERT_DIR")) set(CURLOPT_CAPATH, directory);
  return code;
}

// Only http and https are requested. libcurl is held to the same for the first
// request and for redirect targets; checking here first gives a clearer error.
std::optional<Error> refuse_scheme(const Url& url) {
  if (url.scheme() == "http" || url.scheme() == "https") return std::nullopt;
  return make_error(ErrorKind::kBuilder,
                    "Scheme " + quote_literal(url.scheme()) +
                        " is not supported: only http and https are requested");
}

}  // namespace

// The transfers run on a multi handle driven here, so that the time limits
// are kept to the millisecond; its connection cache outlives each transfer.
struct Client::Session {
  MultiHandle multi;
  EasyHandle easy;
  Limits limits;

  std::expected<Response, Error> perform(const Url& url, Goal goal);
  CURLcode attach(Transfer& transfer, const Url& url);
  std::expected<CURLcode, Error> run(Transfer& transfer);
  CURLcode finished_result();
  void detach();
};

CURLcode Client::Session::attach(Transfer& transfer, const Url& url) {
  CURL* handle = easy.get();
  CURLcode code = curl_easy_setopt(handle, CURLOPT_URL, url.text().c_str());
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, transfer.error_buffer);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  return code;
}

// The transfer lives on the stack of perform(); nothing may point to it later.
void Client::Session::detach() {
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(handle, CURLOPT_HEADERDATA, nullptr);
  curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
}

CURLcode Client::Session::finished_result() {
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi.get(), &queued)) {
    if (message->msg == CURLMSG_DONE) return message->data.result;
  }
  return CURLE_OK;
}

// Drives the transfer until libcurl finishes it or its time limit runs out.
// Removing the handle abandons an unfinished transfer and closes its connection.
std::expected<CURLcode, Error> Client::Session::run(Transfer& transfer) {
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
    if (transfer.stop != Stop::kNone || transfer.deadline_passed()) break;
    const Clock::time_point deadline = transfer.deadline();
    if (CURLMcode code =
            curl_multi_poll(multi.get(), nullptr, 0, wait_milliseconds(deadline), nullptr)) {
      result = std::unexpected(error_from_curl_multi(code));
      break;
    }
  }
  curl_multi_remove_handle(multi.get(), easy.get());
  return result;
}

std::expected<Response, Error> Client::Session::perform(const Url& url, Goal goal) {
  if (std::optional<Error> refusal = refuse_scheme(url))
    return std::unexpected(std::move(*refusal));
  Transfer transfer(limits, goal);
  std::expected<CURLcode, Error> code = attach(transfer, url);
  if (*code == CURLE_OK) code = run(transfer);
  const std::string detail = transfer.error_buffer;
  detach();

  if (transfer.stop == Stop::kHeadRead) return Response{transfer.reader.take_head(), {}};
  if (transfer.stop != Stop::kNone) return std::unexpected(stop_error(transfer));
  if (!code) return std::unexpected(std::move(code.error()));
  if (*code != CURLE_OK) {
    const TransferStage stage{transfer.redirected, transfer.reader.final_head_read()};
    return std::unexpected(error_from_curl(*code, detail, stage));
  }
  if (!transfer.reader.final_head_read()) {
    return std::unexpected(make_error(ErrorKind::kProtocol, "No response head received"));
  }
  return Response{transfer.reader.take_head(), std::move(transfer.body)};
}

std::expected<Client, Error> Client::create(Limits limits) {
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
  return Client(std::make_unique<Session>(Session{std::move(multi), std::move(easy), limits}));
}

Client::Client(std::unique_ptr<Session> session) : session_(std::move(session)) {}
Client::Client(Client&& other) noexcept = default;
Client& Client::operator=(Client&& other) noexcept = default;
Client::~Client() = default;

std::expected<Response, Error> Client::get(const Url& url) {
  return session_->perform(url, Goal::kWholeBody);
}

std::expected<ResponseHead, Error> Client::get_head(const Url& url) {
  auto response = session_->perform(url, Goal::kHeadOnly);
  if (!response) return std::unexpected(std::move(response.error()));
  return std::move(response->head);
}

}  // namespace veldcast::http
