#include "common/FileAnalysis.h"

#include "common/LineIndex.h"

#include "common/LocalizationFiles.h"
#include "common/Parallel.h"
#include "common/WellFormed.h"
#include "common/XmlParseError.h"

#include "orv/format/localization/internal/EntryRules.h"
#include "orv/utilities/internal/RegularFile.h"
#include "orv/utilities/internal/Utf8.h"
#include "orv/xml/File.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <climits>
#include <cstddef>
#include <functional>
#include <future>
#include <istream>
#include <iterator>
#include <map>
#include <mutex>
#include <numeric>
#include <optional>
#include <string_view>
#include <utility>

namespace orv::tools {
namespace {

using format::localization::detail::EntryCandidate;
using format::localization::detail::EntrySkip;
using format::localization::detail::kEntriesTag;

// `text` escaped, its quotes too, cut to about `limit` bytes at a character
// boundary, in double quotes.
std::string shortText(std::string_view text, std::size_t limit = 40) {
  std::size_t cut = text.size();
  if (cut > limit) {
    cut = limit;
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  }
  std::string quoted = "\"";
  for (const char c : escapeField(text.substr(0, cut))) {
    if (c == '"') quoted += '\\';
    quoted += c;
  }
  return quoted + (cut < text.size() ? "...\"" : "\"");
}

// --- Names around a parse error, recovered from the text -----------------

struct OpenTag {
  std::string name;
  std::size_t offset;  // of its '<'
};

bool isNameChar(char c) {
  return c != '>' && c != '/' && c != '=' && c != ' ' && c != '\t' && c != '\r' && c != '\n' &&
         c != '<' && c != '"' && c != '\'';
}

std::string nameAt(std::string_view text, std::size_t at) {
  std::size_t end = at;
  while (end < text.size() && end - at < 200 && isNameChar(text[end])) ++end;
  return std::string(text.substr(at, end - at));
}

// The elements open at `end` of `text`, outermost first, as a simple scan
// of tags sees them (comments, CDATA, processing instructions and the
// document type skipped).
std::vector<OpenTag> openTagsBefore(std::string_view text, std::size_t end) {
  std::vector<OpenTag> open;
  const auto skipPast = [&](std::size_t from, std::string_view what) {
    const std::size_t found = text.find(what, from);
    return found == std::string_view::npos ? text.size() : found + what.size();
  };
  std::size_t at = 0;
  while ((at = text.find('<', at)) != std::string_view::npos && at < end) {
    const std::string_view rest = text.substr(at);
    if (rest.starts_with("<!--")) {
      at = skipPast(at + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      at = skipPast(at + 9, "]]>");
    } else if (rest.starts_with("<?")) {
      at = skipPast(at + 2, "?>");
    } else if (rest.starts_with("<!")) {
      const std::size_t close = text.find('>', at);
      const std::size_t bracket = text.find('[', at);
      at = bracket < close ? skipPast(bracket, "]") : skipPast(at, ">");
    } else if (rest.starts_with("</")) {
      if (!open.empty()) open.pop_back();
      at = skipPast(at, ">");
    } else {
      OpenTag tag{nameAt(text, at + 1), at};
      char quote = 0;
      std::size_t i = at + 1;
      for (; i < text.size(); ++i) {
        if (quote != 0) {
          if (text[i] == quote) quote = 0;
        } else if (text[i] == '"' || text[i] == '\'') {
          quote = text[i];
        } else if (text[i] == '>') {
          break;
        }
      }
      if (i >= text.size() || text[i - 1] != '/') open.push_back(std::move(tag));
      at = i + 1;
    }
  }
  return open;
}

// The parser's description of why the text does not parse, with the names
// of the tags involved where the text tells them.
std::string describeParseError(std::string_view text, const std::string& description,
                               std::ptrdiff_t offset, const LineIndex& lines) {
  if (offset < 0 || static_cast<std::size_t>(offset) > text.size()) return description;
  const auto at = static_cast<std::size_t>(offset);
  const bool atEndTag = at >= 2 && text.substr(at - 2, 2) == "</";
  const std::vector<OpenTag> open = openTagsBefore(text, atEndTag ? at - 2 : at);
  const auto opened = [&](const OpenTag& tag) {
    return "<" + tag.name + "> (line " +
           std::to_string(lines.line(static_cast<std::ptrdiff_t>(tag.offset))) + ")";
  };
  if (description == "Start-end tags mismatch") {
    if (atEndTag) {
      const std::string closing = nameAt(text, at);
      return open.empty() ? description + ": </" + closing + "> closes no open element"
                          : description + ": </" + closing + "> closes " + opened(open.back());
    }
    if (!open.empty()) {
      return description + ": the file ends before " + opened(open.back()) + " is closed";
    }
    return description;
  }
  std::string message = description;
  if (description.starts_with("Unknown encoding")) return message;
  if (!open.empty()) message += " in " + opened(open.back());
  const std::size_t from = at >= 10 ? at - 10 : 0;
  message += ", near " + shortText(text.substr(from, 30), 30);
  return message;
}

// --- What the library does with an entry's text ---------------------------

std::string describeNode(const xml::const_Node& node) {
  switch (node.getNodeType()) {
    case xml::NodeType::Element:
      return "<" + node.getNodeName() + ">";
    case xml::NodeType::Text:
      return "text " + shortText(node.getNodeValueView(), 24);
    case xml::NodeType::CData:
      return "CDATA " + shortText(node.getNodeValueView(), 24);
    case xml::NodeType::Comment:
      return "a comment";
    case xml::NodeType::ProcessingInstruction:
      return "<?" + node.getNodeName() + "?>";
    default:
      return "a node";
  }
}

// The place of a node's markup: an element's '<', a text's first byte.
std::ptrdiff_t markupOffset(const xml::const_Node& node) {
  const std::ptrdiff_t offset = node.getSourceOffset();
  if (offset <= 0) return offset;
  switch (node.getNodeType()) {
    case xml::NodeType::Element:
    case xml::NodeType::ProcessingInstruction:
      return offset - 1;
    case xml::NodeType::Comment:
      return offset >= 4 ? offset - 4 : offset;
    case xml::NodeType::CData:
      return offset >= 9 ? offset - 9 : offset;
    default:
      return offset;
  }
}

// A reference in the source of a text node that the library answers
// otherwise than XML means it.
struct ReferenceFinding {
  ProblemKind kind;  // UnexpandedEntity or NulReference
  std::string reference;
  std::size_t offset;
};

bool isPredefinedEntity(std::string_view name) {
  return name == "lt" || name == "gt" || name == "amp" || name == "apos" || name == "quot";
}

// Scans the source of a text node, from `start` in `text` to the next '<'.
// Every search stays inside the node's own source, so that a file's scans
// together read each byte once, however many entries it has.
std::vector<ReferenceFinding> findReferences(std::string_view text, std::size_t start) {
  std::vector<ReferenceFinding> found;
  const std::size_t end = std::min(text.find('<', start), text.size());
  const std::string_view node = text.substr(start, end - start);
  for (std::size_t at = node.find('&'); at != std::string_view::npos; at = node.find('&', at + 1)) {
    const std::size_t semicolon = node.substr(at, 65).find(';');
    if (semicolon == std::string_view::npos) continue;  // a bare '&': not well-formed
    const std::string_view body = node.substr(at + 1, semicolon - 1);
    const std::string reference(node.substr(at, semicolon + 1));
    if (body.starts_with('#')) {
      const bool hex = body.size() > 1 && body[1] == 'x';
      const std::string_view digits = body.substr(hex ? 2 : 1);
      if (!digits.empty() && digits.find_first_not_of('0') == std::string_view::npos) {
        found.push_back({ProblemKind::NulReference, reference, start + at});
      }
    } else if (!body.empty() && !isPredefinedEntity(body)) {
      found.push_back({ProblemKind::UnexpandedEntity, reference, start + at});
    }
  }
  return found;
}

// Visits the elements of the tree under `root` (itself included) in
// document order, without recursion.
template <typename Visit>
void visitElements(const xml::const_Element& root, Visit&& visit) {
  std::optional<xml::const_Node> current = root;
  while (current) {
    if (const auto element = xml::const_Element::toWrapper(*current)) visit(*element);
    if (auto child = current->FirstChildGet()) {
      current = child;
      continue;
    }
    while (current && !(*current == root) && !current->NextSiblingGet()) {
      current = current->ParentGet();
    }
    if (!current || *current == root) break;
    current = current->NextSiblingGet();
  }
}

// Whether `text` spells the start of an Entries tag exactly once: every
// element is named in the text by its start tag, so the Entries element
// found is then the only one, and the whole tree need not be walked to look
// for another (a comment or a text that spells one only costs that walk).
// A large text is searched on `jobs` threads, a piece each, each piece
// counting the tags that start in it.
bool namesEntriesOnce(std::string_view text, std::size_t jobs) {
  const std::string needle = "<" + std::string(kEntriesTag);
  constexpr std::size_t kPieceBytes = 1 << 20;
  const Ranges pieces(text.size(), kPieceBytes, jobs);
  std::vector<std::size_t> found(pieces.size(), 0);
  forEachIndex(
      pieces.size(),
      [&](std::size_t piece) {
        const auto [begin, end] = pieces[piece];
        const std::string_view part =
            text.substr(begin, std::min(text.size(), end + needle.size() - 1) - begin);
        const std::boyer_moore_horspool_searcher searcher(needle.begin(), needle.end());
        // Two are enough to know.
        for (auto at = part.begin(); found[piece] < 2; ++at) {
          at = std::search(at, part.end(), searcher);
          if (at == part.end()) break;
          ++found[piece];
        }
      },
      jobs);
  return std::accumulate(found.begin(), found.end(), std::size_t{0}) == 1;
}

std::size_t countChildElements(const xml::const_Element& element) {
  std::size_t count = 0;
  for (auto node = element.FirstChildGet(); node; node = node->NextSiblingGet()) {
    count += node->getNodeType() == xml::NodeType::Element;
  }
  return count;
}

// The value of attribute `name` of `element`, or empty.
std::string_view attributeOf(const xml::const_Element& element, std::string_view name) {
  const std::optional<xml::const_Attr> attribute = element.AttributeNodeGet(name);
  return attribute ? attribute->getValueView() : std::string_view();
}

// Whether `text` is wholly an Android resource reference, "@string/name" or
// "@android:string/name": the application shows the resource it names,
// which is translated where it stands, so the reference itself is no text
// for a translator.
bool isResourceReference(std::string_view text) {
  if (!text.starts_with('@')) return false;
  text.remove_prefix(1);
  const auto isNameChar = [](char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_' || c == '.';
  };
  if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
    const std::string_view package = text.substr(0, colon);
    if (package.empty() || !std::all_of(package.begin(), package.end(), isNameChar)) return false;
    text.remove_prefix(colon + 1);
  }
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos || slash == 0 || slash + 1 == text.size()) return false;
  const std::string_view type = text.substr(0, slash);
  const std::string_view name = text.substr(slash + 1);
  return std::all_of(type.begin(), type.end(), [](char c) { return c >= 'a' && c <= 'z'; }) &&
         std::all_of(name.begin(), name.end(), isNameChar);
}

// The per-entry conventions the tool honours and the library ignores.
// Returns whether the element has attributes beside its Id.
bool readConventions(const xml::const_Element& element, AnalysedEntry& entry) {
  // An entry's one attribute is its Id: the defaults hold, and five searches
  // for attributes it does not have are spared.
  if (element.getAttributeCount() <= 1) return false;
  entry.formatted = attributeOf(element, "formatted") != "false";
  // A comment that starts with "{Locked}" locks the whole text, as
  // Windows resource files mark what is not to be translated; one that
  // locks parts ("{Locked=...}") leaves the rest to the translator.
  std::string_view comment = attributeOf(element, "comment");
  comment.remove_prefix(std::min(comment.find_first_not_of(" \t\r\n"), comment.size()));
  entry.translatable = attributeOf(element, "translatable") != "false" &&
                       attributeOf(element, "translate") != "no" &&
                       attributeOf(element, "its:translate") != "no" &&
                       !comment.starts_with("{Locked}");
  std::string_view kinds = attributeOf(element, "suppress");
  while (!kinds.empty()) {
    const std::size_t comma = std::min(kinds.find_first_of(", "), kinds.size());
    if (comma > 0) entry.suppressed.emplace_back(kinds.substr(0, comma));
    kinds.remove_prefix(std::min(comma + 1, kinds.size()));
  }
  return true;
}

void addProblem(std::vector<Problem>& problems, Severity severity, ProblemKind kind, Place place,
                std::string message, std::optional<std::string> id = std::nullopt) {
  Problem added{severity, kind, place.line, std::move(message), std::move(id)};
  added.column = place.column;
  problems.push_back(std::move(added));
}

// Id-less elements are many where a file keeps notes beside its entries:
// one finding per element name, counting them. The checks leave a finding
// for each such element, whose message is the element's name; these are
// then made one, at the place of the first.
void joinMissingIds(std::vector<Problem>& problems) {
  std::map<std::string, std::pair<std::size_t, std::size_t>, std::less<>> first;  // kept at, count
  std::size_t kept = 0;
  for (std::size_t i = 0; i < problems.size(); ++i) {
    Problem& problem = problems[i];
    if (problem.kind == ProblemKind::MissingId) {
      const auto [it, inserted] = first.try_emplace(problem.message, kept, 0);
      if (++it->second.second > 1) continue;
      problem.message = "<" + problem.message + "> has no Id attribute and is skipped";
    }
    if (kept != i) problems[kept] = std::move(problem);
    ++kept;
  }
  problems.resize(kept);
  for (const auto& [tag, where] : first) {
    if (where.second < 2) continue;
    problems[where.first].message = std::to_string(where.second) + " <" + tag +
                                    "> elements without Id are skipped; the first is here";
  }
}

// The line of the first entry of each Id, to find the entries that repeat
// one: an open-addressed table of hashes and positions, probed linearly and
// at most half full. A node-based map allocated a node per Id and chased
// pointers across memory for each. The Ids are views of the parsed text.
class FirstLines {
 public:
  void reserve(std::size_t count) {
    items_.reserve(count);
    if (slots_.size() < 2 * count) rebuild(std::bit_ceil(std::max<std::size_t>(2 * count, 16)));
  }

