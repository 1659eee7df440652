#include "exchange/Chunks.h"

#include "common/Parallel.h"
#include "common/PluralForms.h"

#include <algorithm>
#include <utility>

namespace orv::tools {
namespace {

// Whether units[i] is a further form of the plural message units[i - 1] is
// a form of: the two are written in one group and may not be cut apart.
bool continuesMessage(const std::vector<TranslationUnit>& units, std::size_t i) {
  if (i == 0 || startsFile(units, i)) return false;
  const auto form = pluralFormOf(units[i].id);
  if (!form) return false;
  const auto before = pluralFormOf(units[i - 1].id);
  return before && before->message == form->message;
}

}  // namespace

bool startsFile(const std::vector<TranslationUnit>& units, std::size_t i) {
  return i == 0 || units[i - 1].file != units[i].file;
}

bool endsFile(const std::vector<TranslationUnit>& units, std::size_t i) {
  return i + 1 == units.size() || units[i + 1].file != units[i].file;
}

std::vector<UnitChunk> chunksOf(const std::vector<TranslationUnit>& units, std::size_t size) {
  size = std::max<std::size_t>(size, 1);
  std::vector<UnitChunk> chunks;
  chunks.reserve(units.size() / size + 1);
  for (std::size_t begin = 0; begin < units.size();) {
    std::size_t end = begin + std::min(size, units.size() - begin);
    while (end < units.size() && continuesMessage(units, end)) ++end;
    UnitChunk& chunk = chunks.emplace_back();
    chunk.begin = begin;
    chunk.end = end;
    begin = end;
  }
  // The files that start in each chunk, counted on the chunks' threads: a
  // pass over a million units' file names is a million cache misses.
  std::vector<std::size_t> starts(chunks.size());
  forEachIndex(chunks.size(), [&](std::size_t c) {
    for (std::size_t i = chunks[c].begin; i < chunks[c].end; ++i)
      starts[c] += startsFile(units, i) ? 1 : 0;
  });
  std::size_t file = 0;  // the files started before the chunk
  for (std::size_t c = 0; c < chunks.size(); ++c) {
    chunks[c].file = file + (startsFile(units, chunks[c].begin) ? 1 : 0);
    file += starts[c];
  }
  return chunks;
}

std::vector<ExchangeDocument> singleDocument(std::string head, std::vector<UnitChunk>& chunks,
                                             std::string tail) {
  std::vector<std::string> pieces;
  pieces.reserve(chunks.size() + 2);
  pieces.push_back(std::move(head));
  for (UnitChunk& chunk : chunks) pieces.push_back(std::move(chunk.text));
  pieces.push_back(std::move(tail));
  std::vector<ExchangeDocument> documents;
  documents.emplace_back("", std::move(pieces));
  return documents;
}

}  // namespace orv::tools
