#pragma once

// The engine's name as the interface shows it.
inline constexpr const char *kEngineName = "Vellamordaine v3.3";