  static std::size_t hashOf(std::string_view id) { return std::hash<std::string_view>{}(id); }

  /// Asks for the slot where a search for `hash` starts to be brought into
  /// the cache: a block's requests wait for memory together, where each
  /// search alone would wait in turn. Without a prefetch hint, a read of the
  /// slot does the same, less well; its sum only keeps the reads.
  void touch(std::size_t hash) {
    if (slots_.empty()) return;
    const Slot* slot = &slots_[hash & (slots_.size() - 1)];
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(slot);
#else
    touched_ += slot->item;
#endif
  }

  /// The line of the first entry with `id` (whose hash is `hash`), and true
  /// when it is this one (at `line`, now recorded).
  std::pair<long, bool> tryEmplace(std::string_view id, std::size_t hash, long line) {
    if (2 * (items_.size() + 1) > slots_.size())
      rebuild(std::max<std::size_t>(16, 2 * slots_.size()));
    for (std::size_t at = hash & (slots_.size() - 1);; at = (at + 1) & (slots_.size() - 1)) {
      Slot& slot = slots_[at];
      if (slot.item == 0) {
        items_.emplace_back(id, line);
        slot = {hash, items_.size()};
        return {line, true};
      }
      if (slot.hash == hash && items_[slot.item - 1].first == id) {
        return {items_[slot.item - 1].second, false};
      }
    }
  }

