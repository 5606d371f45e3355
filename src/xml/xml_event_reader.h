#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace veldcast::xml {

struct XmlAttribute {
  std::string local_name;
  std::string value;
};

struct XmlEvent {
  enum class Kind { kStartElement, kEndElement, kText, kEndOfDocument, kError };

  Kind kind = Kind::kEndOfDocument;
  std::string local_name;                // kStartElement, kEndElement
  std::vector<XmlAttribute> attributes;  // kStartElement, in document order
  std::string text;  // kText: the text; kError: "LINE:COLUMN MESSAGE", both from 1
};

// Reads an XML document from an open file as a sequence of events, one at a
// time, taking the file in chunks of 64 KiB (larger only while a single token is
// larger) so that it is never held whole. The file stays owned by the caller and
// must outlive the reader.
//
// What the events carry:
// - Names are local names: a namespace prefix and the namespace are dropped, so
//   itunes:image arrives as "image". Namespace declarations are not attributes.
// - A text is one run of character data with entity and character references
//   resolved, untrimmed. Comments and processing instructions are skipped as if
//   absent, so the character data on both sides of one forms a single text.
// - A CDATA section is dropped with its content; the texts before and after it
//   are separate texts. A text of XML whitespace only is dropped too.
// - A text is delivered once the markup after it has been read; a text that an
//   error or the end of the input cuts off is dropped with the rest.
//
// The reader stays safe on any input: it resolves the five predefined entities
// and character references only, never reads anything but the file (no external
// DTD or entity), and refuses every entity declaration ("entity declarations are
// not allowed", which also rules out entity expansion bombs) and every document
// that depends on an external DTD subset or parameter entity ("document is not
// standalone"), since its entity references could not be resolved.
//
// The sequence ends with exactly one kEndOfDocument or kError; later calls of
// next() repeat that last event. Errors at the end of the input read
// "Unexpected end of stream: no root element found" before the root element
// started and "Unexpected end of stream: still inside the root element" after;
// other messages are the parser's own, or the system's for a failed read.
class XmlEventReader {
 public:
  explicit XmlEventReader(std::FILE* file);
  ~XmlEventReader();
  XmlEventReader(const XmlEventReader&) = delete;
  XmlEventReader& operator=(const XmlEventReader&) = delete;

  XmlEvent next();

 private:
  class Parser;
  std::unique_ptr<Parser> parser_;
};

}  // namespace veldcast::xml
