// GTMDIR.BBS lines as a caller of level B sees them: which are offered, which are broken, and
// the tag, directory and description of the rest.
#include <gtest/gtest.h>

#include <string>

#include "door/area_table.h"

namespace kesto {
namespace {

TEST(AreaListLine, OfferedMalformedAndFields) {
  using K = AreaListLine;
  struct Case {
    std::string line;
    AreaListLine::Kind kind;
    char tag;
    std::string dir, description;
  } cases[] = {
      {"B 1C:\\GT\\MSG\\GEN\\ General  Chatter", K::kArea, '1', "C:\\GT\\MSG\\GEN",
       "General  Chatter"},
      {"*B 2C:\\X   Desc", K::kArea, '2', "C:\\X", "Desc"},
      {"=C 3C:\\X Desc", K::kArea, '3', "C:\\X", "Desc"},  // a higher level letter is offered
      {"B 4C:\\X ", K::kArea, '4', "C:\\X", ""},
      {"A 1C:\\X Desc", K::kNotOffered, 0, "", ""},  // below the caller's level
      {" B 1C:\\X Desc", K::kNotOffered, 0, "", ""},
      {"", K::kNotOffered, 0, "", ""},
      {"*", K::kNotOffered, 0, "", ""},
      {"B 1C:\\X", K::kMalformed, 0, "", ""},   // no blank after the directory
      {"B:\\X Desc", K::kMalformed, 0, "", ""},  // the colon too early for a tag
      {"B 1 no drive", K::kMalformed, 0, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    AreaListLine got = ParseAreaListLine(c.line, 'B');
    EXPECT_EQ(got.kind, c.kind);
    EXPECT_EQ(got.tag, c.tag);
    EXPECT_EQ(got.dir, c.dir);
    EXPECT_EQ(got.description, c.description);
  }
}

}  // namespace
}  // namespace kesto