 private:
  struct Slot {
    std::size_t hash = 0;
    std::size_t item = 0;  // 1 + the position in items_, 0 for a free slot
  };

  void rebuild(std::size_t size) {
    std::vector<Slot> slots(size);
    for (const Slot& slot : slots_) {
      if (slot.item == 0) continue;
      std::size_t at = slot.hash & (size - 1);
      while (slots[at].item != 0) at = (at + 1) & (size - 1);
      slots[at] = slot;
    }
    slots_ = std::move(slots);
  }

  std::vector<Slot> slots_;
  std::vector<std::pair<std::string_view, long>> items_;
#if !defined(__GNUC__) && !defined(__clang__)
  std::size_t touched_ = 0;
#endif
};

}  // namespace

bool isTranslatable(const AnalysedEntry& entry) noexcept {
  return entry.translatable;
}

std::vector<AnalysedEntry> translatableEntries(const std::vector<AnalysedEntry>& entries) {
  std::vector<AnalysedEntry> kept;
  kept.reserve(entries.size());
  std::copy_if(entries.begin(), entries.end(), std::back_inserter(kept), isTranslatable);
  return kept;
}

bool isSuppressed(const AnalysedEntry& entry, std::string_view kind) noexcept {
  return std::find(entry.suppressed.begin(), entry.suppressed.end(), kind) !=
         entry.suppressed.end();
}

