/*
 * Finds out how a raw XML text is encoded and turns any text that is not UTF-8 into UTF-8 with
 * ICU. detectEncoding compares the first bytes with known prefixes and reads the XML declaration
 * only when none of them matches. Its result says whether the bytes can be parsed as they are; if
 * not, the caller drops `skip` bytes and passes the rest with the name to decodeToUtf8. That
 * function streams through a UTF-16 buffer between two converters, while a callback counts the
 * sequences it had to replace. Nothing is kept between calls.
 */
#include "Decoding.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <memory>
#include <new>

namespace orv::xml::detail {
namespace {

bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

bool isAsciiLetter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// An encoding name as XML allows it: a letter, then letters, digits, '.',
// '_' and '-'. Anything else is handed to no converter.
bool isEncodingName(std::string_view name) {
  if (name.empty() || name.size() > 64 || !isAsciiLetter(name[0])) return false;
  for (const char c : name) {
    if (!isAsciiLetter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '_' && c != '-') {
      return false;
    }
  }
  return true;
}

// The name lower-cased with everything but letters and digits left out:
// "UTF-8", "utf8" and "Utf_8" all give "utf8".
std::string folded(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (isAsciiLetter(c) || (c >= '0' && c <= '9')) {
      out += c;
    }
  }
  return out;
}

// The value of the `encoding` pseudo-attribute of an XML declaration at the
// start of `bytes`, with its offset; nothing when there is none.
std::optional<std::pair<std::string_view, std::size_t>> declaredEncoding(std::string_view bytes) {
  // The blank after the five letters matters: "<?xml-stylesheet" begins the same way but is no
  // declaration.
  if (bytes.size() < 6 || bytes.compare(0, 5, "<?xml") != 0 || !isSpace(bytes[5])) {
    return std::nullopt;
  }
  std::size_t at = 5;
  while (true) {
    while (at < bytes.size() && isSpace(bytes[at])) ++at;
    const std::size_t nameStart = at;
    while (at < bytes.size() && isAsciiLetter(bytes[at])) ++at;
    const std::string_view name = bytes.substr(nameStart, at - nameStart);
    if (name.empty()) return std::nullopt;  // "?>" or something else
    while (at < bytes.size() && isSpace(bytes[at])) ++at;
    if (at >= bytes.size() || bytes[at] != '=') return std::nullopt;
    ++at;
    while (at < bytes.size() && isSpace(bytes[at])) ++at;
    if (at >= bytes.size() || (bytes[at] != '"' && bytes[at] != '\'')) return std::nullopt;
    const char quote = bytes[at++];
    const std::size_t end = bytes.find(quote, at);
    if (end == std::string_view::npos) return std::nullopt;
    // In <?xml version="1.0" encoding="latin1"?> the first round reads version and goes on at
    // offset 19; the second returns "latin1" with offset 30, the first byte after the quote.
    if (name == "encoding") return std::make_pair(bytes.substr(at, end - at), at);
    at = end + 1;
  }
}

bool startsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.size() >= prefix.size() && bytes.compare(0, prefix.size(), prefix) == 0;
}

DetectedEncoding wide(const char* name, std::size_t skip) {
  return {name, false, skip, -1};
}

struct Closer {
  void operator()(UConverter* converter) const { ucnv_close(converter); }
};
using Converter = std::unique_ptr<UConverter, Closer>;

// Reads every sequence the converter finds not valid, or not mapped, as
// U+FFFD and counts it.
void substituteAndCount(const void* context, UConverterToUnicodeArgs* args, const char*, int32_t,
                        UConverterCallbackReason reason, UErrorCode* error) {
  // ICU also calls this when a converter is reset or closed. Those calls must not touch the
  // counter: `source` is closed after `replaced` has gone out of scope.
  if (reason != UCNV_UNASSIGNED && reason != UCNV_ILLEGAL && reason != UCNV_IRREGULAR) return;
  ++*static_cast<std::size_t*>(const_cast<void*>(context));
  static const UChar kReplacement = 0xFFFD;
  *error = U_ZERO_ERROR;
  // ICU comes in with the failure set in `error`; had it not been cleared above, the conversion
  // would stop here instead of going on after the sequence.
  ucnv_cbToUWriteUChars(args, &kReplacement, 1, 0, error);
}

void throwIfOutOfMemory(UErrorCode error) {
  if (error == U_MEMORY_ALLOCATION_ERROR) throw std::bad_alloc();
}

}  // namespace

