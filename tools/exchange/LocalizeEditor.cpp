/*
 * Edits an XML localization file by splicing its bytes, so that what is not edited stays byte for
 * byte. The constructor parses the file once and records each taken entry's text and offset; set
 * and setLike only note changes and additions. result turns those notes into splices on the
 * unchanged bytes_, joins everything in one pass, and parses the output again to compare it with
 * the expected table. The parser supplies where elements start, and the raw scanners find where
 * tags and elements end, relying on the file having parsed. Both need UTF-8 offsets, so edits of a
 * file in another encoding are refused.
 */
#include "exchange/LocalizeEditor.h"

#include "common/LineIndex.h"
#include "common/XmlText.h"

#include "common/Escaping.h"
#include "common/PluralForms.h"
#include "common/Report.h"
#include "common/XmlParseError.h"
#include "exchange/Exchange.h"
#include "exchange/TextBytes.h"

#include "orv/format/localization/internal/EntryRules.h"
#include "orv/utilities/internal/Utf8.h"
#include "orv/xml/File.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace orv::tools {
namespace {

using format::localization::detail::EntryCandidate;
using format::localization::detail::EntrySkip;

// The table the library holds for `bytes`, in document order, with where
// each entry's element starts; calls `visit` for each taken entry.
template <typename Visit>
bool readEntries(const std::string& name, const std::string& bytes, Visit&& visit,
                 std::size_t* entriesStart = nullptr,
                 std::optional<std::size_t>* lastElement = nullptr) {
  XmlParseError error;
  xml::File file(&error);
  std::istringstream stream(bytes);
  const std::optional<xml::Element> root = file.parse(stream, name, nullptr);
  if (!root) {
    const LineIndex lines(bytes);
    throw EditError(name + ":" + std::to_string(lines.line(error.offset)) +
                    ": does not parse: " + error.description);
  }
  const std::optional<xml::const_Element> entries =
      format::localization::detail::findEntries(*root);
  // A missing Entries element is reported, not thrown: the constructor makes it an error of its
  // own, while requireReadsBack counts it as a failed check.
  if (!entries) return false;
  if (entriesStart != nullptr) *entriesStart = static_cast<std::size_t>(entries->getSourceOffset());
  std::map<std::string, bool, std::less<>> seen;
  format::localization::detail::visitEntries(*entries, [&](const EntryCandidate& entry) {
    // Recorded before the tests below, so a skipped or repeated entry can still be the last
    // element, and additions go after it, not before it.
    if (lastElement != nullptr)
      *lastElement = static_cast<std::size_t>(entry.element.getSourceOffset());
    if (entry.skip != EntrySkip::None) return;
    // The first of several entries with the same Id counts; later ones never reach visit, so they
    // are neither listed nor edited.
    if (!seen.try_emplace(std::string(entry.id), true).second) return;
    visit(entry);
  });
  return true;
}

// Raw scanning of the file's bytes, from a '<' on. The file parsed, so the
// constructs are well-formed.
std::size_t endOf(const std::string& bytes, std::size_t at, std::string_view terminator) {
  const std::size_t end = bytes.find(terminator, at);
  if (end == std::string::npos) throw EditError("unterminated markup");
  return end + terminator.size();
}

// The end of the start or end tag at `at`; `selfClosing` tells "/>".
std::size_t tagEnd(const std::string& bytes, std::size_t at, bool* selfClosing = nullptr) {
  // A ">" inside a quoted attribute value does not end the tag: in <a b="x>y"> the scan goes on to
  // the second one.
  char quote = 0;
  for (std::size_t i = at + 1; i < bytes.size(); ++i) {
    const char c = bytes[i];
    if (quote != 0) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      if (selfClosing != nullptr) *selfClosing = bytes[i - 1] == '/';
      return i + 1;
    }
  }
  throw EditError("unterminated tag");
}

