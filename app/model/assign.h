#pragma once

// Stores the value and answers true when it differs from the one held: the parts' setters announce only that.
template <class T>
bool assign(T& slot, const T& value) {
  if (slot == value) return false;
  slot = value;
  return true;
}
