#pragma once
// The main board's reading of a module's trace output file (a binary Dcl
// document of the tof namespace).
//
// The file declares the namespaces tof and xsi only, while its header
// element belongs to the base namespace: whoever turns the document into
// XML text declares the prefixes in use on the root first.
#include <string>

namespace Orvanta::Korvelan::Scl {
class CDocument;
}

namespace MainBoard {

// Declares on the root element every namespace prefix that an element of
// the document uses and the root does not declare yet.
void DeclareNamespacesInUse(Orvanta::Korvelan::Scl::CDocument& document);

// Writes the document as XML text (module path) with every prefix declared;
// false when it cannot be written.
bool WriteTofAsXml(Orvanta::Korvelan::Scl::CDocument& document, const std::string& xmlPath);

} // namespace MainBoard
