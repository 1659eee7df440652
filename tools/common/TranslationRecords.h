// What each translation was made from: for every translated entry of a
// language, the reference text it was translated from.
//
// The records of a language live in one file in its folder,
// `translated-from.tsv`, beside its `.localize` files: the library reads
// only `*.localize`, so what it answers never changes. One line per entry,
// `FILE<TAB>ID<TAB>TEXT`, sorted bytewise by file and Id, each field escaped
// as `dump` escapes TSV (\t, \n, \r, \\, \xHH), so that a record is one line,
// a change to one entry is a change to one line, and two branches that
// touch different entries merge without conflict. Lines that start with
// '#' are comments. A hand edit of a `.localize` file leaves the records as
// they are: a record names its entry by file and Id, never by line.
#ifndef ORV_TOOLS_COMMON_TRANSLATIONRECORDS_H_
#define ORV_TOOLS_COMMON_TRANSLATIONRECORDS_H_

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace orv::tools {

/// The reference text the language's entry `id` is translated from, given
/// the reference's text of an Id (null when it lacks it): the same Id's, or
/// for a plural form the reference lacks (Polish "few"), its message's
/// "other"; null when there is none.
const std::string* translatedFrom(
    std::string_view id, const std::function<const std::string*(std::string_view)>& referenceText);

/// A records file that cannot be read: "PATH:LINE: why".
class RecordsError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TranslationRecords {
 public:
  /// The name of the records file in a language's folder.
  static const char* fileName();
  /// The records file of the language whose folder is `languageDirectory`.
  static std::filesystem::path pathIn(const std::filesystem::path& languageDirectory);

  /// The records of the language whose folder is `languageDirectory`; none
  /// when it has no records file. Throws RecordsError for a line that is
  /// not FILE, Id and text, or a file that cannot be read.
  static TranslationRecords read(const std::filesystem::path& languageDirectory);
  /// Parses the bytes of a records file named `name` in messages.
  static TranslationRecords parse(std::string_view bytes, const std::string& name);

  /// The reference text the entry `id` of `file` was translated from, or
  /// null when there is no record of it.
  const std::string* find(std::string_view file, std::string_view id) const;
  void set(const std::string& file, const std::string& id, const std::string& referenceText);
  /// Forgets every record of `file`.
  void eraseFile(std::string_view file);
  std::size_t size() const;

  /// The file's bytes: a comment that says what it is, then one line per
  /// record in order.
  std::string bytes() const;

 private:
  using Texts = std::map<std::string, std::string, std::less<>>;  // by Id
  std::map<std::string, Texts, std::less<>> records_;             // by file
};

}  // namespace orv::tools

#endif  // ORV_TOOLS_COMMON_TRANSLATIONRECORDS_H_
