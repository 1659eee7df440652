// The document's table on its own, built from lists of (Id, text) and
// compared with an ordered map of strings. Every test runs with the sizes
// kept in the slots, as in every usual file, with them kept in the buffer
// for every entry, and with a mix of both, so that the encoding that Ids or
// texts of 4 GiB and more take is covered without allocating them.
#include "orv/format/localization/internal/EntryTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace orv::format::localization::detail {
namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;
using Expected = std::map<std::string, std::string, std::less<>>;

std::vector<EntryText> views(const Entries& entries) {
  std::vector<EntryText> all;
  for (const auto& [id, text] : entries) all.push_back(EntryText{id, text});
  return all;
}

std::vector<std::pair<std::string, std::string>> contents(const EntryTable& table) {
  std::vector<std::pair<std::string, std::string>> all;
  for (const EntryTable::Slot& slot : table.sorted()) {
    all.emplace_back(std::string(table.idOf(slot)), std::string(table.textOf(slot)));
  }
  return all;
}

std::vector<std::pair<std::string, std::string>> contents(const Expected& expected) {
  return {expected.begin(), expected.end()};
}

std::string bytes(std::string_view text) {
  return std::string(text);
}

// Ids that order by their bytes past the words, Ids that are prefixes of
// one another, of 24 bytes and around it, zero padding against a real NUL,
// bytes above 0x7f.
Entries awkwardEntries() {
  const std::string words(24, 'w');               // just fills the key words
  const std::string shared = "settings.title.1";  // 16 bytes
  std::vector<std::string> ids = {"a",
                                  "ab",
                                  "b",
                                  "A",
                                  "a ",
                                  bytes({"a\0", 2}),
                                  bytes({"a\0b", 3}),
                                  bytes({"\0", 1}),
                                  bytes({"\0\0", 2}),
                                  "\x7f",
                                  "\x80",
                                  "\xff",
                                  "\xff\xff",
                                  "\xC3\xA9t\xC3\xA9",
                                  "\xE6\x97\xA5",
                                  shared,
                                  shared + "0",
                                  shared + "00",
                                  shared + "0123456",
                                  shared + "01234567",
                                  shared + "012345678",
                                  shared + "\xC3\xA9",
                                  "settings.title.0",
                                  words.substr(0, 23),
                                  words,
                                  words + "a",
                                  words + "b",
                                  words + "ab",
                                  words + bytes({"\0", 1}),
                                  words + bytes({"\0a", 2}),
                                  words + "\xff",
                                  words + "a\xff",
                                  words.substr(0, 8),
                                  words.substr(0, 8) + bytes({"\0", 1}),
                                  words.substr(0, 16),
                                  words.substr(0, 16) + "w",
                                  words + std::string(40, 'x'),
                                  words + std::string(40, 'x') + "y",
                                  words + std::string(39, 'x') + "y",
                                  words + std::string(41, 'x')};
  Entries entries;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    entries.emplace_back(ids[i], "t" + std::to_string(i));
  }
  return entries;
}

// Probes around each Id: itself, one byte shorter, one byte more (low, NUL,
// high), the last byte one up and one down.
std::set<std::string> probesAround(const std::vector<std::string>& ids) {
  std::set<std::string> probes = {"", bytes({"\0", 1}), "\xff\xff\xff"};
  for (const std::string& id : ids) {
    probes.insert(id);
    probes.insert(id.substr(0, id.size() - 1));
    for (const char more : {'\0', '0', 'z', '\x80', '\xff'}) probes.insert(id + more);
    std::string up = id, down = id;
    up.back() = static_cast<char>(static_cast<unsigned char>(up.back()) + 1);
    down.back() = static_cast<char>(static_cast<unsigned char>(down.back()) - 1);
    probes.insert(up);
    probes.insert(down);
  }
  return probes;
}

// The slot limit (where sizes leave the slot) and the most entries served
// by 32-bit buckets (0: every table has 64-bit ones).
class EntryTableTest : public testing::TestWithParam<std::tuple<std::size_t, std::size_t>> {
 protected:
  static std::size_t slotLimit() { return std::get<0>(GetParam()); }
  static std::size_t mostNarrow() { return std::get<1>(GetParam()); }