// The end of the construct (comment, CDATA, PI, tag) at `at`.
std::size_t constructEnd(const std::string& bytes, std::size_t at) {
  // The search starts behind the opener, so that the opener's own dashes cannot be taken for part
  // of the "-->".
  if (bytes.compare(at, 4, "<!--") == 0) return endOf(bytes, at + 4, "-->");
  if (bytes.compare(at, 9, "<![CDATA[") == 0) return endOf(bytes, at + 9, "]]>");
  if (bytes.compare(at, 2, "<?") == 0) return endOf(bytes, at + 2, "?>");
  return tagEnd(bytes, at);
}

// The end of the element whose start tag is at `at`; `endTag` is set to
// the start of its end tag (or of "/>").
std::size_t elementEnd(const std::string& bytes, std::size_t at, std::size_t* endTag = nullptr) {
  bool selfClosing = false;
  std::size_t position = tagEnd(bytes, at, &selfClosing);
  if (selfClosing) {
    // position is just past "/>", so two back is the slash. In this case the reported end tag lies
    // before the end of the start tag, which replacement uses to recognize an empty element.
    if (endTag != nullptr) *endTag = position - 2;
    return position;
  }
  // Counts open elements without comparing names, as tags in a parsed file are balanced. Comments,
  // CDATA sections and processing instructions are stepped over whole, because a "<" inside them
  // would upset the count.
  int depth = 1;
  while (true) {
    const std::size_t next = bytes.find('<', position);
    if (next == std::string::npos) throw EditError("unterminated element");
    if (bytes.compare(next, 2, "</") == 0) {
      position = tagEnd(bytes, next);
      if (--depth == 0) {
        if (endTag != nullptr) *endTag = next;
        return position;
      }
    } else if (bytes.compare(next, 2, "<!") == 0 || bytes.compare(next, 2, "<?") == 0) {
      position = constructEnd(bytes, next);
    } else {
      bool closes = false;
      position = tagEnd(bytes, next, &closes);
      if (!closes) ++depth;
    }
  }
}

// The blanks before `at` on its line, when only blanks precede it there.
std::optional<std::string> indentationOf(const std::string& bytes, std::size_t at) {
  std::size_t start = at;
  while (start > 0 && (bytes[start - 1] == ' ' || bytes[start - 1] == '\t')) --start;
  // No value means that other markup shares the line, which differs from an empty string: the
  // element then stands at the very start of its line. The start of the file counts as a line
  // start.
  if (start > 0 && bytes[start - 1] != '\n' && bytes[start - 1] != '\r') return std::nullopt;
  return bytes.substr(start, at - start);
}

std::string lineEndOf(const std::string& bytes) {
  // The first line end decides for the whole file; a file without one gets "\n".
  const std::size_t newline = bytes.find('\n');
  if (newline != std::string::npos && newline > 0 && bytes[newline - 1] == '\r') return "\r\n";
  return "\n";
}

// Why an edit of these bytes would go wrong, or nothing: the offsets the
// parser gives are the file's own only for UTF-8.
std::string encodingProblem(std::string_view bytes) {
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  // A file without a byte order mark shows here too: "<" takes the bytes 3C 00 or 00 3C in UTF-16,
  // so one of the first two is zero.
  if (bytes.size() >= 2 &&
      (bytes[0] == '\0' || bytes[1] == '\0' || (bytes[0] == '\xFF' && bytes[1] == '\xFE') ||
       (bytes[0] == '\xFE' && bytes[1] == '\xFF'))) {
    return "is in UTF-16 or UTF-32";
  }
  // Without a declaration, or with one that names no encoding, XML's default of UTF-8 applies.
  if (!bytes.starts_with("<?xml")) return {};
  const std::string_view declaration = bytes.substr(0, bytes.find("?>"));
  const std::size_t at = declaration.find("encoding");
  if (at == std::string_view::npos) return {};
  const std::size_t open = declaration.find_first_of("\"'", at);
  if (open == std::string_view::npos) return {};
  const std::size_t close = declaration.find(declaration[open], open + 1);
  const std::string_view encoding = declaration.substr(open + 1, close - open - 1);
  if (sameLanguage(encoding, "UTF-8") || sameLanguage(encoding, "UTF8")) return {};
  return "declares the encoding " + std::string(encoding);
}

