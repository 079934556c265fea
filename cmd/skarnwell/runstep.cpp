#include "runstep.h"

#include <fmt/format.h>

namespace skarnwell {
namespace {

// The first of a step's needs that the state lacks, as the error names it.
std::optional<std::string_view> missingNeed(const RunState& s, unsigned needs) {
  if ((needs & kNeedsNetBox) != 0 && !s.netbox) return "NetBox client";
  if ((needs & kNeedsSite) != 0 && !s.siteId) return "site";
  if ((needs & kNeedsNetwork) != 0 && !s.network) return "network definition";
  if ((needs & kNeedsDocument) != 0 && s.document.empty()) return "rendered document";
  return std::nullopt;
}

}  // namespace

StepResult<void> runStep(const Step& step, RunState& state) {
  return guarded(step.status, step.doing, [&]() -> StepResult<void> {
    if (auto missing = missingNeed(state, step.needs)) {
      return stepFailed(step.status, std::string(step.doing),
                        Error{fmt::format("internal error: no {} before this step", *missing)});
    }
    return step.run(state);
  });
}

}  // namespace skarnwell