  // Prepares `entries` for `table` with the test's slot limit and returns
  // the Ids and texts of the repeats it found, in their order.
  Entries prepareAndAdd(EntryTable& table, const Entries& entries, std::size_t stopAt = 0) {
    const std::vector<EntryText> list = views(entries);
    EntryTable::Batch batch = table.prepare(list, slotLimit(), mostNarrow());
    Entries repeats;
    for (const EntryTable::Slot& repeat : batch.repeats()) {
      repeats.emplace_back(batch.idOf(repeat), batch.textOf(repeat));
      if (repeats.size() == stopAt) {
        batch.keepBefore(repeat);
        break;
      }
    }
    table.add(std::move(batch));
    return repeats;
  }

  void expectTable(const EntryTable& table, const Expected& expected) {
    EXPECT_EQ(contents(table), contents(expected));
    ASSERT_EQ(table.size(), expected.size());
    std::vector<std::string> ids;
    for (const auto& [id, text] : expected) ids.push_back(id);
    for (const std::string& probe : probesAround(ids)) {
      const EntryTable::Slot* slot = table.find(probe);
      const auto want = expected.find(probe);
      if (want == expected.end()) {
        EXPECT_EQ(slot, nullptr) << testing::PrintToString(probe);
      } else if (slot == nullptr) {
        ADD_FAILURE() << "not found: " << testing::PrintToString(probe);
      } else {
        EXPECT_EQ(table.idOf(*slot), probe);
        EXPECT_EQ(table.textOf(*slot), want->second);
      }
    }
  }
};

TEST_P(EntryTableTest, NewTableIsEmpty) {
  EntryTable table;
  EXPECT_EQ(table.size(), 0u);
  EXPECT_EQ(table.find(""), nullptr);
  EXPECT_EQ(table.find("a"), nullptr);
  EXPECT_TRUE(prepareAndAdd(table, {}).empty());
  EXPECT_EQ(table.size(), 0u);
}

TEST_P(EntryTableTest, OrdersBytewiseAndFindsExactlyTheIdsHeld) {
  const Entries entries = awkwardEntries();
  for (const unsigned seed : {1u, 2u, 3u}) {
    SCOPED_TRACE(seed);
    Entries shuffled = entries;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(seed));
    EntryTable table;
    EXPECT_TRUE(prepareAndAdd(table, shuffled).empty());
    expectTable(table, Expected(entries.begin(), entries.end()));
  }
}

TEST_P(EntryTableTest, EveryTableSizeFindsEachIdAndNothingBetween) {
  // Each size from 1 to 70 puts the search's halving steps and its last
  // comparison at other edges; present Ids are the even numbers, long
  // enough to tie on the words.
  const auto id = [](std::size_t n) {
    const std::string digits = std::to_string(n);
    return std::string(24, 'k') + std::string(4 - digits.size(), '0') + digits;
  };
  for (std::size_t size = 1; size <= 70; ++size) {
    Entries entries;
    for (std::size_t i = size; i-- > 0;) entries.emplace_back(id(2 * i + 2), std::to_string(i));
    EntryTable table;
    prepareAndAdd(table, entries);
    for (std::size_t i = 0; i < size; ++i) {
      const EntryTable::Slot* slot = table.find(id(2 * i + 2));
      ASSERT_NE(slot, nullptr) << size << " " << i;
      EXPECT_EQ(table.textOf(*slot), std::to_string(i));
    }
    for (std::size_t i = 0; i <= size; ++i) {
      EXPECT_EQ(table.find(id(2 * i + 1)), nullptr) << size << " " << i;
    }
  }
}

TEST_P(EntryTableTest, RepeatsInAListAreFoundInDocumentOrderAndTheFirstWins) {
  const Entries entries = {{"b", "1"}, {"a", "2"}, {"b", "3"}, {"c", ""},
                           {"a", "4"}, {"b", "5"}, {"c", "6"}, {"d", "7"}};
  EntryTable table;
  const Entries repeats = prepareAndAdd(table, entries);
  EXPECT_EQ(repeats, (Entries{{"b", "3"}, {"a", "4"}, {"b", "5"}, {"c", "6"}}));
  expectTable(table, {{"a", "2"}, {"b", "1"}, {"c", ""}, {"d", "7"}});
  // The slots keep the order the Ids first came in; `sorted` orders them.
  std::vector<std::string> firstCame;
  for (const EntryTable::Slot& slot : table.slots()) firstCame.emplace_back(table.idOf(slot));
  EXPECT_EQ(firstCame, (std::vector<std::string>{"b", "a", "c", "d"}));
}

