// Ordering of keys and file names: bytewise, lexicographic on unsigned
// bytes, a proper prefix before the longer string; case matters.
#ifndef ORV_UTILITIES_INTERNAL_BYTEWISELESS_H_
#define ORV_UTILITIES_INTERNAL_BYTEWISELESS_H_

#include <string_view>

namespace orv::utilities::detail {

/// Transparent comparator for ordered tables keyed by byte strings: a lookup
/// with a string view compares it with the stored keys directly, without
/// building an owned key.
struct BytewiseLess {
  using is_transparent = void;

  // std::char_traits<char>::compare orders as unsigned char, which is the
  // bytewise order whatever the signedness of char.
  bool operator()(std::string_view left, std::string_view right) const noexcept {
    return left.compare(right) < 0;
  }
};

}  // namespace orv::utilities::detail

#endif  // ORV_UTILITIES_INTERNAL_BYTEWISELESS_H_
