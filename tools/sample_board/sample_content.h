// The words of the sample board: users, areas, subjects, message texts, the help text and
// the good-bye screens. Everything is plain code page 437 text; nothing here touches a file.
#pragma once

#include <string>
#include <vector>

#include "sample_board/sample_random.h"

namespace kesto {

// The board's users other than the caller, two words each; the first is the sysop.
const std::vector<std::string>& SampleUserNames();

// Directory name (at most 8 characters) and description of the index-th message area.
void SampleAreaNaming(int index, std::string* name, std::string* description);

// A subject of at most 30 characters.
std::string SampleSubject(SampleRandom& rng);
// "Re: " and the subject, at most 30 characters; a subject that already starts with "Re: "
// is kept as it is.
std::string ReplySubject(const std::string& subject);

// One message text: its lines, each ended by CR LF, appended to *text; returns the number of
// lines. A reply quotes a few words under the initials of the person it answers. No line
// starts with Ctrl-X, and no line holds CR, LF, Ctrl-Z or the byte E3h.
struct SampleBodyInput {
  std::string from;         // the writer, for the signature
  std::string quoted_from;  // empty unless the message answers someone
};
int AppendSampleBody(SampleRandom& rng, const SampleBodyInput& in, std::string* text);

// The help text shown by the door's H command.
std::vector<std::string> SampleHelpLines(const std::string& board_name,
                                         const std::string& packet_name);
// The BBS's good-bye screen, with colours (GTBYE.CBS) or plain (GTBYE.BBS).
std::vector<std::string> SampleGoodbyeLines(const std::string& board_name, bool ansi);

}  // namespace kesto