bool isSuppressed(const AnalysedEntry& entry, ProblemKind kind) noexcept {
  return !entry.suppressed.empty() && isSuppressed(entry, kindName(kind));
}

namespace {

// What analyseFile finds in one parsed file, step by step: each step adds
// its problems to the report.
class Analyser {
 public:
  // Checks entries on `jobs` threads (see threadCount) where a file has
  // enough of them.
  Analyser(AnalysedFile& result, std::string_view text, std::size_t jobs)
      : result_(result), report_(result.report), text_(text), lines_(text), jobs_(jobs) {}

  // Room for `count` entries at once, the most the Entries element can hold:
  // growing a table of a million Ids step by step moves each of them about
  // twenty times, all over memory, and so does a growing vector.
  void expect(std::size_t count) {
    pending_.reserve(std::min(count, kBatch));
    firstLines_.reserve(count);
    result_.entries.reserve(count);
  }

  const LineIndex& lines() const { return lines_; }

  // Keeps each accepted entry's context too (Analysis::Contexts); the
  // entries are those of `entries`.
  void keepContexts(const xml::const_Element& entries) { contextsOf_ = entries; }

  // Keeps the accepted entries' Ids, texts and lines alone, and says
  // nothing of them (Analysis::Texts).
  void keepTextsOnly() { textsOnly_ = true; }

  // Said once all entries are seen: entries without an Id, together.
  void finish() { joinMissingIds(report_.problems); }

  void problem(Severity severity, ProblemKind kind, Place place, std::string message,
               std::optional<std::string> id = std::nullopt) {
    addProblem(report_.problems, severity, kind, place, std::move(message), std::move(id));
  }

  // Bytes the decoder replaced, and, for a full analysis, what a strict XML
  // parser refuses.
  void checkDocument(const xml::File& file, Analysis analysis) {
    if (file.getReplacedSequences() > 0) {
      const std::size_t first = text_.find("\xEF\xBF\xBD");
      problem(
          Severity::Warning, ProblemKind::ReplacedBytes,
          lines_.place(first == std::string_view::npos ? -1 : static_cast<std::ptrdiff_t>(first)),
          std::to_string(file.getReplacedSequences()) +
              (file.getReplacedSequences() == 1 ? " byte sequence is" : " byte sequences are") +
              " not valid " + file.getEncoding() + " and read as U+FFFD; the first is here");
    }
    if (analysis != Analysis::Full) return;
    if (const XmlError error = firstWellFormednessError(text_); error.found) {
      problem(Severity::Warning, ProblemKind::NotWellFormed, lines_.place(error.offset),
              "not well-formed XML: " + error.message +
                  "; the library reads it, but translation tools and other XML parsers refuse it");
    }
  }

