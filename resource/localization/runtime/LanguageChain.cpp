#include "orv/resource/localization/LanguageChain.h"

#include "PluralSelector.h"
#include "orv/assert/Assert.h"
#include "orv/format/localization/XmlDocument.h"
#include "orv/utilities/CacheFilesOfType.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <system_error>
#include <utility>

namespace orv::resource::localization {
namespace {

using detail::kOther;
using detail::kPluralCategories;
using format::localization::XmlDocument;

// The tag a folder's name stands for: its last name, also when the path ends
// in a separator.
std::string tagOf(const Language& language) {
  if (!language.tag.empty()) return language.tag;
  std::filesystem::path name = language.directory.filename();
  if (name.empty()) name = language.directory.parent_path().filename();
  const std::u8string text = name.u8string();
  return std::string(text.begin(), text.end());
}

// `function`, `file` and `line` name the check itself, as the compiler's
// macros give them at the call.
void report(const std::string& message, std::string_view function, std::string_view file,
            int line) {
  assert::Assert::addAssert(
      assert::AssertInfo{0, message, function, file, static_cast<std::int32_t>(line)});
}

// The key of one form, `base#category`, built in place without allocating
// for the usual lengths.
class FormKey {
 public:
  explicit FormKey(std::string_view base) : base_(base) {
    if (base.size() + kLongestSuffix <= small_.size()) {
      base.copy(small_.data(), base.size());
      small_[base.size()] = '#';
      buffer_ = small_.data();
    } else {
      large_.reserve(base.size() + kLongestSuffix);
      large_.assign(base);
      large_ += '#';
      large_.resize(base.size() + kLongestSuffix);
      buffer_ = large_.data();
    }
  }
  FormKey(const FormKey&) = delete;
  FormKey& operator=(const FormKey&) = delete;

  std::string_view of(std::size_t category) {
    const std::string_view name = kPluralCategories[category];
    name.copy(buffer_ + base_.size() + 1, name.size());
    return {buffer_, base_.size() + 1 + name.size()};
  }

 private:
  static constexpr std::size_t kLongestSuffix = 6;  // "#other"

  std::string_view base_;
  std::array<char, 96> small_;
  std::string large_;
  char* buffer_;
};

// One language of a chain: its folder's files and its plural rules.
struct ChainLanguage {
  ChainLanguage(const Language& language, std::string tag)
      : directory(language.directory), tag(std::move(tag)), files(directory), rules(this->tag) {}

  std::filesystem::path directory;
  std::string tag;
  // Loading a file changes the cache but not the answers.
  mutable utilities::CacheFilesOfType<XmlDocument> files;
  detail::PluralSelector rules;
};

}  // namespace

class LanguageChain::Chain {
 public:
  explicit Chain(const std::vector<Language>& languages) {
    languages_.reserve(languages.size());
    for (const Language& language : languages) {
      languages_.push_back(std::make_unique<ChainLanguage>(language, tagOf(language)));
    }
  }

  const std::vector<std::unique_ptr<ChainLanguage>>& languages() const noexcept {
    return languages_;
  }

  // On the first call of all, reports what cannot answer as the host meant:
  // each folder that is not there and each tag without plural rules. Later
  // calls, and calls while another thread reports, cost one load.
  void checkOnce() const {
    if (checked_.load(std::memory_order_acquire)) return;
    if (checked_.exchange(true, std::memory_order_acq_rel)) return;
    if (!assert::Assert::isEnabled()) return;
    for (const std::unique_ptr<ChainLanguage>& language : languages_) {
      std::error_code error;
      const std::filesystem::file_status status =
          std::filesystem::status(language->directory, error);
      if (status.type() != std::filesystem::file_type::directory) {
        const std::u8string folder = language->directory.u8string();
        std::string message = "Folder \"" + std::string(folder.begin(), folder.end()) +
                              "\" of language \"" + language->tag + "\" ";
        if (status.type() == std::filesystem::file_type::not_found) {
          message += "does not exist";
        } else if (error) {
          message += "cannot be reached: " + error.message();
        } else {
          message += "is not a folder";
        }
        report(message, __func__, __FILE__, __LINE__);
      }
      if (!language->rules.known()) {
        report("Language \"" + language->tag +
                   "\" has no plural rules in ICU; every number takes the form \"other\"",
               __func__, __FILE__, __LINE__);
      }
    }
  }

 private:
  std::vector<std::unique_ptr<ChainLanguage>> languages_;
  mutable std::atomic<bool> checked_{false};
};

LanguageChain::LanguageChain(const std::vector<Language>& languages)
    : chain_(std::make_unique<Chain>(languages)) {}

LanguageChain::~LanguageChain() = default;

std::vector<std::string> LanguageChain::tags() const {
  std::vector<std::string> tags;
  for (const std::unique_ptr<ChainLanguage>& language : chain_->languages()) {
    tags.push_back(language->tag);
  }
  return tags;
}

std::optional<std::string> LanguageChain::getStringBase(std::string_view file,
                                                        std::string_view key) const {
  chain_->checkOnce();
  for (const std::unique_ptr<ChainLanguage>& language : chain_->languages()) {
    // Each language's lock covers its `get` alone; the search runs after it.
    if (std::optional<std::string> text = language->files.get(file).getString(key)) return text;
  }
  return std::nullopt;
}

// The fallback is taken by value, as the framework's getString takes it.
std::string LanguageChain::getPluralString(
    std::string_view file, std::string_view base, PluralNumber n,
    std::function<std::string()> fallback) const {  // NOLINT(performance-unnecessary-value-param)
  chain_->checkOnce();
  FormKey key(base);
  std::size_t firstAsked = kOther;
  bool first = true;
  for (const std::unique_ptr<ChainLanguage>& language : chain_->languages()) {
    const std::size_t category = language->rules.select(n);
    if (first) firstAsked = category;
    first = false;
    const XmlDocument& document = language->files.get(file);
    if (std::optional<std::string> text = document.getString(key.of(category))) {
      return std::move(*text);
    }
    if (category != kOther) {
      if (std::optional<std::string> text = document.getString(key.of(kOther))) {
        return std::move(*text);
      }
    }
  }
  if (fallback) return fallback();
  return std::string(key.of(firstAsked));
}

}  // namespace orv::resource::localization