std::string idAttribute(const std::string& id) {
  char32_t bad = 0;
  const std::optional<std::string> escaped = xmltext::escapeAttribute(id, &bad);
  if (!escaped) {
    throw EditError("the Id " + quotedId(id) + " holds " + xmltext::codePointName(bad) +
                    ", which an XML attribute cannot carry");
  }
  return *escaped;
}

// `bytes` without their comments; a comment alone on its line goes with
// the line.
std::string withoutComments(const std::string& bytes) {
  std::string out;
  std::size_t copied = 0;
  // Goes from construct to construct instead of searching for "<!--", so that one inside a CDATA
  // section is kept as text.
  for (std::size_t at = bytes.find('<'); at != std::string::npos; at = bytes.find('<', at)) {
    const std::size_t end = constructEnd(bytes, at);
    if (bytes.compare(at, 4, "<!--") == 0) {
      std::size_t start = at;
      std::size_t stop = end;
      // The line goes only if blanks alone stand before the comment and nothing but blanks and a
      // line end follow it. Otherwise just the comment's own bytes are cut, and its neighbours on
      // the line stay.
      if (indentationOf(bytes, at)) {
        std::size_t after = end;
        while (after < bytes.size() && (bytes[after] == ' ' || bytes[after] == '\t')) ++after;
        if (after < bytes.size() && bytes[after] == '\r') ++after;
        if (after < bytes.size() && bytes[after] == '\n') {
          start = at - indentationOf(bytes, at)->size();
          stop = after + 1;
        }
      }
      out.append(bytes, copied, start - copied);
      copied = stop;
    }
    at = end;
  }
  out.append(bytes, copied);
  return out;
}

// `startTag` with the attribute values that are exactly `from` as
// `to`; whether one was.
bool replaceValue(std::string& startTag, std::string_view from, std::string_view to) {
  bool replaced = false;
  // Walks the quoted values in pairs, so attribute names and the element name are not touched.
  // Each value equal to `from` is replaced, not just the first.
  for (std::size_t at = startTag.find_first_of("\"'"); at != std::string::npos;) {
    const std::size_t close = startTag.find(startTag[at], at + 1);
    if (close == std::string::npos) break;
    if (std::string_view(startTag).substr(at + 1, close - at - 1) == from) {
      startTag.replace(at + 1, close - at - 1, to);
      replaced = true;
      // The lengths have changed, so the search resumes behind the new value and its closing
      // quote, not at the old `close`.
      at = startTag.find_first_of("\"'", at + 1 + to.size() + 1);
    } else {
      at = startTag.find_first_of("\"'", close + 1);
    }
  }
  return replaced;
}

}  // namespace

std::string entryContent(std::string_view text) {
  if (!utilities::detail::isValidUtf8(text)) throw EditError("the text is not valid UTF-8");
  // An empty CDATA section still gives the element a child node, and an entry's text is read from
  // its first child.
  if (text.empty()) return "<![CDATA[]]>";
  std::string out;
  while (true) {
    std::size_t length = 0;
    // appendEscaped stops at a character it cannot write as it is. That one is added as a
    // hexadecimal reference, U+000B as "&#xB;", and the loop goes on with the text behind it.
    const std::size_t at = xmltext::appendEscaped(out, text, false, &length);
    if (at == std::string_view::npos) return out;
    const char32_t c = xmltext::codePointAt(text, at, length);
    if (c == 0) throw EditError("the text holds U+0000, which no XML file can carry");
    out += "&#x";
    appendHex(out, c, 1, HexCase::Upper);
    out += ';';
    text.remove_prefix(at + length);
  }
}

