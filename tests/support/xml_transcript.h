#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "xml/xml_event_reader.h"

namespace veldcast::testing {

// Writes down the events of a reading, one line each: `<name a="v">` for a
// start, `</name>` for an end, `text:` and the text for a text. It can ask for
// the reading to stop at one of the texts.
class XmlTranscript final : public xml::XmlEventHandler {
 public:
  // `stop_at_text`: the number of the text (from 1) at which text() returns
  // false; 0 never stops.
  explicit XmlTranscript(std::size_t stop_at_text = 0) : stop_at_text_(stop_at_text) {}

  void start_element(std::string_view local_name, xml::XmlAttributes attributes) override;
  void end_element(std::string_view local_name) override;
  bool text(std::string_view text) override;

  const std::vector<std::string>& lines() const { return lines_; }

 private:
  std::vector<std::string> lines_;
  std::size_t texts_ = 0;
  std::size_t stop_at_text_;
};

}  // namespace veldcast::testing
