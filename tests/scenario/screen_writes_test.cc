// What the door shows between two waits reaches the line as one write: a caller far away pays
// one round trip a screen, not one a colour change.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "support/mini_board.h"
#include "support/test_env.h"

namespace kesto {
namespace {

// Notes, at every key the door waits for, what it wrote since the last one and in how many
// writes.
class WaitRecordingLine : public ScriptedLine {
 public:
  using ScriptedLine::ScriptedLine;

  struct Shown {
    std::string text;
    int writes;
  };

  bool ReadByte(uint8_t* b) override {
    const std::string& out = output();
    if (out.size() > seen_) shown.push_back({out.substr(seen_), writes() - writes_seen_});
    seen_ = out.size();
    writes_seen_ = writes();
    return ScriptedLine::ReadByte(b);
  }

  // The text written before the last wait whose text holds needle, and its number of writes.
  Shown With(const std::string& needle) const {
    for (auto s = shown.rbegin(); s != shown.rend(); ++s) {
      if (s->text.find(needle) != std::string::npos) return *s;
    }
    return {"", 0};
  }

  std::vector<Shown> shown;

 private:
  size_t seen_ = 0;
  int writes_seen_ = 0;
};

TEST(ScreenWrites, TheMenuAndTheConfigurationScreenAreOneWriteEach) {
  MiniBoard b;
  b.WriteStandard();
  b.SetDropLine(MiniBoard::DropLine("JOHN", "DOE", "2400", /*ansi=*/true));
  auto line = std::make_unique<WaitRecordingLine>("c\rq\rq\r");
  WaitRecordingLine& recorded = *line;
  b.NewSession(std::make_unique<TestEnv>(b.HostEnv()), std::move(line), {});
  ASSERT_EQ(b.RunSession(), 0);

  // The menu shown again after the configuration menu (the first one follows start-up).
  const WaitRecordingLine::Shown menu = recorded.With("]onfig, [");
  EXPECT_TRUE(menu.text.starts_with("\r\n\r\n\x1b[1m\x1b[33m[")) << menu.text;
  EXPECT_EQ(menu.writes, 1) << menu.text;
  EXPECT_TRUE(menu.text.ends_with("uit: \x1b[0m")) << menu.text;
  const WaitRecordingLine::Shown screen = recorded.With("A maximum of");
  EXPECT_EQ(screen.writes, 1) << screen.text;
  // The whole screen, from the rule at its top to the prompt at its foot.
  EXPECT_NE(screen.text.find("Mailbag upload and download"), std::string::npos) << screen.text;
  EXPECT_NE(screen.text.find("identifaction"), std::string::npos) << screen.text;
  // Each key's echo is a write of its own, before the door waits for the next key.
  EXPECT_EQ(recorded.shown.at(1).text, "c");
  EXPECT_EQ(recorded.shown.at(1).writes, 1);
}

}  // namespace
}  // namespace kesto