// An encoding problem is stored, not thrown, so such a file can still be read if it parses; result
// refuses it once there is something to change. notEditable_ is computed from the member bytes_,
// as the parameter has been moved from, so bytes_ must be declared before it.
LocalizeEditor::LocalizeEditor(std::string name, std::string bytes)
    : name_(std::move(name)), bytes_(std::move(bytes)), notEditable_(encodingProblem(bytes_)) {
  std::size_t order = 0;
  const bool hasEntries = readEntries(
      name_, bytes_,
      [&](const EntryCandidate& entry) {
        const xml::NodeType kind = entry.firstChild->getNodeType();
        const std::ptrdiff_t offset = entry.element.getSourceOffset();
        // The parser's offset points at the element's name, and one less is its "<", where the raw
        // scanners must start. replacement and startTagLike check for that "<" before they cut
        // anything.
        entries_.emplace(std::string(entry.id),
                         Entry{order++, entry.firstChild->getNodeValue(),
                               offset > 0 ? static_cast<std::size_t>(offset - 1) : 0,
                               kind == xml::NodeType::Text || kind == xml::NodeType::CData,
                               kind == xml::NodeType::CData, entry.element.getTagName(),
                               !entry.firstChild->NextSiblingGet()});
        // In document order: the last form seen is the message's last.
        if (const auto form = pluralFormOf(entry.id)) {
          lastForms_[std::string(form->message)] = std::string(entry.id);
        }
      },
      &entriesStart_, &lastElementStart_);
  if (!hasEntries) throw EditError(name_ + ": has no Entries element");
  if (entriesStart_ > 0) --entriesStart_;  // the parser points at the name
  if (lastElementStart_ && *lastElementStart_ > 0) --*lastElementStart_;
}

// Builds a file with the reference's head, Entries tag and tail, but with no entries and no
// comments. The result is parsed like any other file by the constructor.
LocalizeEditor LocalizeEditor::emptyLike(std::string name, const std::string& referenceBytes) {
  const LocalizeEditor reference(name, referenceBytes);
  if (!reference.notEditable_.empty()) {
    throw EditError(name + ": cannot be created like its reference, which " +
                    reference.notEditable_);
  }
  const std::string& bytes = reference.bytes_;
  const std::size_t contentStart = tagEnd(bytes, reference.entriesStart_);
  std::string skeleton;
  std::string indent;
  if (reference.lastElementStart_) {
    // The skeleton has no entry left to copy the indentation from, so it is taken here and handed
    // on as indentHint_, which result uses for the first entries added.
    indent = indentationOf(bytes, *reference.lastElementStart_).value_or("");
    // Keep what follows the last entry: the line end and indentation before
    // </Entries>, and the rest of the file.
    skeleton = bytes.substr(0, contentStart) +
               bytes.substr(elementEnd(bytes, *reference.lastElementStart_));
  } else {
    skeleton = bytes;
  }
  LocalizeEditor editor(std::move(name), withoutComments(skeleton));
  editor.indentHint_ = indent;
  return editor;
}

// Copies the start tag of entry `id`, other attributes included, with newId in place of the old
// Id. An empty result means there is no usable model, and elementText then writes a plain tag with
// just an Id.
std::string LocalizeEditor::startTagLike(std::string_view id, const std::string& newId) const {
  const auto found = entries_.find(id);
  if (found == entries_.end() || !notEditable_.empty()) return {};
  const std::size_t start = found->second.elementStart;
  bool selfClosing = false;
  const std::size_t end = tagEnd(bytes_, start, &selfClosing);
  if (bytes_[start] != '<' || selfClosing) return {};
  std::string startTag = bytes_.substr(start, end - start);
  if (id == newId) return startTag;
  if (!replaceValue(startTag, idAttribute(std::string(id)), idAttribute(newId))) return {};
  // The category may also stand in an attribute of its own. Going from "files#one" to "files#few",
  // a value that is exactly "one" becomes "few".
  const auto from = pluralFormOf(id);
  const auto to = pluralFormOf(newId);
  if (from && to) {
    replaceValue(startTag, kPluralCategories[from->category], kPluralCategories[to->category]);
  }
  return startTag;
}

