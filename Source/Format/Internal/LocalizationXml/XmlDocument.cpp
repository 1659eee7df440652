#include "orv/format/localization/XmlDocument.h"

#include "orv/assert/Assert.h"
#include "orv/format/localization/EntryRules.h"
#include "orv/xml/File.h"
#include "orv/xml/Node.h"

#include <new>
#include <utility>

namespace orv::format::localization {
namespace {

// `function`, `file` and `line` name the check itself, as the compiler's
// macros give them at the call.
void reportDuplicate(std::string_view id, std::string_view function,
                     std::string_view file, int line) {
  std::string message;
  message.reserve(id.size() + 36);
  message += "Id \"";
  message += id;
  message += "\" is duplicated in localize file";
  assert::Assert::addAssert(assert::AssertInfo{
      0, message, function, file, static_cast<std::int32_t>(line)});
}

}  // namespace

bool XmlDocument::read(std::istream& stream) {
  xml::File file(nullptr, xml::VerboseLevel{4}, xml::ValidateLevel{1});
  const std::optional<xml::Element> root = file.parse(stream, {}, nullptr);
  if (!root) {
    return false;
  }
  const std::optional<xml::const_Element> entries = findEntries(*root);
  if (!entries) {
    return false;
  }
  visitEntries(*entries, [this](EntryCandidate& entry) {
    if (entry.skip == EntrySkip::None) {
      readEntry(std::move(entry.id), *entry.firstChild);
    }
  });
  return true;
}

void XmlDocument::readEntry(std::string id, const xml::const_Node& firstChild) {
  // One search serves the duplicate test and the insertion.
  const auto position = entries_.lower_bound(id);
  const bool present = position != entries_.end() && position->first == id;
  if (present && assert::Assert::isEnabled()) {
    reportDuplicate(id, __func__, __FILE__, __LINE__);
  }
  std::string text = firstChild.getNodeValue();
  if (!present) {
    entries_.emplace_hint(position, std::move(id), std::move(text));
  }
}

std::optional<std::string> XmlDocument::getString(std::string_view id) const {
  const auto found = entries_.find(id);
  if (found == entries_.end()) {
    return std::nullopt;
  }
  return found->second;
}

xml::File* xmlFileDefaultConstruct(void* storage) {
  return ::new (storage) xml::File();
}

}  // namespace orv::format::localization
