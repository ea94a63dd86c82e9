/*
 * Supplies the words of the sample board: user and area names, subjects, message bodies, the help
 * text and the good-bye screens. Names, help and screens are fixed text shaped by their arguments,
 * while subjects and bodies are picked from the tables below with the generator passed in. The
 * caller owns that generator, so the order and number of draws made here are part of the output:
 * one draw more or less shifts whatever is drawn from it later. Body text is appended to the
 * caller's string with CR LF line ends, and the functions that append it return how many lines
 * they added.
 */
#include "sample_board/sample_content.h"

#include <cstddef>
#include "platform/ascii.h"

namespace kesto {

namespace {

// The row number is the area's position in GTMDIR.BBS, and RoleOf assigns roles by the same
// number, so moving a row changes its role: SYSOP at 2 and NETADMIN at 12 are the two that need
// level A. Directory names have at most eight characters, the DOS limit.
const char* const kAreaCatalogue[][2] = {
    {"LOCAL", "Local Chatter"},
    {"GENERAL", "General Discussion"},
    {"SYSOP", "Sysop's Back Room"},
    {"TECH", "Tech Talk & Help Desk"},
    {"FORSALE", "For Sale / Wanted"},
    {"GAMES", "Games [Door Players]"},
    {"HAMRADIO", "Amateur Radio"},
    {"PROGRAM", "Programmers' Corner"},
    {"MOVIES", "Movies and Television"},
    {"MUSIC", "Music Scene"},
    {"SPORTS", "Sports Talk"},
    {"COOKING", "Recipes and Cooking"},
    {"NETADMIN", "Network Coordinators"},
    {"GENEALOG", "Genealogy"},
    {"POLITICS", "Politics ~ Debate"},
    {"SCIFI", "Science Fiction"},
    {"PETS", "Pets and Animals"},
    {"AUTOS", "Cars and Trucks"},
    {"ASTRO", "Astronomy"},
    {"OS2", "OS/2 Users"},
};
// The table sizes are computed from the tables, so an added row is used at once. For the tables
// drawn from at random it also widens the range of the draw, which changes the text a given seed
// produces.
constexpr int kCatalogueSize = sizeof kAreaCatalogue / sizeof kAreaCatalogue[0];

// No entry may exceed 30 characters, since SampleSubject returns it uncut.
const char* const kSubjects[] = {
    "Hello everyone",
    "New user here",
    "Modem settings",
    "Looking for a good 2400 modem!",  // 30 characters, the longest a subject holds
    "Weekend plans",
    "Anyone going to the swap meet?",
    "Printer driver trouble",
    "Help with CONFIG.SYS",
    "Best pizza in town",
    "Upload ratio question",
    "Lost my password",
    "Tornado warning last night",
    "Selling a 386SX-16",
    "Chili recipe",
    "Need a null modem cable",
    "The big game on Sunday",
    "Star Trek rerun tonight",
    "Hard drive crashed again",
    "Thanks for the help",
    "Door game high scores",
    "Meeting at the library",
    "Coffee",
    "Virus scanner update",
    "Re-routing the phone line",
    "Memory manager settings",
    "Short wave listening",
    "Garage sale finds",
    "Does anyone still use BASIC?",
    "Local election",
    "Dog training tips",
    "Snow day",
    "Netmail not arriving",
    "Offline readers",
    "Sysop, are you there?",
    "Question about packets",
    "Old Fords",
    "Comet this week",
    "Pascal or C?",
    "Birthday",
    "Power outage",
};
constexpr int kSubjectCount = sizeof kSubjects / sizeof kSubjects[0];

// Entries carry no blanks at either end; AppendParagraph puts one blank between sentences and
// breaks lines at blanks.
const char* const kSentences[] = {
    "I tried that last week and it worked for me.",
    "Has anybody else seen this problem?",
    "The line was noisy again tonight, so I kept getting dropped.",
    "Thanks for the tip, I will give it a try this weekend.",
    "My brother-in-law says the new store downtown has them cheap.",
    "I think you need to set the port to 19200 and lock it there.",
    "Don't forget to turn off call waiting before you dial in.",
    "We had about six inches of snow here, and the roads were a mess.",
    "If you still have the manual, look in the appendix near the back.",
    "It took me three tries to get the file, but it finally came through.",
    "Count me in for Saturday.",
    "The sysop said the new hard drive should be in next month.",
    "That is the funniest thing I have read all week.",
    "Maybe we should start a separate area for that.",
    "I found an old copy on a floppy in the closet.",
    "You can get the latest version from the files section.",
    "Does anyone know a good repair shop for monitors?",
    "I used to have one of those, and it never gave me any trouble.",
    "My kids keep tying up the phone line in the evenings.",
    "The meeting starts at seven, bring a friend if you like.",
    "Sorry for the late reply, I was out of town.",
    "Let me know if you need a copy, I can leave it for you here.",
    "Try booting clean without the memory manager first.",
    "We went camping up at the lake and caught nothing but colds.",
    "That board in the next town closed down last month.",
    "I will bring the cables and you bring the pizza.",
    "It's a long story, but the short version is that it works now.",
    "Somebody left a great recipe in the files area.",
    "Is the swap meet still on for the first Sunday?",
    "Honestly I never liked that show much.",
    "The compiler choked on line 312 again.",
    "Keep the messages coming, this is the best area on the board.",
};
constexpr int kSentenceCount = sizeof kSentences / sizeof kSentences[0];

// Entries have no closing mark, because AppendSampleBody adds a question mark to the last quoted
// line only.
const char* const kQuotes[] = {
    "does anyone know how to fix this", "I have been looking everywhere for one",
    "what time does it start",          "I can't get it to dial out",
    "is this still for sale",           "it keeps locking up after a few minutes",
    "who won the game last night",      "how much are you asking for it",
};
constexpr int kQuoteCount = sizeof kQuotes / sizeof kQuotes[0];

// "JOHN DOE" gives "JD". Several blanks in a row do no harm, as they merely set start again, and
// an empty name gives an empty string.
std::string Initials(const std::string& name) {
  std::string out;
  bool start = true;
  for (char c : name) {
    if (c == ' ') {
      start = true;
    } else if (start) {
      out += c;
      start = false;
    }
  }
  return out;
}

// "JOHN DOE" gives "John". The first character is kept as stored and only the rest is lowered, so
// a word of one character, or none, comes back unchanged.
std::string FirstWordCapitalised(const std::string& name) {
  std::string w = name.substr(0, name.find(' '));
  if (w.size() > 1) w = w.substr(0, 1) + AsciiLower(std::string_view(w).substr(1));
  return w;
}

// A paragraph of sentences wrapped at width; width 0 leaves the paragraph as one line, the
// way some editors store it.
int AppendParagraph(SampleRandom& rng, size_t width, std::string* text) {
  std::string para;
  int sentences = rng.Between(1, 5);
  for (int i = 0; i < sentences; ++i) {
    // The test for an empty paragraph keeps a blank from leading the first sentence.
    if (!para.empty()) para += ' ';
    para += kSentences[rng.Below(kSentenceCount)];
  }
  if (width == 0) {
    *text += para;
    *text += "\r\n";
    // Counts as one line however long it is, because one line end was written.
    return 1;
  }
  int lines = 0;
  size_t pos = 0;
  while (pos < para.size()) {
    size_t end = para.size();
    // The search starts at pos + width, the character just past a full line, so a blank there
    // allows a line of exactly width characters. With width 60 and pos 0, a blank at index 60
    // gives 60 characters.
    if (end - pos > width) {
      end = para.rfind(' ', pos + width);
      // Without a blank after pos, rfind returns npos or a blank from an earlier line. Cutting at
      // the full width then keeps the loop moving forward; an end at or before pos would stall it
      // or make the length wrap around.
      if (end == std::string::npos || end <= pos) end = pos + width;
    }
    text->append(para, pos, end - pos);
    *text += "\r\n";
    ++lines;
    // Skipping the blanks at the break makes the next line start with a word, and keeps trailing
    // blanks from producing an empty line.
    pos = end;
    while (pos < para.size() && para[pos] == ' ') ++pos;
  }
  return lines;
}

}  // namespace

// The first name becomes the sysop unless the caller has it. PlanUsers divides by the number of
// names left after removing the caller, so the list needs at least two. The list is built on the
// first call and lives until the program ends, so the reference stays valid.
const std::vector<std::string>& SampleUserNames() {
  static const std::vector<std::string> kNames = {
      "WALTER BRIGGS", "MARGARET KLINE", "TONY RUIZ",     "DEBBIE NAKAMURA",
      "PAUL OKAFOR",   "SUSAN WEBER",    "GARY HOLLOWAY", "LINDA FITZGERALD",
      "RAY DUBOIS",    "KAREN SORENSEN", "MIKE PETROVIC", "BARBARA QUINTERO",
  };
  return kNames;
}

// index must not be negative, as it goes straight into the table.
void SampleAreaNaming(int index, std::string* name, std::string* description) {
  if (index < kCatalogueSize) {
    *name = kAreaCatalogue[index][0];
    *description = kAreaCatalogue[index][1];
    return;
  }
  // Index 20 is the first past the catalogue and gives "AREA0020" and "Message Area 20". Only the
  // directory name is padded.
  std::string digits = std::to_string(index);
  if (digits.size() < 4) digits.insert(0, 4 - digits.size(), '0');
  *name = "AREA" + digits;
  *description = "Message Area " + std::to_string(index);
}

std::string SampleSubject(SampleRandom& rng) { return kSubjects[rng.Below(kSubjectCount)]; }

// A subject that already starts with "Re: " is returned as it is, so answers to answers do not
// pile up prefixes. "Re-routing the phone line" lacks the colon and does get one. The cut at 30
// turns "Looking for a good 2400 modem!" into "Re: Looking for a good 2400 mo".
std::string ReplySubject(const std::string& subject) {
  if (subject.rfind("Re: ", 0) == 0) return subject;
  return ("Re: " + subject).substr(0, 30);
}

// lines must rise by one for each CR LF appended, so a change to the text needs the matching
// change to the count. Two quoted lines, a three-line paragraph and a "-- " signature give 2 + 1 +
// 3 + 1 + 1 = 8, the two single ones being empty lines.
int AppendSampleBody(SampleRandom& rng, const SampleBodyInput& in, std::string* text) {
  int lines = 0;
  // An empty quoted_from means there is nothing to quote, and no draws are made for this part.
  if (!in.quoted_from.empty()) {
    std::string prefix = " " + Initials(in.quoted_from) + "> ";
    int quoted = rng.Between(1, 2);
    for (int i = 0; i < quoted; ++i) {
      *text += prefix;
      *text += kQuotes[rng.Below(kQuoteCount)];
      *text += i + 1 == quoted ? "?\r\n" : "\r\n";
      ++lines;
    }
    *text += "\r\n";
    ++lines;
  }
  // Most writers wrap near the screen width; a few let lines run long.
  size_t width = rng.Percent(15) ? 0 : static_cast<size_t>(rng.Between(58, 79));
  int paragraphs = rng.Between(1, 3);
  for (int p = 0; p < paragraphs; ++p) {
    if (p > 0) {
      *text += "\r\n";
      ++lines;
    }
    lines += AppendParagraph(rng, width, text);
  }
  *text += "\r\n";
  ++lines;
  // One result in four falls to the default and leaves the message unsigned. In the first case
  // 0xC4 draws a horizontal line in the DOS character set.
  switch (rng.Below(4)) {
    case 0:
      *text += std::string(24, '\xC4') + "\r\n";
      *text += "  " + FirstWordCapitalised(in.from) + "\r\n";
      lines += 2;
      break;
    case 1:
      *text += "-- " + FirstWordCapitalised(in.from) + "\r\n";
      ++lines;
      break;
    case 2:
      *text += "Later,\r\n" + FirstWordCapitalised(in.from) + "\r\n";
      lines += 2;
      break;
    default:
      break;
  }
  return lines;
}

std::vector<std::string> SampleHelpLines(const std::string& board_name,
                                         const std::string& packet_name) {
  std::string title = "KESTO Mail Packet Door - " + board_name;
  // Centres the title in 79 columns: "Harbor Light BBS" makes it 41 characters, so the indent is
  // (79 - 41) / 2 = 19. The size test matters because the subtraction is unsigned and would wrap
  // for a longer title.
  std::string indent(title.size() < 79 ? (79 - title.size()) / 2 : 0, ' ');
  // The underline of 0xCD, a double line in the DOS character set, takes its length from the
  // title. The closing line names Local Chatter, which must remain a description in
  // kAreaCatalogue.
  return {
      indent + title,
      indent + std::string(title.size(), '\xCD'),
      "",
      "KESTO gathers the new messages of the areas you take on this board into one",
      "mail packet, so that you can read and answer them offline with your reader and",
      "send your replies back on your next call.",
      "",
      "The main menu:",
      "",
      "  [C]onfig   Change your door settings:",
      "               A  the transfer protocol (Xmodem, Ymodem, Ymodem batch, Zmodem",
      "                  and, when the sysop allows it, Ymodem-G);",
      "               B  unattended Zmodem download (the door hangs up afterwards);",
      "               C  the most messages bagged from any one area;",
      "               D  the largest packet, in kilobytes before compression;",
      "               E  bag the first or the last new messages of an area;",
      "               F  the older or the newer packet style of your reader;",
      "               G  the identification of your last uploaded mail bag.",
      "             Set your protocol before your first download.",
      "",
      "  [L]ist     Show who has used the door, and when.",
      "",
      "  [H]elp     Show this text.  [?] does the same.",
      "",
      "  [D]ownload Bag your new messages and send them to you as " + packet_name + ".RDR.",
      "             Your last-read pointers move on only after the packet arrives;",
      "             a failed download can be tried again in the same call.",
      "",
      "  [U]pload   Send your replies back as " + packet_name + ".PCK.  They are posted in",
      "             their areas at once.  A mail bag is imported only once.",
      "",
      "  [Q]uit     Leave the door and return to the board.",
      "",
      "  [G]oodbye  Leave the door and hang up (offered when the sysop enables it).",
      "",
      "While this text scrolls, Ctrl-C or Ctrl-K stops it; at the More prompt, N does.",
      "Private messages reach you only when they are addressed to you or written by",
      "you.  Areas marked Access Pending are waiting for the sysop's approval.",
      "",
      "Questions?  Leave a message to the sysop in the Local Chatter area.",
  };
}

// Run writes the colour form to GTBYE.CBS and the plain one to GTBYE.BBS.
std::vector<std::string> SampleGoodbyeLines(const std::string& board_name, bool ansi) {
  if (!ansi) {
    return {
        "", "  Thank you for calling " + board_name + "!",
        "", "  Your messages and replies are safe; see you next time.",
        "",
    };
  }
  // The leading reset clears colours left by earlier output, "0;32" drops the bold set for the
  // title, and the last reset keeps green from running on. A hex escape takes in any hex digits
  // that follow it, so text starting with a digit or a to f must not directly follow \xDB in the
  // same literal.
  return {
      "\x1b[0m",
      "\x1b[1;36m  \xDB\xDB \x1b[33mThank you for calling \x1b[37m" + board_name +
          "\x1b[33m! \x1b[36m\xDB\xDB",
      "",
      "\x1b[0;32m  Your messages and replies are safe; see you next time.\x1b[0m",
      "",
  };
}

}  // namespace kesto