std::optional<std::pair<std::size_t, std::string>> LocalizeEditor::lastFormOf(
    std::string_view id) const {
  const auto form = pluralFormOf(id);
  if (!form) return std::nullopt;
  const auto last = lastForms_.find(form->message);
  if (last == lastForms_.end()) return std::nullopt;
  // The lookup cannot miss: lastForms_ is filled with Ids just offered to entries_, and entries
  // are not removed later.
  return std::pair(entries_.find(last->second)->second.elementStart, last->second);
}

void LocalizeEditor::setLike(const std::string& id, const std::string& text,
                             const LocalizeEditor& reference) {
  // A known Id keeps its element and place, so just the text is passed on and the tag stays empty.
  if (entries_.count(id) > 0 || addedIndex_.count(id) > 0) {
    set(id, text, {});
    return;
  }
  std::string startTag;
  std::string tag = reference.tagOf(id).value_or("");
  std::optional<std::size_t> after;
  // Models are tried from nearest to farthest: the message's last form in this file, the same Id
  // in the reference, then the message's "#other" form there. Only the first case sets `after`,
  // which places the new form behind its siblings; the others go to the end of the entries.
  if (const auto sibling = lastFormOf(id)) {
    startTag = startTagLike(sibling->second, id);
    tag = entries_.find(sibling->second)->second.tag;
    after = sibling->first;
  } else if (reference.entries_.count(id) > 0) {
    startTag = reference.startTagLike(id, id);
  } else if (const auto form = pluralFormOf(id)) {
    const std::string other = std::string(form->message) + "#other";
    startTag = reference.startTagLike(other, id);
    tag = reference.tagOf(other).value_or("");
  }
  if (tag.empty()) throw EditError("no entry to model Id " + quotedId(id) + " on");
  set(id, text, tag);
  // set has just appended this entry, since the Id was in neither entries_ nor addedIndex_; that
  // is why back() is the right one.
  added_.back().startTag = std::move(startTag);
  added_.back().after = after;
}

std::string LocalizeEditor::elementText(const Addition& addition) const {
  const std::string start = addition.startTag.empty()
                                ? "<" + addition.tag + " Id=\"" + idAttribute(addition.id) + "\">"
                                : addition.startTag;
  // A line end in the new text in the file's convention, as in a changed text.
  return start + rewriteText({}, addition.text, lineEndOf(bytes_)) + "</" + addition.tag + ">";
}

// Forms that follow the forms of their message: on a line of their own
// with the indentation of the element they follow, where it has one.
void LocalizeEditor::addAfterForms(std::vector<Splice>& splices) const {
  const std::string lineEnd = lineEndOf(bytes_);
  for (const Addition& addition : added_) {
    if (!addition.after) continue;
    // Two new forms of one message get the same offset here. They keep the order in which they
    // were added, because result sorts the splices stably.
    const std::size_t end = elementEnd(bytes_, *addition.after);
    const std::optional<std::string> indent = indentationOf(bytes_, *addition.after);
    splices.push_back(
        {end, end, (indent ? lineEnd + *indent : std::string()) + elementText(addition)});
  }
}

std::optional<std::string> LocalizeEditor::text(std::string_view id) const {
  const auto found = entries_.find(id);
  if (found == entries_.end()) return std::nullopt;
  // This is the text as it was parsed; changes noted by set do not show here.
  return found->second.text;
}

std::optional<std::string> LocalizeEditor::tagOf(std::string_view id) const {
  const auto found = entries_.find(id);
  if (found == entries_.end()) return std::nullopt;
  return found->second.tag;
}

void LocalizeEditor::set(const std::string& id, const std::string& text, const std::string& tag) {
  entryContent(text);  // refuses what no file can carry, now rather than later
  const auto found = entries_.find(id);
  if (found != entries_.end()) {
    // Setting the original text again withdraws an earlier change, so a file whose edits cancel
    // out is returned byte for byte.
    if (found->second.text == text) {
      changed_.erase(id);
    } else {
      changed_[id] = text;
    }
    return;
  }
  // A second call for an added Id replaces its text but keeps the tag and place from the first.
  if (const auto added = addedIndex_.find(id); added != addedIndex_.end()) {
    added_[added->second].text = text;
    return;
  }
  // The index must be taken before the push, while size() is still the position the new element
  // will get.
  addedIndex_.emplace(id, added_.size());
  added_.push_back({id, text, tag, {}, std::nullopt});
}

