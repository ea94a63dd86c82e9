#pragma once

namespace kesto {

class DoorSession;

// Shows KESTO.HLP, paged with More prompts.
void HelpViewer(DoorSession& s);

}  // namespace kesto
