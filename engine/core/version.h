#pragma once

// The engine's name as the interface shows it.
inline constexpr const char *kEngineName = "Vellamordaine v3.3";

// The author line of the UCI identification.
inline constexpr const char *kEngineAuthor = "the Vellamordaine developers";