  // Every Entries element but the one the library reads.
  void checkSecondEntries(const xml::const_Element& root, const xml::const_Element& entries) {
    if (namesEntriesOnce(text_, jobs_)) return;
    const long entriesLine = lines_.line(entries.getSourceOffset());
    visitElements(root, [&](const xml::const_Element& element) {
      if (element == entries || element == root || element.getTagName() != kEntriesTag) return;
      const std::size_t count = countChildElements(element);
      problem(Severity::Warning, ProblemKind::SecondEntries, lines_.place(markupOffset(element)),
              "another Entries element; the library reads only the one at line " +
                  std::to_string(entriesLine) + ", so its " + std::to_string(count) +
                  (count == 1 ? " entry is" : " entries are") + " never read");
    });
  }

  // One child element of the Entries element, in document order: an entry
  // candidate, checked with the others of its batch (below).
  void add(const xml::const_Element& element) {
    pending_.push_back({element});
    if (pending_.size() == kBatch) flush();
  }

  // Checks the candidates added since the last flush, as if one by one in
  // their order. What one candidate's check depends on of those before it
  // is the first line of each Id; that is found first, in order, and the
  // rest of the checks run on several threads, a piece of the batch each,
  // the pieces' findings and entries joined in order. The walk that gave
  // the elements only follows the links between nodes: what the rules make
  // of each element is found on the threads too.
  void flush() {
    const std::size_t count = pending_.size();
    if (count == 0) return;
    found_.assign(count, Found{});
    const Ranges range(count, kPiece, jobs_);
    const std::size_t pieces = range.size();
    // Room for an entry per candidate is made beside the passes before the
    // checks: its pages are new memory, and the waits for them would
    // otherwise come on top. What is not needed goes again below.
    const std::size_t kept = result_.entries.size();
    std::future<void> grown =
        std::async(pieces > 1 ? std::launch::async : std::launch::deferred,
                   [this, room = kept + count] { result_.entries.resize(room); });
    forEachIndex(
        pieces, [&](std::size_t piece) { findParts(range[piece]); }, jobs_);
    lastLine_ = found_[count - 1].place.line;
    findFirstLines();
    // Each accepted candidate's entry has its place, piece by piece.
    std::vector<std::size_t> slots(pieces + 1, kept);
    for (std::size_t piece = 0; piece < pieces; ++piece) {
      const auto [begin, end] = range[piece];
      slots[piece + 1] = slots[piece];
      for (std::size_t i = begin; i < end; ++i) slots[piece + 1] += accepted(i);
    }
    grown.get();
    std::vector<Piece> out(pieces);
    forEachIndex(
        pieces,
        [&](std::size_t piece) {
          checkPiece(range[piece], result_.entries.data() + slots[piece], out[piece]);
        },
        jobs_);
    result_.entries.resize(slots[pieces]);
    previous_ = pending_[count - 1].element;
    for (Piece& piece : out) {
      report_.problems.insert(report_.problems.end(),
                              std::make_move_iterator(piece.problems.begin()),
                              std::make_move_iterator(piece.problems.end()));
      for (auto& [id, context] : piece.contexts) result_.contexts.emplace(id, std::move(context));
    }
    pending_.clear();
  }

 private:
  // A candidate, kept until its batch is checked; what the rules make of
  // it is found then.
  struct Pending {
    xml::const_Element element;
    EntrySkip skip = EntrySkip::None;
    std::string_view id{};
    std::optional<xml::const_Node> firstChild{};
  };
  // What the batch's first passes found for a candidate.
  struct Found {
    Place place;
    std::ptrdiff_t markup = -1;  // the offset of the element's '<'
    std::size_t hash = 0;
    std::pair<long, bool> first{};  // the line of its Id's first entry; whether it is that
  };
  // What the checks of one piece of a batch found, in order.
  struct Piece {
    std::vector<Problem> problems;
    std::vector<std::pair<std::string_view, EntryContext>> contexts;

    void problem(Severity severity, ProblemKind kind, Place place, std::string message,
                 std::optional<std::string> id = std::nullopt) {
      addProblem(problems, severity, kind, place, std::move(message), std::move(id));
    }
  };
  // Candidates kept at once: their checks run on several threads, and a
  // piece of kPiece is worth a thread; the first lines are searched for
  // kBlock at a time.
  static constexpr std::size_t kBatch = 1 << 16;
  static constexpr std::size_t kPiece = 1 << 12;
  static constexpr std::size_t kBlock = 256;

  // Whether candidate `i` of the batch is not skipped, and then whether it
  // is an entry the library keeps: the first with its Id.
  bool isCandidate(std::size_t i) const { return pending_[i].skip == EntrySkip::None; }
  bool accepted(std::size_t i) const { return isCandidate(i) && found_[i].first.second; }

