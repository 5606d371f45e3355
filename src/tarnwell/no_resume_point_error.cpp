/*
 * Builds the kNoResumePoint error in two renderings, a sentence that tells the user how to mend
 * the feed and a struct-like debug text, both from one link and one expected form. The link is not
 * checked here, so call this only once it is known to name no episode.
 */
#include "tarnwell/no_resume_point_error.h"

#include <string>

#include "settings.h"

namespace veldcast::tarnwell {

Error no_resume_point_error(std::string_view link) {
  // NUMBER stays a literal word in both texts, marking where the digits go.
  const std::string expected = std::string(ARCHIVE_BASE_URL) + "/archives/show/NUMBER/";
  const std::string details =
      "The last item of the earlier feed links to no episode, so the run cannot tell where to "
      "resume; the feed was left as it was: correct that link, or move the feed away to start a "
      "new feed";
  std::string display = "The last item of the earlier feed links to " + quote_literal(link) +
                        ", not to " + expected + "; correct that link, or move the feed away to " +
                        "start a new feed";
  std::string debug = "NoResumePointError { link: " + quote_literal(link) +
                      ", expected: " + quote_literal(expected) +
                      ", details: " + quote_literal(details) + " }";
  return Error(Error::Kind::kNoResumePoint, std::move(display), std::move(debug));
}

}  // namespace veldcast::tarnwell
