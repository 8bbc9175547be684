#include "effects/EffectModule.h"

namespace slidesaver {

// Filled by the effect families.
std::span<const EffectInfo> Effects() { return {}; }

const EffectInfo* FindEffect(std::int32_t code) {
  for (const EffectInfo& effect : Effects()) {
    if (effect.code == code) return &effect;
  }
  return nullptr;
}

}  // namespace slidesaver