TEST_P(EntryTableTest, MergingKeepsTheTableTextsAndReportsPresentIds) {
  EntryTable table;
  prepareAndAdd(table, {{"m", "1"}, {"c", "2"}, {"x", "3"}});
  const Entries repeats = prepareAndAdd(
      table, {{"x", "changed"}, {"a", "4"}, {"m", "changed"}, {"a", "again"}, {"z", "5"}});
  EXPECT_EQ(repeats, (Entries{{"x", "changed"}, {"m", "changed"}, {"a", "again"}}));
  expectTable(table, {{"a", "4"}, {"c", "2"}, {"m", "1"}, {"x", "3"}, {"z", "5"}});
  EXPECT_EQ(prepareAndAdd(table, {{"c", "no"}}), (Entries{{"c", "no"}}));
  expectTable(table, {{"a", "4"}, {"c", "2"}, {"m", "1"}, {"x", "3"}, {"z", "5"}});
}

TEST_P(EntryTableTest, ManyMergesAnswerLikeAnOrderedMap) {
  // Random Ids over a tiny alphabet, so that long shared prefixes and
  // prefixes of one another abound, added in lists that repeat one another.
  std::mt19937 random(11);
  const auto randomId = [&] {
    std::string id(1 + random() % 40, 'a');
    for (char& c : id) c = "ab\0\xC3\xA9"[random() % 5];
    return id;
  };
  EntryTable table;
  Expected expected;
  for (int list = 0; list < 6; ++list) {
    Entries entries;
    Entries repeats;
    std::set<std::string> seen;
    for (int i = 0; i < 500; ++i) {
      std::string id = randomId();
      std::string text = "t" + std::to_string(list) + "." + std::to_string(i);
      if (expected.count(id) != 0 || !seen.insert(id).second) repeats.emplace_back(id, text);
      entries.emplace_back(std::move(id), std::move(text));
    }
    EXPECT_EQ(prepareAndAdd(table, entries), repeats) << "list " << list;
    for (const auto& [id, text] : entries) expected.emplace(id, text);
  }
  expectTable(table, expected);
}

TEST_P(EntryTableTest, KeepingBeforeARepeatDropsItAndWhatFollows) {
  // As though the list ended before the n-th repeat: the entries before it
  // are added, new Ids after it are not.
  const Entries first = {{"k", "0"}, {"q", "1"}};
  const Entries second = {{"z", "2"}, {"q", "3"}, {"b", "4"}, {"b", "5"},
                          {"y", "6"}, {"k", "7"}, {"a", "8"}};
  const std::vector<Expected> afterStop = {
      {{"k", "0"}, {"q", "1"}, {"z", "2"}},
      {{"k", "0"}, {"q", "1"}, {"z", "2"}, {"b", "4"}},
      {{"k", "0"}, {"q", "1"}, {"z", "2"}, {"b", "4"}, {"y", "6"}},
  };
  for (std::size_t stop = 1; stop <= afterStop.size(); ++stop) {
    SCOPED_TRACE(stop);
    for (const bool merged : {false, true}) {
      EntryTable table;
      Entries list = second;
      const Expected& expected = afterStop[stop - 1];
      if (merged) {
        prepareAndAdd(table, first);
      } else {
        list.insert(list.begin(), first.begin(), first.end());
      }
      EXPECT_EQ(prepareAndAdd(table, list, stop).size(), stop);
      expectTable(table, expected);
    }
  }
}

TEST_P(EntryTableTest, KeepingBeforeARepeatLeavesOnlyTheRepeatsBeforeIt) {
  const Entries entries = {{"a", "1"}, {"a", "2"}, {"b", "3"}, {"b", "4"}, {"a", "5"}};
  const std::vector<EntryText> list = views(entries);
  EntryTable table;
  EntryTable::Batch batch = table.prepare(list, slotLimit(), mostNarrow());
  ASSERT_EQ(batch.repeats().size(), 3u);
  batch.keepBefore(batch.repeats()[1]);  // "b" "4"
  ASSERT_EQ(batch.repeats().size(), 1u);
  EXPECT_EQ(batch.textOf(batch.repeats()[0]), "2");
  table.add(std::move(batch));
  expectTable(table, {{"a", "1"}, {"b", "3"}});
}

