#pragma once

#include <cstdint>
#include <cstdio>

#include "xml/xml_event_reader.h"

namespace veldcast::xml {

// How a plain reading ended, and how many events it had handed on by then.
struct PlainReadEnd {
  enum class Kind { kEndOfDocument, kStopped, kUnsupported };

  Kind kind = Kind::kEndOfDocument;
  std::uint64_t events = 0;
};

// Reads a document in plain XML from the file's current position and hands
// its events to `handler` under the rules of read_xml_events. It reuses its
// buffers from event to event and takes runs of ordinary characters sixteen
// bytes at a time.
//
// Plain XML is what this program writes and a little more: one root element
// after optional white space, and white space after it; elements with ASCII
// names and at most one namespace prefix, bound by an xmlns:prefix declaration
// on the element or an enclosing one; attribute values without a literal tab,
// line feed or carriage return; text and attribute values in UTF-8 with the
// five predefined entities and character references. Anything else is
// kUnsupported: an XML or document type declaration, a comment, processing
// instruction or CDATA section, a default namespace, a name or prefix that
// begins with "xml", any error, a read failure, more than 32 attributes on one
// tag and a single tag of over 256 MiB.
// The events handed on before kUnsupported are exactly the first ones a general
// parser hands on for the same input, so that one can take over from there.
PlainReadEnd read_plain_xml_events(std::FILE* file, XmlEventHandler& handler, const XmlReadOptions& options = {});

}  // namespace veldcast::xml
