#include "exchange/Chunks.h"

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
  std::vector<UnitChunk> chunks;
  chunks.reserve(units.size() / std::max<std::size_t>(size, 1) + 1);
  std::size_t file = 0;
  for (std::size_t begin = 0; begin < units.size();) {
    std::size_t end = begin + std::min(std::max<std::size_t>(size, 1), units.size() - begin);
    while (end < units.size() && continuesMessage(units, end)) ++end;
    UnitChunk& chunk = chunks.emplace_back();
    chunk.begin = begin;
    chunk.end = end;
    chunk.file = file + (startsFile(units, begin) ? 1 : 0);
    for (std::size_t i = begin; i < end; ++i) file += startsFile(units, i) ? 1 : 0;
    begin = end;
  }
  return chunks;
}

std::vector<std::string> piecesOf(std::string head, std::vector<UnitChunk>& chunks,
                                  std::string tail) {
  std::vector<std::string> pieces;
  pieces.reserve(chunks.size() + 2);
  pieces.push_back(std::move(head));
  for (UnitChunk& chunk : chunks) pieces.push_back(std::move(chunk.text));
  pieces.push_back(std::move(tail));
  return pieces;
}

}  // namespace orv::tools
