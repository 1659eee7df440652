// The review states translators' tools give a translation, as the exchange
// files name them: XLIFF 1.2's target `state` (a target without one is
// "approved" under `approved="yes"`, else "translated"), XLIFF 2.0's
// segment `state`, PO's `fuzzy` ("fuzzy"; any other PO translation is
// "translated"). By default a translation comes in only when its state says
// it is translated or better; the user may name further states to accept.
#ifndef ORV_TOOLS_EXCHANGE_REVIEWSTATES_H_
#define ORV_TOOLS_EXCHANGE_REVIEWSTATES_H_

#include <set>
#include <string>
#include <string_view>

namespace orv::tools {

/// Whether a format knows the state `name`.
bool isKnownState(std::string_view name);
/// Whether a translation in the state `name` comes in without being asked for:
/// translated, reviewed, final, signed-off, approved.
bool isTranslatedState(std::string_view name);
/// Every state, for messages: "new, needs-translation, ...".
std::string knownStateList();

/// The states a translation may be in to come in: the translated ones and
/// `extra`. Throws ExchangeError naming a state of `extra` no format knows.
class AcceptedStates {
 public:
  explicit AcceptedStates(const std::set<std::string>& extra = {});
  bool accepts(std::string_view state) const;

 private:
  std::set<std::string, std::less<>> extra_;
};

}  // namespace orv::tools

#endif  // ORV_TOOLS_EXCHANGE_REVIEWSTATES_H_
