// General::ISelectable: everything a selector can watch.
#pragma once

namespace General {

class ISelectable {
 public:
  virtual int GetDescriptor() const = 0;
  virtual ~ISelectable() = default;
};

}  // namespace General