LocalizeEditor::Splice LocalizeEditor::replacement(const std::string& id,
                                                   const std::string& text) const {
  // The Id must be in entries_; set guarantees that for everything in changed_.
  const Entry& entry = entries_.find(id)->second;
  if (bytes_[entry.elementStart] != '<')
    throw EditError(name_ + ": cannot locate Id " + quotedId(id));
  const std::size_t start = tagEnd(bytes_, entry.elementStart);
  std::size_t nodeEnd = start;  // the end of the first child when it is text
  if (entry.firstChildIsCData) {
    nodeEnd = endOf(bytes_, start, "]]>");
  } else if (entry.firstChildIsText) {
    nodeEnd = bytes_.find('<', start);
  }
  OldText old;
  if (entry.firstChildIsCData) {
    // "<![CDATA[" takes 9 bytes and "]]>" 3, and nodeEnd lies behind the latter. For
    // "<![CDATA[ab]]>" the length is 14 - 12 = 2, the raw "ab".
    old = {std::string_view(bytes_).substr(start + 9, nodeEnd - start - 12), true, entry.text};
  } else if (entry.firstChildIsText) {
    old = {std::string_view(bytes_).substr(start, nodeEnd - start), false, entry.text};
  }
  std::string content = rewriteText(old, text, lineEndOf(bytes_));
  // A single text or CDATA child is replaced alone, which leaves the tags around it untouched.
  if (entry.onlyChild && (entry.firstChildIsText || entry.firstChildIsCData)) {
    return {start, nodeEnd, std::move(content)};
  }
  // The whole content goes: nothing of the old text stays beside the new.
  std::size_t endTag = 0;
  elementEnd(bytes_, entry.elementStart, &endTag);
  // True for a self-closing element: in "<a/>" the content would start at 4, but endTag is 2, so
  // there is no content to replace.
  if (endTag < start) {
    throw EditError(name_ + ": Id " + quotedId(id) +
                    ": the entry's content cannot be replaced as a whole");
  }
  return {start, endTag, std::move(content)};
}

std::vector<std::pair<std::size_t, std::size_t>> LocalizeEditor::contentRanges() const {
  std::vector<std::pair<std::size_t, std::size_t>> ranges;
  for (const auto& [id, entry] : entries_) {
    std::size_t endTag = 0;
    elementEnd(bytes_, entry.elementStart, &endTag);
    ranges.emplace_back(tagEnd(bytes_, entry.elementStart), endTag);
  }
  // Callers get the ranges in file order, whatever order entries_ is walked in.
  std::sort(ranges.begin(), ranges.end());
  return ranges;
}

