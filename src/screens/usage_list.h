#pragma once

namespace kesto {

class DoorSession;

// The list of the door's users, paged with More prompts.
void UsageList(DoorSession& s);

}  // namespace kesto
