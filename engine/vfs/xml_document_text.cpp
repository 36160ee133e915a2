/*
 * Appends the zero padding to its own copy of the text.
 */
#include "engine/vfs/xml_document_text.h"

namespace VFS {

std::string XmlDocumentText(std::string bytes) {
  bytes.append(kXmlTextPadding, '\0');
  return bytes;
}

}  // namespace VFS
