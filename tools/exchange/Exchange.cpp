#include "exchange/Exchange.h"

#include "common/LocalizationFiles.h"

namespace orv::tools {

Format::~Format() = default;

ExchangeDocument::ExchangeDocument(std::string name, std::string bytes) : name(std::move(name)) {
  pieces.push_back(std::move(bytes));
}

ExchangeDocument::ExchangeDocument(std::string name, std::vector<std::string> pieces)
    : name(std::move(name)), pieces(std::move(pieces)) {}

std::string ExchangeDocument::bytes() const {
  std::string whole;
  whole.reserve(size());
  for (const std::string& piece : pieces) whole += piece;
  return whole;
}

std::size_t ExchangeDocument::size() const {
  std::size_t total = 0;
  for (const std::string& piece : pieces) total += piece.size();
  return total;
}

std::vector<const Format*> allFormats() {
  return {&xliff12Format(), &xliff20Format(), &poFormat()};
}

const Format* formatNamed(std::string_view name) {
  for (const Format* format : allFormats()) {
    if (format->name() == name) return format;
  }
  return nullptr;
}

const Format* formatOf(std::string_view bytes) {
  for (const Format* format : allFormats()) {
    if (format->recognises(bytes)) return format;
  }
  return nullptr;
}

std::string originalOf(std::string_view file) {
  return std::string(file) + localizationExtension();
}

std::string fileOfOriginal(std::string_view original) {
  const std::string& extension = localizationExtension();
  if (original.size() > extension.size() && original.ends_with(extension)) {
    original.remove_suffix(extension.size());
  }
  return std::string(original);
}

std::string previousSourceNote(std::string_view previousSource) {
  return "The reference text changed; the translation was made from: " +
         std::string(previousSource);
}

}  // namespace orv::tools
