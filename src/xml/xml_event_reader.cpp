/*
 * Reads a document with the fast plain parser first and lets expat finish whatever that parser
 * gives up on. The file position is noted before anything is read, so that expat can start again
 * from the same byte. SkippingHandler then swallows as many events as the plain parser reported,
 * and the caller's handler sees one unbroken sequence.
 */
#include "xml/xml_event_reader.h"

#include <sys/types.h>

#include <cerrno>
#include <cstdint>
#include <string>

#include "base/error.h"
#include "xml/expat_event_reader.h"
#include "xml/plain_event_reader.h"

namespace veldcast::xml {

namespace {

// Passes events on to `handler` once the first `skipped` have gone by: those
// the plain reader handed on already.
class SkippingHandler final : public XmlEventHandler {
 public:
  SkippingHandler(XmlEventHandler& handler, std::uint64_t skipped) : handler_(handler), skipped_(skipped) {}

  void start_element(std::string_view local_name, XmlAttributes attributes) override {
    if (!skip()) handler_.start_element(local_name, attributes);
  }
  void end_element(std::string_view local_name) override {
    if (!skip()) handler_.end_element(local_name);
  }
  // A skipped text answers true, since false would stop the reading before the new events are
  // reached.
  bool text(std::string_view text) override { return skip() || handler_.text(text); }

 private:
  // One count covers all three kinds of event: with skipped_ at 3, a start, a text and an end are
  // swallowed and the fourth event goes through.
  bool skip() {
    if (skipped_ == 0) return false;
    --skipped_;
    return true;
  }

  XmlEventHandler& handler_;
  std::uint64_t skipped_;
};

}  // namespace

XmlReadEnd read_xml_events(std::FILE* file, XmlEventHandler& handler, const XmlReadOptions& options) {
  const off_t start = ftello(file);
  // Without a position to return to there could be no second reading, so expat gets the file while
  // it is still untouched.
  if (start < 0) return read_expat_xml_events(file, handler, options);
  const PlainReadEnd plain = read_plain_xml_events(file, handler, options);
  switch (plain.kind) {
    case PlainReadEnd::Kind::kEndOfDocument:
      return {XmlReadEnd::Kind::kEndOfDocument, {}};
    case PlainReadEnd::Kind::kStopped:
      return {XmlReadEnd::Kind::kStopped, {}};
    case PlainReadEnd::Kind::kUnsupported:
      break;
  }
  // A successful seek resets the end-of-file flag but not the error flag, which a failed read
  // would leave set for the second reading.
  std::clearerr(file);
  if (fseeko(file, start, SEEK_SET) != 0) {
    return {XmlReadEnd::Kind::kError, "1:1 " + system_message(errno)};
  }
  SkippingHandler rest(handler, plain.events);
  return read_expat_xml_events(file, rest, options);
}

}  // namespace veldcast::xml
