/*
 * One fixed table decides which review states exist and which of them count as translated. Every
 * query goes through a single lookup in it, so a state added to the table is at once recognised,
 * listed in messages and open to the user's choice. The accepted set holds only the user's
 * additions, checked against the table on construction.
 */
#include "exchange/ReviewStates.h"

#include "exchange/Exchange.h"

#include <algorithm>
#include <array>

namespace orv::tools {
namespace {

struct State {
  std::string_view name;
  // True lets a translation in this state come in by default; false means the user has to name the
  // state.
  bool translated;
};

// XLIFF 1.2's states, then XLIFF 2.0's, then what this tool names.
constexpr std::array<State, 14> kStates = {{{"new", false},
                                            {"needs-translation", false},
                                            {"needs-l10n", false},
                                            {"needs-adaptation", false},
                                            {"needs-review-translation", false},
                                            {"needs-review-l10n", false},
                                            {"needs-review-adaptation", false},
                                            {"translated", true},
                                            {"final", true},
                                            {"signed-off", true},
                                            {"initial", false},
                                            {"reviewed", true},
                                            {"approved", true},
                                            {"fuzzy", false}}};

// Matches exactly, case included, so "Final" gives null. The pointer is into the static table and
// stays valid.
const State* stateNamed(std::string_view name) {
  const auto found = std::find_if(kStates.begin(), kStates.end(),
                                  [&](const State& state) { return state.name == name; });
  return found == kStates.end() ? nullptr : &*found;
}

}  // namespace

bool isKnownState(std::string_view name) {
  return stateNamed(name) != nullptr;
}

bool isTranslatedState(std::string_view name) {
  // An unknown or empty name yields null and so counts as not translated.
  const State* state = stateNamed(name);
  return state != nullptr && state->translated;
}

std::string knownStateList() {
  std::string list;
  for (const State& state : kStates) {
    list += (list.empty() ? "" : ", ") + std::string(state.name);
  }
  return list;
}

AcceptedStates::AcceptedStates(const std::set<std::string>& extra) {
  for (const std::string& name : extra) {
    // The set iterates in sorted order, so with several unknown names the error gives the
    // alphabetically first.
    if (!isKnownState(name)) {
      throw ExchangeError("--accept-state: no format has the state \"" + name +
                          "\" (states: " + knownStateList() + ")");
    }
    extra_.insert(name);
  }
}

bool AcceptedStates::accepts(std::string_view state) const {
  // "fuzzy" passes only if it is in extra_, "final" always.
  return isTranslatedState(state) || extra_.contains(state);
}

}  // namespace orv::tools
