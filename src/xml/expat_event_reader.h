#pragma once

#include <cstdio>

#include "xml/xml_event_reader.h"

namespace veldcast::xml {

// Reads a document with expat, under the rules and with the errors that
// read_xml_events describes, from the file's current position.
XmlReadEnd read_expat_xml_events(std::FILE* file, XmlEventHandler& handler, const XmlReadOptions& options = {});

}  // namespace veldcast::xml
