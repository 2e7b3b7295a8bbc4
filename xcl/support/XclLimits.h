#pragma once
// Limits that every reader and writer of documents shares.

namespace Orvanta::Korvelan::Scl {

// Deepest element nesting that a document may have. Reading and writing walk
// the tree recursively, and a task's stack (above all in a sanitizer build)
// holds a few thousand levels at most; real documents (SCL, Dcl files of the
// module) stay below twenty. Deeper documents are refused with a message.
constexpr unsigned kMaxDocumentDepth = 256;

}  // namespace Orvanta::Korvelan::Scl
