// The test program as the subreaper of everything its tests start (see test_reaper.cc).
#pragma once

namespace kesto::testing {

// Kills and reaps every process left under the test program; run after every test.
void EndEveryChild();

}  // namespace kesto::testing
