#pragma once

// Wall clock in seconds with millisecond resolution, for search timing. It
// never goes backwards (a steady clock), so a change of the system time
// during a search cannot stop it early or late.
double wall_seconds();
