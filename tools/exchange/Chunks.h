// A large catalog formatted on several threads: its units cut into chunks
// where messages start, each chunk formatted apart into a string of its
// own, and the strings kept in unit order as the document's pieces.
//
// A chunk starts at a message's first unit, so that the forms of a plural
// message, which a format writes as one group, are always written by one
// thread; the markup that opens and closes a localization file goes where
// its first and last unit are, in whichever chunk that is.
#ifndef ORV_TOOLS_EXCHANGE_CHUNKS_H_
#define ORV_TOOLS_EXCHANGE_CHUNKS_H_

#include "exchange/Exchange.h"

#include <cstddef>
#include <string>
#include <vector>

namespace orv::tools {

/// A catalog of more units than this is cut into chunks of about as many
/// (a few more where a plural message crosses the cut); a catalog of no
/// more is one chunk, formatted on the calling thread.
inline constexpr std::size_t kUnitsPerChunk = 4096;

/// Units [begin, end) of a catalog, and what a format wrote for them.
struct UnitChunk {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t file = 0;  // the number of units[begin]'s localization file, from 1
  std::string text;
};

/// `units` cut into chunks of about `size` units, in order, each starting
/// at the first unit of a message; none when there are no units.
std::vector<UnitChunk> chunksOf(const std::vector<TranslationUnit>& units,
                                std::size_t size = kUnitsPerChunk);

/// Whether units[i] is the first of its localization file's units, or the
/// last (a catalog holds each file's units together).
bool startsFile(const std::vector<TranslationUnit>& units, std::size_t i);
bool endsFile(const std::vector<TranslationUnit>& units, std::size_t i);

/// The one document of a format that writes a single file: `head`, the
/// chunks' texts and `tail` moved into its pieces, none of them copied (as
/// a braced list of documents would copy them).
std::vector<ExchangeDocument> singleDocument(std::string head, std::vector<UnitChunk>& chunks,
                                             std::string tail);

}  // namespace orv::tools

#endif  // ORV_TOOLS_EXCHANGE_CHUNKS_H_