std::string LocalizeEditor::result() const {
  // With nothing to change the bytes go back as they are, in any encoding and without the check at
  // the end.
  if (changed_.empty() && added_.empty()) return bytes_;
  if (!notEditable_.empty()) {
    throw EditError(name_ + ": cannot be edited in place: it " + notEditable_ +
                    "; only UTF-8 files are edited");
  }
  // Replacements as (start, end, bytes), applied from the end backwards.
  std::vector<Splice> splices;
  for (const auto& [id, text] : changed_) splices.push_back(replacement(id, text));
  if (!added_.empty()) {
    const std::string lineEnd = lineEndOf(bytes_);
    // Must come before the general insertion below. When a message's last form is also the file's
    // last entry, both insert at the same offset, and the stable sort then keeps the new forms
    // next to their siblings.
    addAfterForms(splices);
    const auto entriesText = [&](const std::string& separator) {
      std::string inserted;
      for (const Addition& addition : added_) {
        if (!addition.after) inserted += separator + elementText(addition);
      }
      return inserted;
    };
    if (lastElementStart_) {
      // After the last entry, on lines of their own where the entries have them.
      const std::size_t at = elementEnd(bytes_, *lastElementStart_);
      const std::optional<std::string> indent = indentationOf(bytes_, *lastElementStart_);
      splices.push_back({at, at, entriesText(indent ? lineEnd + *indent : "")});
    } else {
      bool selfClosing = false;
      const std::size_t contentStart = tagEnd(bytes_, entriesStart_, &selfClosing);
      const std::optional<std::string> own = indentationOf(bytes_, entriesStart_);
      // The first entries take the hint from the reference, or else go two spaces deeper than the
      // Entries tag. If that tag shares its line with other markup, the separator is empty and the
      // entries go on the same line.
      const std::string indent = indentHint_.empty() ? own.value_or("") + "  " : indentHint_;
      const std::string separator = own ? lineEnd + indent : "";
      if (selfClosing) {
        // <Entries/> becomes <Entries>...</Entries>.
        const std::size_t nameEnd = bytes_.find_first_of(" \t\r\n/>", entriesStart_ + 1);
        // The name is cut from the bytes as written, with any prefix, so that the new end tag
        // matches the start tag.
        const std::string tag = bytes_.substr(entriesStart_ + 1, nameEnd - entriesStart_ - 1);
        const std::size_t slash = bytes_.rfind('/', contentStart);
        splices.push_back(
            {slash, contentStart,
             ">" + entriesText(separator) + (own ? lineEnd + *own : "") + "</" + tag + ">"});
      } else {
        // Inserted directly behind the start tag, so the line end and indentation already standing
        // before the end tag stay there.
        splices.push_back({contentStart, contentStart, entriesText(separator)});
      }
    }
  }
  // The splices do not overlap; an insertion at the end of a replaced
  // range comes after it.
  std::stable_sort(splices.begin(), splices.end(),
                   [](const Splice& a, const Splice& b) { return a.start < b.start; });
  std::string out;
  out.reserve(bytes_.size() + bytes_.size() / 4);
  std::size_t copied = 0;
  // All offsets refer to bytes_, which is not modified, so one forward pass is enough: copy the
  // bytes up to the splice, add the new ones, and continue behind the replaced range.
  for (const Splice& splice : splices) {
    out.append(bytes_, copied, splice.start - copied);
    out += splice.bytes;
    copied = splice.end;
  }
  out.append(bytes_, copied);

  // Runs before the bytes are handed out, so a caller gets either a file that reads back correctly
  // or an EditError.
  requireReadsBack(out);
  return out;
}

// Reads `out` back by the library's rules: exactly the expected table, or
// an EditError naming the first Id that differs.
void LocalizeEditor::requireReadsBack(const std::string& out) const {
  // The expected table is the parsed entries, overlaid with the changes and extended by the
  // additions. The output goes through the same readEntries as the original, so skipped and
  // repeated entries are left out on both sides.
  std::map<std::string, std::string, std::less<>> expected;
  for (const auto& [id, entry] : entries_) expected.emplace(id, entry.text);
  for (const auto& [id, text] : changed_) expected[id] = text;
  for (const Addition& addition : added_) expected.emplace(addition.id, addition.text);
  std::map<std::string, std::string, std::less<>> actual;
  const bool readable = readEntries(name_, out, [&](const EntryCandidate& entry) {
    actual.emplace(std::string(entry.id), entry.firstChild->getNodeValue());
  });
  // The comparison also fails on an Id that should not be there. The loop walks just the expected
  // ones, so in that case the message may name no Id.
  if (!readable || actual != expected) {
    std::string where;
    for (const auto& [id, text] : expected) {
      const auto found = actual.find(id);
      if (found == actual.end() || found->second != text) {
        where = " at Id " + quotedId(id);
        break;
      }
    }
    throw EditError(name_ + ": the edited file would not read back as intended" + where +
                    "; nothing is written");
  }
}

}  // namespace orv::tools