  // What the rules make of the candidates in `range` of the batch, and
  // their places and hashes.
  void findParts(std::pair<std::size_t, std::size_t> range) {
    const auto [begin, end] = range;
    // Entries come in the order of the text: each line is found from the last.
    long last = begin == 0 ? lastLine_ : 0;
    for (std::size_t i = begin; i < end; ++i) {
      Found& found = found_[i];
      Pending& entry = pending_[i];
      const format::localization::detail::EntryParts parts =
          format::localization::detail::entryPartsOf(entry.element);
      entry.skip = parts.skip;
      entry.id = parts.id;
      entry.firstChild = parts.firstChild;
      found.place.line = last = lines_.line(entry.element.getSourceOffset(), last);
      found.markup = markupOffset(entry.element);
      // A column is only ever said in a problem.
      if (!textsOnly_) found.place.column = lines_.place(found.markup, last).column;
      if (entry.skip == EntrySkip::None) found.hash = FirstLines::hashOf(entry.id);
    }
  }

  // The first line of each candidate's Id, in the batch's order. The
  // search for each is a read at random in a table of every Id, a wait for
  // memory per entry in a large file: a block's reads are started together
  // first.
  void findFirstLines() {
    const std::size_t count = pending_.size();
    for (std::size_t block = 0; block < count; block += kBlock) {
      const std::size_t end = std::min(count, block + kBlock);
      for (std::size_t i = block; i < end; ++i) {
        if (isCandidate(i)) firstLines_.touch(found_[i].hash);
      }
      for (std::size_t i = block; i < end; ++i) {
        if (isCandidate(i))
          found_[i].first =
              firstLines_.tryEmplace(pending_[i].id, found_[i].hash, found_[i].place.line);
      }
    }
  }

  // Checks the candidates in `range` of the batch into `out`, their
  // entries into the places from `slot` on.
  void checkPiece(std::pair<std::size_t, std::size_t> range, AnalysedEntry* slot,
                  Piece& out) const {
    for (auto [i, end] = range; i < end; ++i) {
      const Pending& entry = pending_[i];
      const std::optional<xml::const_Element> previous =
          i > 0 ? std::optional(pending_[i - 1].element) : previous_;
      if (checkEntry({entry.element, entry.skip, entry.id, entry.firstChild, std::nullopt},
                     found_[i], previous, out, slot)) {
        ++slot;
      }
    }
  }

  // One entry candidate at `found.place`: skipped, a repeated Id (its first
  // entry at found.first.first), or an entry whose text is checked and kept
  // in `slot`. `previous` is the candidate before it. Returns whether the
  // entry is kept.
  bool checkEntry(const EntryCandidate& entry, const Found& found,
                  const std::optional<xml::const_Element>& previous, Piece& out,
                  AnalysedEntry* slot) const {
    const Place place = found.place;
    const long line = place.line;
    if (textsOnly_) {
      if (entry.skip != EntrySkip::None || !found.first.second) return false;
      *slot = {std::string(entry.id), entry.firstChild->getNodeValue(), line};
      return true;
    }
    if (skipped(entry, place, out)) return false;
    const std::string id(entry.id);
    const auto [firstLine, inserted] = found.first;
    if (!inserted) {
      Problem repeated{Severity::Error,
                       ProblemKind::DuplicateId,
                       line,
                       "Id " + quotedId(entry.id) + " repeats the entry at line " +
                           std::to_string(firstLine) + ", which wins",
                       id,
                       firstLine};
      repeated.column = place.column;
      out.problems.push_back(std::move(repeated));
      return false;
    }
    const std::size_t own = out.problems.size();  // the findings of this entry start here
    std::string textValue = entry.firstChild->getNodeValue();  // moved into the entry below
    checkFirstChild(entry, id, textValue, place, out);
    checkReferences(entry, id, textValue, out);
    checkUtf8(entry, id, textValue, place, out);
    AnalysedEntry analysed{id, std::move(textValue), line};
    const bool besideId = readConventions(entry.element, analysed);
    if (isResourceReference(analysed.text)) analysed.translatable = false;
    const xml::NodeType kind = entry.firstChild->getNodeType();
    analysed.cut = (kind != xml::NodeType::Text && kind != xml::NodeType::CData) ||
                   entry.firstChild->NextSiblingGet().has_value();
    if (contextsOf_) keepContext(entry, previous, analysed, besideId, found.markup, out);
    if (!analysed.suppressed.empty()) {
      const auto mine = out.problems.begin() + static_cast<std::ptrdiff_t>(own);
      out.problems.erase(
          std::remove_if(mine, out.problems.end(),
                         [&](const Problem& found) { return isSuppressed(analysed, found.kind); }),
          out.problems.end());
    }
    *slot = std::move(analysed);
    return true;
  }