TEST_P(EntryTableTest, SizesLeaveTheSlotFromTheLimitOn) {
  // An Id or a text of the limit's size or more, either one alone, puts
  // the entry's sizes in the buffer: a slot would cut them.
  const Entries entries = {{"a", ""}, {"b", "t"}, {"c", "text"}, {"id", ""}, {"long id", "x"}};
  EntryTable table;
  prepareAndAdd(table, entries);
  ASSERT_EQ(table.size(), entries.size());
  for (const EntryTable::Slot& slot : table.slots()) {
    const std::string_view id = table.idOf(slot);
    const std::string_view text = table.textOf(slot);
    EXPECT_EQ(EntryTable::sizesInBuffer(slot),
              !EntryTable::fitsInSlot(id.size(), text.size(), slotLimit()))
        << id;
  }
  expectTable(table, Expected(entries.begin(), entries.end()));
}

INSTANTIATE_TEST_SUITE_P(
    SizeEncodings, EntryTableTest,
    testing::Combine(testing::Values(std::size_t{EntryTable::kSizesInBuffer}, std::size_t{0},
                                     std::size_t{2}),
                     testing::Values(EntryTable::kMostNarrow, std::size_t{0})),
    [](const testing::TestParamInfo<std::tuple<std::size_t, std::size_t>>& info) {
      const std::size_t limit = std::get<0>(info.param);
      const std::string sizes = limit == 0   ? std::string("SizesInBuffer")
                                : limit == 2 ? std::string("Mixed")
                                             : std::string("SizesInSlots");
      return sizes + (std::get<1>(info.param) == 0 ? "WideBuckets" : "NarrowBuckets");
    });

TEST(EntryTableSizesTest, SlotsHoldSizesBelowTheMarkerAndTheBufferTheRest) {
  constexpr std::size_t kMax = EntryTable::kSizesInBuffer;
  static_assert(EntryTable::fitsInSlot(kMax - 1, kMax - 1));
  static_assert(!EntryTable::fitsInSlot(kMax, 0));
  static_assert(!EntryTable::fitsInSlot(0, kMax));
  static_assert(EntryTable::fitsInSlot(0, 0));
  if constexpr (sizeof(std::size_t) < 8) {
    GTEST_SKIP() << "no entry of 4 GiB fits this address space";
  } else {
    struct Case {
      std::size_t id;
      std::size_t text;
    };
    const std::size_t huge = std::numeric_limits<std::size_t>::max() / 4;
    const Case cases[] = {{1, 0},    {5, kMax - 1},    {kMax - 1, 7}, {1, kMax},
                          {kMax, 1}, {kMax + 1, kMax}, {3, kMax * 4}, {huge, huge + 1}};
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << c.id << " " << c.text);
      // A buffer that holds the sizes (when they leave the slot) and the
      // first byte of the Id: sizesOf reads nothing past the sizes.
      alignas(8) char buffer[EntryTable::kSizesBytes + 1] = {};
      const bool inSlot = EntryTable::fitsInSlot(c.id, c.text);
      EntryTable::Slot slot{{1, 2, 3}, 0, 0, 0};
      EntryTable::encodeSizes(slot, c.id, c.text, inSlot, buffer);
      slot.offset = inSlot ? 0 : EntryTable::kSizesBytes;
      EXPECT_EQ(EntryTable::sizesInBuffer(slot), !inSlot);
      const EntryTable::Sizes sizes = EntryTable::sizesOf(buffer, slot);
      EXPECT_EQ(sizes.id, c.id);
      EXPECT_EQ(sizes.text, c.text);
      EXPECT_EQ(EntryTable::storedBytes(slot, sizes),
                c.id + c.text + (inSlot ? 0 : EntryTable::kSizesBytes));
      EXPECT_EQ(slot.words[2], 3u);  // the key words are left alone
    }
  }
}

}  // namespace
}  // namespace orv::format::localization::detail
