#include "http/client.h"

#include <chrono>
#include <optional>
#include <string>
#include <utility>

#include "http/basic_authorization.h"
#include "http/proxy_route.h"

namespace veldcast::http {
namespace {

constexpr int kMaxRedirects = 10;

// Only http and https are requested, for the first request (kind Builder) and
// for every redirect target (kind Redirect).
std::optional<Error> refuse_scheme(const url::Url& url, HttpErrorKind kind) {
  if (url.is_http()) return std::nullopt;
  return Error::http(kind, "Scheme " + quote_literal(url.scheme) +
                               " is not supported: only http and https are requested");
}

// The next URL of a chain from a redirect's Location, resolved against the
// URL that answered with it.
std::expected<url::Url, Error> redirect_target(const ResponseHead& head, const url::Url& current) {
  const std::string_view location = first_header(head, "Location").value_or("");
  std::expected<url::Url, Error> target = url::Url::parse(location, current);
  if (!target) {
    return std::unexpected(Error::http(
        HttpErrorKind::kRedirect, "The redirect target " + quote_literal(location) +
                                      " is not a valid URL: " + target.error().display()));
  }
  if (std::optional<Error> refusal = refuse_scheme(*target, HttpErrorKind::kRedirect)) {
    return std::unexpected(std::move(*refusal));
  }
  return target;
}

// The request for `url`: the URL without credentials and fragment, exactly as
// our parser wrote it, and the request target in the form the route asks for;
// the credentials travel in a header field of our own.
Request request_for(const url::Url& url, Goal goal, bool redirected) {
  ProxyRoute route = proxy_route(ProxyVariables::from_environment(), url);
  Request request{.address = url.request_address(),
                  .proxy = std::move(route.proxy),
                  .proxy_variable = route.proxy_variable,
                  .request_target = std::move(route.request_target),
                  .header_fields = {},
                  .goal = goal,
                  .redirected = redirected};
  if (std::optional<std::string> field = basic_authorization_field(url)) {
    request.header_fields.push_back(std::move(*field));
  }
  return request;
}

}  // namespace

std::expected<Client, Error> Client::create(Limits limits) {
  std::expected<Transfer, Error> transfer = Transfer::create();
  if (!transfer) return std::unexpected(std::move(transfer.error()));
  return Client(std::move(*transfer), limits);
}

Client::Client(Transfer transfer, Limits limits)
    : transfer_(std::move(transfer)), limits_(limits) {}

std::expected<Response, Error> Client::get(const url::Url& url) {
  return perform(url, Goal::kWholeBody);
}

std::expected<ResponseHead, Error> Client::get_head(const url::Url& url) {
  auto response = perform(url, Goal::kHeadOnly);
  if (!response) return std::unexpected(std::move(response.error()));
  return std::move(response->head);
}

// Up to kMaxRedirects redirects are followed; the head limit counts from the
// first request of the chain.
std::expected<Response, Error> Client::perform(const url::Url& url, Goal goal) {
  if (std::optional<Error> refusal = refuse_scheme(url, HttpErrorKind::kBuilder)) {
    return std::unexpected(std::move(*refusal));
  }
  const auto started = std::chrono::steady_clock::now();
  url::Url current = url;
  for (int redirects = 0;; ++redirects) {
    std::expected<Reply, Error> reply =
        transfer_.perform(request_for(current, goal, redirects > 0), limits_, started);
    if (!reply) return std::unexpected(std::move(reply.error()));
    if (!reply->redirect) return std::move(reply->response);
    if (redirects == kMaxRedirects) {
      return std::unexpected(Error::http(HttpErrorKind::kRedirect, "Maximum (" +
                                                                       std::to_string(kMaxRedirects) +
                                                                       ") redirects followed"));
    }
    std::expected<url::Url, Error> next = redirect_target(reply->response.head, current);
    if (!next) return std::unexpected(std::move(next.error()));
    current = std::move(*next);
  }
}

}  // namespace veldcast::http
