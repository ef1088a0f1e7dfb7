#pragma once

namespace upload {

// Returns after at least ms milliseconds, servicing the thread's events meanwhile without
// spinning; returns early only when the application is quitting.
void pacedWait(int ms);

} // namespace upload