  // The context of the accepted `entry`, read as `analysed`, when it has
  // something to tell; `previous` is the candidate before it, `markup` the
  // offset of its '<'. Most entries have nothing, and what is known of them
  // already says so: a whole text that is not empty, no attribute beside
  // the Id, and no comment that can end right before the element. Only the
  // others are looked at.
  void keepContext(const EntryCandidate& entry, const std::optional<xml::const_Element>& previous,
                   const AnalysedEntry& analysed, bool besideId, std::ptrdiff_t markup,
                   Piece& out) const {
    if (!analysed.cut && !analysed.text.empty() && !besideId && !mayFollowComment(markup)) return;
    const std::optional<xml::const_Node> since =
        previous ? previous->NextSiblingGet() : contextsOf_->FirstChildGet();
    EntryContext context = entryContext(entry.element, *entry.firstChild, analysed.text, since);
    // An entry with nothing to say is left out: its absence says the same.
    if (!context.empty()) out.contexts.emplace_back(entry.id, std::move(context));
  }

  // Whether a comment may be the node right before the markup at `at`, but
  // for blank text: the text before it, blanks skipped, ends as a comment
  // does ("-->") or as a character reference does (";", which may spell a
  // blank). False only where no comment can be; an unknown place may be.
  bool mayFollowComment(std::ptrdiff_t at) const {
    if (at < 0 || static_cast<std::size_t>(at) > text_.size()) return true;
    if (at == 0) return false;
    const std::size_t last = text_.find_last_not_of(" \t\r\n", static_cast<std::size_t>(at) - 1);
    if (last == std::string_view::npos) return false;
    return text_[last] == ';' || (last >= 2 && text_.substr(last - 2, 3) == "-->");
  }

  // Says why the library skips `entry`; false when it does not.
  bool skipped(const EntryCandidate& entry, Place place, Piece& out) const {
    switch (entry.skip) {
      case EntrySkip::MissingId:
        // Said once per element name when all are seen (MissingIds).
        out.problem(Severity::Warning, ProblemKind::MissingId, place, entry.element.getTagName());
        return true;
      case EntrySkip::EmptyId:
        out.problem(Severity::Warning, ProblemKind::EmptyId, place,
                    "<" + entry.element.getTagName() + "> has an empty Id and is skipped",
                    std::string(entry.id));
        return true;
      case EntrySkip::NoChild:
        out.problem(Severity::Warning, ProblemKind::NoChild, place,
                    "Id " + quotedId(entry.id) + " has no content and is skipped",
                    std::string(entry.id));
        return true;
      case EntrySkip::None:
        break;
    }
    return false;
  }

  // A first child that is not text, and nodes after it that are never read.
  void checkFirstChild(const EntryCandidate& entry, const std::string& id,
                       const std::string& textValue, Place place, Piece& out) const {
    const xml::const_Node& firstChild = *entry.firstChild;
    const xml::NodeType kind = firstChild.getNodeType();
    if (kind != xml::NodeType::Text && kind != xml::NodeType::CData) {
      const char* what = kind == xml::NodeType::Element   ? "an element"
                         : kind == xml::NodeType::Comment ? "a comment"
                                                          : "not text";
      // One finding for one cause: what else the entry holds is said here.
      const std::optional<xml::const_Node> next = firstChild.NextSiblingGet();
      out.problem(
          Severity::Warning, ProblemKind::NotText, place,
          "Id " + quotedId(entry.id) + " starts with " + what + "; its text is \"" +
              escapeField(textValue) + "\"" +
              (next ? "; left out: " + describeNode(*next) + (next->NextSiblingGet() ? ", ..." : "")
                    : std::string()),
          id);
    } else if (const std::optional<xml::const_Node> next = firstChild.NextSiblingGet()) {
      std::string leftOut;
      std::size_t count = 0;
      for (auto node = next; node; node = node->NextSiblingGet(), ++count) {
        if (count < 3) leftOut += (count > 0 ? ", " : "") + describeNode(*node);
      }
      if (count > 3) leftOut += " and " + std::to_string(count - 3) + " more";
      out.problem(Severity::Warning, ProblemKind::MixedContent, lines_.place(markupOffset(*next)),
                  "Id " + quotedId(entry.id) + " answers only its first node, " +
                      (kind == xml::NodeType::Text || kind == xml::NodeType::CData
                           ? shortText(textValue)
                           : describeNode(firstChild) + " as " + shortText(textValue)) +
                      "; left out: " + leftOut,
                  id);
    }
  }

  // Entity references the library leaves as they are, and &#0;.
  void checkReferences(const EntryCandidate& entry, const std::string& id,
                       const std::string& textValue, Piece& out) const {
    const xml::const_Node& firstChild = *entry.firstChild;
    if (firstChild.getNodeType() != xml::NodeType::Text || firstChild.getSourceOffset() < 0) return;
    for (const ReferenceFinding& found :
         findReferences(text_, static_cast<std::size_t>(firstChild.getSourceOffset()))) {
      const Place at = lines_.place(static_cast<std::ptrdiff_t>(found.offset));
      if (found.kind == ProblemKind::NulReference) {
        out.problem(Severity::Warning, found.kind, at,
                    "Id " + quotedId(entry.id) + ": " + found.reference +
                        " ends the text early; the library answers " + shortText(textValue),
                    id);
        break;  // nothing after it is read
      }
      out.problem(Severity::Warning, found.kind, at,
                  "Id " + quotedId(entry.id) + ": the entity reference " + found.reference +
                      " is left as it is; the library expands no entity",
                  id);
    }
  }

