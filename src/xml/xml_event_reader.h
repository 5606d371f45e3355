#pragma once

#include <cstddef>
#include <cstdio>
#include <span>
#include <string>
#include <string_view>

namespace veldcast::xml {

struct XmlAttribute {
  std::string_view local_name;
  std::string_view value;
};

// The attributes of one start tag, in document order, without the namespace
// declarations. The views are valid only during the handler's call.
using XmlAttributes = std::span<const XmlAttribute>;

// Receives the events of one document, in document order. Every view is valid
// only during the call.
class XmlEventHandler {
 public:
  virtual void start_element(std::string_view local_name, XmlAttributes attributes) = 0;
  virtual void end_element(std::string_view local_name) = 0;
  // False stops the reading: read_xml_events then ends with kStopped.
  virtual bool text(std::string_view text) = 0;

 protected:
  ~XmlEventHandler() = default;
};

// How the reading of a document ended.
struct XmlReadEnd {
  enum class Kind { kEndOfDocument, kError, kStopped };

  Kind kind = Kind::kEndOfDocument;
  std::string error;  // kError: "LINE:COLUMN MESSAGE", both counted from 1
  // kError: the input ended before its first byte, without a read error.
  bool input_was_empty = false;
};

// How a document is taken from its file.
struct XmlReadOptions {
  // The bytes read at a time (at least 1; at most 256 MiB); more only while a
  // single token is larger. Tests and fuzzers choose a few bytes, so that a
  // short document crosses as many chunk boundaries as a long one.
  std::size_t chunk_size = 1024 * 1024;
};

// Reads an XML document from an open file and hands its events to `handler` as
// the parser finds them, taking the file in chunks (XmlReadOptions) so that it
// is never held whole. The file stays
// owned by the caller. Returns once the document has ended, an error has been
// found or the handler has asked to stop; no event follows an error.
//
// Two parsers share the work. A document in plain XML, the form this program
// writes, is read by a parser of our own that is several times faster than a
// general one (plain_event_reader.h says what it takes). At the first thing it
// does not take, errors included, a file that can seek is read again from where
// the reading began by expat, which passes on only the events after those
// already handed on; a file that cannot seek is read by expat alone. The
// handler sees the same events either way.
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
// and character references only, never reads anything but the file (a document
// type declaration is read as a reader that does not validate reads it: its
// external subset is never loaded), and refuses every entity declaration
// ("entity declarations are not allowed", which also rules out entity
// expansion bombs) and every reference to another entity ("undefined entity"),
// in text and in attribute values alike, also where a document type
// declaration names an external subset that might declare it.
//
// Errors at the end of the input read "Unexpected end of stream: no root
// element found" before the root element started and "Unexpected end of
// stream: still inside the root element" after; other messages are the
// parser's own, or the system's for a failed read.
XmlReadEnd read_xml_events(std::FILE* file, XmlEventHandler& handler, const XmlReadOptions& options = {});

}  // namespace veldcast::xml
