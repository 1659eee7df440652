#include "orv/format/localization/XmlDocument.h"

#include "orv/assert/Assert.h"
#include "orv/format/localization/internal/EntryRules.h"
#include "orv/format/localization/internal/EntryTable.h"
#include "orv/xml/File.h"
#include "orv/xml/Node.h"

#include <memory>
#include <new>
#include <span>
#include <vector>

namespace orv::format::localization {
namespace {

using detail::EntryCandidate;
using detail::EntrySkip;
using detail::EntryTable;
using detail::EntryText;
using detail::findEntries;
using detail::visitEntries;

// The levels the XML layer is called with: verbose level 4 and validate
// level 1. They are part of this document's contract with that layer, which
// alone says what they mean (its stand-in here keeps them and acts on
// neither). What the document relies on from a parse at these levels: no
// entity expanded, nothing outside the stream loaded. Blank text is kept
// only where it is all an element holds: the blanks between entries would
// otherwise be a quarter of the tree. The one other blank text that can be
// an entry's, the blanks before markup that opens an entry, the layer gives
// back from the buffer.
constexpr xml::VerboseLevel kVerboseLevel{4};
constexpr xml::ValidateLevel kValidateLevel{1};

constexpr std::string_view kMessageStart = "Id \"";
constexpr std::string_view kMessageEnd = "\" is duplicated in localize file";

// `function`, `file` and `line` name the check itself, as the compiler's
// macros give them at the call.
void reportDuplicate(std::string_view id, std::string_view function, std::string_view file,
                     int line) {
  std::string message;
  message.reserve(kMessageStart.size() + id.size() + kMessageEnd.size());
  message += kMessageStart;
  message += id;
  message += kMessageEnd;
  assert::Assert::addAssert(
      assert::AssertInfo{0, message, function, file, static_cast<std::int32_t>(line)});
}

// The first occurrence of an Id wins, whether from this read or an earlier
// one. The table finds the later ones, and each is reported here, in
// document order, while reporting is on (asked anew at each); the message
// is built only for a report. A report that throws ends the read where that
// entry stood: the entries before it are added, it and the later ones are
// not, as though the entries were handled one by one.
void addEntries(EntryTable& table, std::span<const EntryText> read) {
  EntryTable::Batch batch = table.prepare(read);
  for (const EntryTable::Slot& repeat : batch.repeats()) {
    if (!assert::Assert::isEnabled()) {
      continue;
    }
    try {
      reportDuplicate(batch.idOf(repeat), __func__, __FILE__, __LINE__);
    } catch (...) {
      batch.keepBefore(repeat);
      table.add(std::move(batch));
      throw;
    }
  }
  table.add(std::move(batch));
}

}  // namespace

bool XmlDocument::read(std::istream& stream) {
  // A first read allocates its table before the parse: allocated after it,
  // the table's header would lie above the tree in the heap and keep the
  // allocator from giving the tree's memory back when the tree goes.
  std::shared_ptr<EntryTable> table = table_ ? table_ : std::make_shared<EntryTable>();
  xml::File file(nullptr, kVerboseLevel, kValidateLevel);
  file.setBlankTextFirstOnly(true);
  const std::optional<xml::Element> root = file.parse(stream, {}, nullptr);
  if (!root) {
    return false;
  }
  const std::optional<xml::const_Element> entries = findEntries(*root);
  if (!entries) {
    return false;
  }
  table_ = std::move(table);
  // The accepted entries, in document order, as views into the tree that
  // `file` owns until `addEntries` has copied them: at the end, or when an
  // exception leaves the walk, so that the entries read before it stay.
  // The list grows as it goes: counting the children first would walk the
  // whole tree once more, which costs more than the growth.
  std::vector<EntryText> accepted;
  try {
    visitEntries(*entries, [&](const EntryCandidate& entry) {
      if (entry.skip == EntrySkip::None) {
        // Blanks before the first child's markup are the entry's text.
        std::string_view text = file.getDroppedBlanksBefore(*entry.firstChild);
        if (text.empty()) text = entry.firstChild->getNodeValueView();
        accepted.push_back(EntryText{entry.id, text});
      }
    });
  } catch (...) {
    file.releaseTree();
    addEntries(*table_, accepted);
    throw;
  }
  // The views lie in the parser's buffer: the tree, several times the size
  // of the file, goes before the table's memory is allocated.
  file.releaseTree();
  addEntries(*table_, accepted);
  return true;
}

std::optional<std::string> XmlDocument::getString(std::string_view id) const {
  if (!table_) {
    return std::nullopt;
  }
  const EntryTable::Slot* slot = table_->find(id);
  if (slot == nullptr) {
    return std::nullopt;
  }
  return std::string(table_->textOf(*slot));
}

std::size_t XmlDocument::size() const noexcept {
  return table_ ? table_->size() : 0;
}

std::vector<std::pair<std::string_view, std::string_view>> XmlDocument::entries() const {
  std::vector<std::pair<std::string_view, std::string_view>> all;
  if (!table_) {
    return all;
  }
  all.reserve(table_->size());
  for (const EntryTable::Slot& slot : table_->sorted()) {
    all.emplace_back(table_->idOf(slot), table_->textOf(slot));
  }
  return all;
}

xml::File* xmlFileDefaultConstruct(void* storage) {
  return ::new (storage) xml::File();
}

}  // namespace orv::format::localization