DetectedEncoding detectEncoding(std::string_view bytes) {
  using namespace std::string_view_literals;
  // `skip` stays 0 although there is a mark: File::parse drops bytes only from a text it decodes.
  if (startsWith(bytes, "\xEF\xBB\xBF"sv)) return {"UTF-8", true, 0, -1};
  if (startsWith(bytes, "\0\0\xFE\xFF"sv)) return wide("UTF-32BE", 4);
  // Must be tested before UTF-16LE, whose mark FF FE is the start of this one. The same holds for
  // "<\0\0\0" and "<\0" below. The sv literals keep the NUL bytes in the length.
  if (startsWith(bytes, "\xFF\xFE\0\0"sv)) return wide("UTF-32LE", 4);
  if (startsWith(bytes, "\xFE\xFF"sv)) return wide("UTF-16BE", 2);
  if (startsWith(bytes, "\xFF\xFE"sv)) return wide("UTF-16LE", 2);
  if (startsWith(bytes, "\0\0\0<"sv)) return wide("UTF-32BE", 0);
  if (startsWith(bytes, "<\0\0\0"sv)) return wide("UTF-32LE", 0);
  if (startsWith(bytes, "\0<"sv)) return wide("UTF-16BE", 0);
  if (startsWith(bytes, "<\0"sv)) return wide("UTF-16LE", 0);
  const auto declared = declaredEncoding(bytes);
  if (!declared) return {"UTF-8", true, 0, -1};
  const std::string_view name = declared->first;
  const auto offset = static_cast<std::ptrdiff_t>(declared->second);
  // Such a name, an empty one included, is still returned: decodeToUtf8 refuses it by the same
  // test, and the caller can then report the name and its place.
  if (!isEncodingName(name)) return {std::string(name), false, 0, offset};
  const std::string key = folded(name);
  // rfind from position 0 is a prefix test, so "UTF-16LE", folded to "utf16le", matches as well.
  if (key == "utf8" || key.rfind("utf16", 0) == 0 || key.rfind("utf32", 0) == 0 || key == "ucs2" ||
      key == "ucs4") {
    return {"UTF-8", true, 0, offset};
  }
  return {std::string(name), false, 0, offset};
}

std::optional<std::size_t> decodeToUtf8(const std::string& encoding, std::string_view bytes,
                                        std::string& out) {
  out.clear();
  // Also keeps out a comma, after which ICU would read converter options from the name.
  if (!isEncodingName(encoding)) return std::nullopt;
  UErrorCode error = U_ZERO_ERROR;
  const Converter source(ucnv_open(encoding.c_str(), &error));
  // Checked before the general failure test, which would otherwise report a lack of memory as an
  // unknown encoding.
  throwIfOutOfMemory(error);
  if (U_FAILURE(error) || !source) return std::nullopt;
  const Converter target(ucnv_open("UTF-8", &error));
  throwIfOutOfMemory(error);
  if (U_FAILURE(error) || !target) return std::nullopt;

  std::size_t replaced = 0;
  ucnv_setToUCallBack(source.get(), substituteAndCount, &replaced, nullptr, nullptr, &error);
  if (U_FAILURE(error)) return std::nullopt;

  // Streams through a pivot buffer, growing the output as it fills.
  UChar pivot[1024];
  UChar* pivotSource = pivot;
  UChar* pivotTarget = pivot;
  const char* in = bytes.data();
  const char* const inEnd = bytes.data() + bytes.size();
  // A first guess, never zero, so that doubling it always gains room. 1000 Latin-1 bytes get 1564;
  // if each needs two bytes in UTF-8, the buffer overflows once, grows to 3128 and ends cut to
  // 2000.
  out.resize(bytes.size() + bytes.size() / 2 + 64);
  std::size_t written = 0;
  bool reset = true;
  while (true) {
    // Worked out anew each round, since the resize may have moved the buffer.
    char* to = out.data() + written;
    // ICU functions return at once when handed a failure, so the overflow of the last round has to
    // be cleared.
    error = U_ZERO_ERROR;
    // `in` and the two pivot pointers carry the position from round to round, so only the first
    // call may reset. Flushing is on throughout because the whole input is present; a sequence cut
    // off at the end thus reaches the callback.
    ucnv_convertEx(target.get(), source.get(), &to, out.data() + out.size(), &in, inEnd, pivot,
                   &pivotSource, &pivotTarget, pivot + 1024, static_cast<UBool>(reset), true,
                   &error);
    reset = false;
    written = static_cast<std::size_t>(to - out.data());
    if (error == U_BUFFER_OVERFLOW_ERROR) {
      out.resize(out.size() * 2);
      continue;
    }
    throwIfOutOfMemory(error);
    if (U_FAILURE(error)) return std::nullopt;
    break;
  }
  out.resize(written);
  return replaced;
}

}  // namespace orv::xml::detail
