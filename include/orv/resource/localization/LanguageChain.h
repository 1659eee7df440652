// A provider that answers from an ordered chain of languages, and picks a
// message's plural form by each language's CLDR rules.
//
// A LanguageChain holds one folder of localization files per language, in
// the host's order of preference (pt-BR, pt, en). A lookup asks each
// language in turn and answers from the first whose file has the `Id`; a
// language's file is read on the first lookup that reaches it and kept for
// the life of the chain, as a single-folder provider keeps its files, so a
// lookup answered by the first language never reads the others' files.
//
// `getPluralString` asks for the form of a message (`Files#one`,
// `Files#few`, ...) that the language's rules give the number, then the
// message's `#other`, language by language in the same order. The rules are
// ICU's, for the language's BCP 47 tag: the one given with the folder, else
// the folder's own name (`pt-BR`, `pt_BR`). A tag ICU has no rules for gets
// the root rules, where every number takes `#other`.
//
// Reports: on the first lookup, each folder of the chain that does not
// exist (or is not a folder) and each tag ICU has no plural rules for is
// reported once through the assertion library while its reporting is on,
// before any file is read and without any lock held: the handler may call
// anything, this chain included (the chain answers there as it will
// afterwards: a missing folder as one without files). A missing folder
// otherwise answers as one without files; repeated `Id`s in a file are
// reported as a single-folder provider reports them.
//
// Threads: any thread may call the lookups, several at once. Each language
// has its own lock, held while one of its files is found or loaded; while
// one of its files loads, lookups that reach that language wait for the
// load, lookups answered by an earlier language do not. Searches, copies
// and the fallback run without any lock.
//
// Calling back in: a fallback may call anything. An assertion handler that
// receives a repeated-Id report runs inside the load of a file of one
// language, on the loading thread: there a lookup on this chain that
// reaches that language raises std::system_error
// (std::errc::resource_deadlock_would_occur); one answered by an earlier
// language answers. It must not wait for another thread that looks a text
// up in this chain.
#ifndef ORV_RESOURCE_LOCALIZATION_LANGUAGECHAIN_H_
#define ORV_RESOURCE_LOCALIZATION_LANGUAGECHAIN_H_

#include "orv/resource/localization/AdminInterface.h"
#include "orv/resource/localization/Plural.h"
#include "orv/resource/localization/RuntimeExport.h"

#include <concepts>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace orv::resource::localization {

/// One language of a chain: its folder and its BCP 47 tag.
struct Language {
  /// `directory` as given (not made absolute or checked), from anything a
  /// path is made of ("lang/pt-BR", a path); an empty `tag` stands for the
  /// folder's own name ("lang/pt-BR" and "lang/pt-BR/" are pt-BR).
  template <std::convertible_to<std::filesystem::path> Directory>
  Language(Directory&& directory, std::string tag = {})  // NOLINT: implicit, for lists of folders
      : directory(std::forward<Directory>(directory)), tag(std::move(tag)) {}

  std::filesystem::path directory;
  std::string tag;
};

class ORV_LOCALIZATIONRUNTIME_API LanguageChain : public AdminInterface {
 public:
  /// Serves `languages`, first preferred; no file or folder is touched yet,
  /// but each language's plural rules are loaded from ICU now. An empty
  /// chain answers nothing (and takes the root rules for plurals).
  explicit LanguageChain(const std::vector<Language>& languages);
  ~LanguageChain() override;

  LanguageChain(const LanguageChain&) = delete;
  LanguageChain& operator=(const LanguageChain&) = delete;

  /// The tags the chain uses, in its order: given ones as given, the others
  /// from the folder names.
  std::vector<std::string> tags() const;

  /// Returns the text of the form of message `base` that `n` takes: for
  /// each language in order, `base#CATEGORY` where CATEGORY is what the
  /// language's rules give `n`, then `base#other`; when no language has
  /// either, what `fallback` returns (called once, only then); when
  /// `fallback` is empty too, the first key asked (`base#CATEGORY` of the
  /// first language, `base#other` for an empty chain). Throws what lookups
  /// throw; exceptions from `fallback` reach the caller.
  std::string getPluralString(std::string_view file, std::string_view base, PluralNumber n,
                              std::function<std::string()> fallback = {}) const;

 protected:
  /// Returns a copy of the text of `key` in `file` of the first language
  /// that has one, or an empty optional when none has it. Throws what the
  /// single-folder provider throws: for a name that cannot be a path, for a
  /// shortage of open files or memory, for a lookup from inside the load of
  /// a language it reaches.
  std::optional<std::string> getStringBase(std::string_view file,
                                           std::string_view key) const override;

 private:
  class Chain;
  std::unique_ptr<Chain> chain_;
};

}  // namespace orv::resource::localization

#endif  // ORV_RESOURCE_LOCALIZATION_LANGUAGECHAIN_H_
