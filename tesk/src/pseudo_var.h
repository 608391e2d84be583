#pragma once

// Pseudo-variables (`@name`, and `.`) as the evaluator sees them: a getter
// and a setter by name. The host registers its handlers through Inst; the
// adapters here turn them into this interface, converting values between the
// script and host forms.

#include <memory>
#include <string>

#include "tesk/context.h"
#include "tesk/error.h"
#include "tesk/inst.h"
#include "tesk/value.h"

namespace tesk {

class PseudoVar {
 public:
  virtual ~PseudoVar() = default;
  virtual Result<Value> get(const Context& ctx, const std::string& name) = 0;
  virtual Result<void> set(const Context& ctx, const std::string& name, const Value& v) = 0;
};

// A named host pseudo-variable; read-only unless the handler is modifiable.
std::shared_ptr<PseudoVar> hostPseudoVar(std::shared_ptr<PseudoVarHandler> handler);
// The host's fallback for names nothing else claims.
std::shared_ptr<PseudoVar> hostMissingPseudoVar(std::shared_ptr<MissingPseudoVarHandler> handler);

}  // namespace tesk
