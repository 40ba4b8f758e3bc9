#pragma once
// A value on the SOAP wire. It carries no type of its own: the contract's
// type of the part or property says which member holds it.

#include <cstdint>
#include <string>
#include <vector>

namespace plat::soap {

struct Value {
  std::string Text;                 // String
  std::int64_t Integer = 0;         // Integer, Boolean (0 or 1), Enumeration (the ordinal)
  double Real = 0.0;                // Double
  std::vector<std::uint8_t> Bytes;  // Bytes
  std::vector<Value> Items;         // Array items; Class properties in declared order

  static Value OfText(std::string text) {
    Value v;
    v.Text = std::move(text);
    return v;
  }
  static Value OfInteger(std::int64_t i) {
    Value v;
    v.Integer = i;
    return v;
  }
  static Value OfReal(double d) {
    Value v;
    v.Real = d;
    return v;
  }
};

}  // namespace plat::soap
