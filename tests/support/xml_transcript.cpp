/*
 * Appends one line to lines_ for each event the XML reader reports. Attributes keep the order they
 * arrive in, and values are written unescaped.
 */
#include "support/xml_transcript.h"

namespace veldcast::testing {

void XmlTranscript::start_element(std::string_view local_name, xml::XmlAttributes attributes) {
  std::string line = "<" + std::string(local_name);
  for (const xml::XmlAttribute& attribute : attributes) {
    line += " " + std::string(attribute.local_name) + "=\"" + std::string(attribute.value) + "\"";
  }
  lines_.push_back(line + ">");
}

void XmlTranscript::end_element(std::string_view local_name) {
  lines_.push_back("</" + std::string(local_name) + ">");
}

// Counting starts at 1 before the comparison, so a limit of 0 is not met by the first text, and
// the text that stops the reading is still recorded.
bool XmlTranscript::text(std::string_view text) {
  lines_.push_back("text:" + std::string(text));
  return ++texts_ != stop_at_text_;
}

}  // namespace veldcast::testing
