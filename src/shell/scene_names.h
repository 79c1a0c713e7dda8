// The names the scenes are registered and entered by.
#pragma once

namespace shell::scene {

inline constexpr char menu[] = "sceneMenu";
inline constexpr char game[] = "sceneGame";
inline constexpr char retry[] = "retry";  // starts a fresh run

}  // namespace shell::scene
