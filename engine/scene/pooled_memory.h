// Whether memory that is given back is kept for reuse (free lists of scene objects,
// components, routine frames and Bullet's blocks) or returned to the heap at once. Sanitizer
// builds return it, so that a use after free is still caught.
#pragma once

namespace engine {

#if defined(__SANITIZE_ADDRESS__)
inline constexpr bool POOLED_MEMORY = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
inline constexpr bool POOLED_MEMORY = false;
#else
inline constexpr bool POOLED_MEMORY = true;
#endif
#else
inline constexpr bool POOLED_MEMORY = true;
#endif

}  // namespace engine
