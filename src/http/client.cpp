#include "http/client.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <optional>
#include <string>

#include "base/program.h"
#include "http/basic_authorization.h"
#include "http/curl_error.h"
#include "http/http_error.h"
#include "http/proxy_route.h"
#include "http/response_head_reader.h"

namespace veldcast::http {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kMaxRedirects = 10;
constexpr const char kAllowedProtocols[] = "http,https";

// What a request waits for.
enum class Goal { kWholeBody, kHeadOnly };

// Why a transfer was stopped on our side.
enum class Stop { kNone, kHeadRead, kHeadTimeout, kBodyTimeout, kBodyTooLarge, kMalformed, kOutOfMemory };

// The state of one request (one transfer; one link of a chain of redirects),
// shared with the libcurl callbacks.
struct Transfer {
  Transfer(Limits transfer_limits, Goal transfer_goal, Clock::time_point chain_started)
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

  const Limits limits;
  const Goal goal;
  const Clock::time_point started;
  ResponseHeadReader reader;
  std::string body;
  Stop stop = Stop::kNone;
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
        // Its body is read and dropped, so that the connection can serve the
        // next request.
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
  if (transfer.reader.redirect_read()) return length;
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
  // Redirects are followed here, each target parsed by our URL parser. The
  // address handed over is already normalised: libcurl must not change it.
  set(CURLOPT_FOLLOWLOCATION, 0L);
  set(CURLOPT_PATH_AS_IS, 1L);
  // The proxy of each request is chosen here (proxy_route.h) and handed over
  // as a fixed choice: no_proxy has been applied already.
  set(CURLOPT_NOPROXY, "");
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

// Only http and https are requested, for the first request (kind Builder) and
// for every redirect target (kind Redirect). libcurl is held to the same.
std::optional<Error> refuse_scheme(const Url& url, ErrorKind kind) {
  if (url.is_http()) return std::nullopt;
  return make_error(kind, "Scheme " + quote_literal(url.scheme) +
                              " is not supported: only http and https are requested");
}

// The next URL of a chain from a redirect's Location, resolved against the
// URL that answered with it.
std::expected<Url, Error> redirect_target(const ResponseHead& head, const Url& current) {
  const std::string_view location = first_header(head, "Location").value_or("");
  std::expected<Url, Error> target = Url::parse(location, current);
  if (!target) {
    return std::unexpected(make_error(
        ErrorKind::kRedirect, "The redirect target " + quote_literal(location) +
                                  " is not a valid URL: " + target.error().display()));
  }
  if (std::optional<Error> refusal = refuse_scheme(*target, ErrorKind::kRedirect)) {
    return std::unexpected(std::move(*refusal));
  }
  return target;
}

struct HeaderListFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using HeaderList = std::unique_ptr<curl_slist, HeaderListFree>;

}  // namespace

// The transfers run on a multi handle driven here, so that the time limits
// are kept to the millisecond; its connection cache outlives each transfer.
struct Client::Session {
  MultiHandle multi;
  EasyHandle easy;
  Limits limits;

  std::expected<Response, Error> perform(const Url& url, Goal goal);
  std::expected<Response, Error> perform_one(Transfer& transfer, const Url& url, bool redirected);
  CURLcode attach(Transfer& transfer, const Url& url, HeaderList& headers);
  std::expected<CURLcode, Error> run(Transfer& transfer);
  CURLcode finished_result();
  void detach();
};

// libcurl is given the URL without credentials and fragment, exactly as our
// parser wrote it, and the request target in the form the route asks for,
// since libcurl would write its own (dropping an empty query, for one);
// credentials travel in a header of our own.
CURLcode Client::Session::attach(Transfer& transfer, const Url& url, HeaderList& headers) {
  CURL* handle = easy.get();
  if (std::optional<std::string> field = basic_authorization_field(url)) {
    headers.reset(curl_slist_append(nullptr, field->c_str()));
    if (!headers) return CURLE_OUT_OF_MEMORY;
  }
  const std::string address = url.request_address();
  const ProxyRoute route = proxy_route(ProxyVariables::from_environment(), url);
  CURLcode code = curl_easy_setopt(handle, CURLOPT_URL, address.c_str());
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_PROXY, route.proxy.c_str());
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_REQUEST_TARGET, route.request_target.c_str());
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, transfer.error_buffer);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
  if (code == CURLE_OK) code = curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
  return code;
}

// The transfer and the header list live on the stack of perform_one();
// nothing may point to them later.
void Client::Session::detach() {
  CURL* handle = easy.get();
  curl_easy_setopt(handle, CURLOPT_HTTPHEADER, nullptr);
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

// One request: its response (a redirect's has an empty body) or its error.
std::expected<Response, Error> Client::Session::perform_one(Transfer& transfer, const Url& url,
                                                            bool redirected) {
  HeaderList headers;
  std::expected<CURLcode, Error> code = attach(transfer, url, headers);
  if (*code == CURLE_OK) code = run(transfer);
  const std::string detail = transfer.error_buffer;
  detach();

  if (transfer.stop == Stop::kHeadRead) return Response{transfer.reader.take_head(), {}};
  if (transfer.stop != Stop::kNone) return std::unexpected(stop_error(transfer));
  if (!code) return std::unexpected(std::move(code.error()));
  if (*code != CURLE_OK) {
    const TransferStage stage{redirected, transfer.reader.final_head_read()};
    return std::unexpected(error_from_curl(*code, detail, stage));
  }
  if (!transfer.reader.final_head_read() && !transfer.reader.redirect_read()) {
    return std::unexpected(make_error(ErrorKind::kProtocol, "No response head received"));
  }
  return Response{transfer.reader.take_head(), std::move(transfer.body)};
}

// Requests `url`, then each redirect target in turn, up to kMaxRedirects of them.
std::expected<Response, Error> Client::Session::perform(const Url& url, Goal goal) {
  if (std::optional<Error> refusal = refuse_scheme(url, ErrorKind::kBuilder)) {
    return std::unexpected(std::move(*refusal));
  }
  const Clock::time_point started = Clock::now();
  Url current = url;
  for (int redirects = 0;; ++redirects) {
    Transfer transfer(limits, goal, started);
    std::expected<Response, Error> response = perform_one(transfer, current, redirects > 0);
    if (!response || !transfer.reader.redirect_read()) return response;
    if (redirects == kMaxRedirects) {
      return std::unexpected(make_error(ErrorKind::kRedirect, "Maximum (" +
                                                                  std::to_string(kMaxRedirects) +
                                                                  ") redirects followed"));
    }
    std::expected<Url, Error> next = redirect_target(response->head, current);
    if (!next) return std::unexpected(std::move(next.error()));
    current = std::move(*next);
  }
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