  void checkUtf8(const EntryCandidate& entry, const std::string& id, const std::string& textValue,
                 Place place, Piece& out) const {
    const bool idValid = utilities::detail::isValidUtf8(entry.id);
    const bool textValid = utilities::detail::isValidUtf8(textValue);
    if (idValid && textValid) return;
    out.problem(Severity::Warning, ProblemKind::InvalidUtf8, place,
                std::string(!idValid && !textValid ? "the Id and text"
                            : !idValid             ? "the Id"
                                                   : "the text") +
                    " of Id " + quotedId(entry.id) + (!idValid && !textValid ? " are" : " is") +
                    " not valid UTF-8; the library hands the bytes on as they are",
                id);
  }

  AnalysedFile& result_;
  FileReport& report_;
  std::string_view text_;
  LineIndex lines_;
  long lastLine_ = 0;  // the line of the entry checked last
  FirstLines firstLines_;
  std::vector<Pending> pending_;  // candidates not yet checked, at most kBatch
  std::vector<Found> found_;
  std::optional<xml::const_Element> contextsOf_;  // the Entries element, when contexts are kept
  std::optional<xml::const_Element> previous_;    // the candidate checked last
  bool textsOnly_ = false;
  std::size_t jobs_;
};

}  // namespace

AnalysedFile analyseFile(std::string name, std::filesystem::path path, Analysis analysis,
                         std::size_t jobs) {
  AnalysedFile result;
  FileReport& report = result.report;
  report.name = std::move(name);
  report.path = std::move(path);
  const auto unreadable = [&report] {
    report.problems.push_back({Severity::Error, ProblemKind::Unreadable, 0,
                               "no regular file can be read here (" + whyNotRead(report.path) +
                                   "); the library answers as for an empty file",
                               std::nullopt});
  };
  // The parse reads the file straight into its own buffer: a large file's
  // bytes are copied once, not first into a string of their own.
  utilities::detail::RegularFileBuffer source(report.path);
  if (!source.isOpen()) {
    unreadable();
    return result;
  }
  XmlParseError parseError;
  xml::File file(&parseError);
  file.setKeepParsedText(true);
  std::istream stream(&source);
  const std::optional<xml::Element> root = file.parse(stream, report.path.string(), nullptr);
  if (stream.bad()) {
    // A read that failed part way (EIO and the like) is no file to read;
    // a shortage of memory or handles is the run's own error.
    source.throwIfShortage();
    unreadable();
    return result;
  }
  result.readable = true;
  const std::string_view text = file.getParsedText();
  Analyser analyser(result, text, jobs);
  const LineIndex& lines = analyser.lines();
  if (!root) {
    const std::string description =
        parseError.description.empty() ? std::string("no element") : parseError.description;
    analyser.problem(
        Severity::Error, ProblemKind::Parse, lines.place(parseError.offset),
        "does not parse: " + describeParseError(text, description, parseError.offset, lines) +
            "; the library answers as for an empty file");
    return result;
  }
  analyser.checkDocument(file, analysis);
  const std::optional<xml::const_Element> entries =
      format::localization::detail::findEntries(*root);
  if (!entries) {
    const bool rootIsEntries = root->getTagName() == kEntriesTag;
    analyser.problem(Severity::Error, ProblemKind::NoEntries, lines.place(markupOffset(*root)),
                     rootIsEntries
                         ? "the root element is Entries, but the library looks for an Entries "
                           "element below the root; it finds no entries in this file"
                         : "has no Entries element; the library finds no entries in it");
    return result;
  }
  // A second Entries element is no error: a reading of texts alone does
  // not look for one.
  if (analysis != Analysis::Texts) analyser.checkSecondEntries(*root, *entries);
  if (analysis == Analysis::Contexts) analyser.keepContexts(*entries);
  if (analysis == Analysis::Texts) analyser.keepTextsOnly();
  // The entries are the child elements of Entries, as the library's
  // visitEntries finds them; one walk finds them all, and so how many
  // there is room to make for.
  std::vector<xml::const_Element> elements;
  for (auto node = entries->FirstChildGet(); node; node = node->NextSiblingGet()) {
    if (const auto element = xml::const_Element::toWrapper(*node)) elements.push_back(*element);
  }
  analyser.expect(elements.size());
  for (const xml::const_Element& element : elements) analyser.add(element);
  analyser.flush();
  analyser.finish();
  std::stable_sort(report.problems.begin(), report.problems.end(),
                   [](const Problem& a, const Problem& b) {
                     return a.line != b.line ? a.line < b.line : a.column < b.column;
                   });
  report.entries = result.entries.size();
  return result;
}

}  // namespace orv::tools
