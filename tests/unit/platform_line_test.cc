/*
 * Runs the POSIX Line against real kernel objects: a pseudo-terminal pair, Unix socket pairs and
 * pipes. The Line holds one end and the test plays the caller on the other, sending bytes, closing
 * ends or raising signals and then checking what the Line reads, writes and reports. Two fixtures
 * own the terminal and pipe descriptors, and a test that closes one early sets its member to -1 so
 * that TearDown skips it. The signal tests raise within the test process, so later tests depend on
 * a new Line starting without the earlier signal.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "platform/line.h"
#include "platform/posix_line.h"

namespace kesto {
namespace {

using namespace std::chrono_literals;

// Reads what arrives on fd within the time limit.
std::string Drain(int fd, std::chrono::milliseconds limit = 200ms) {
  std::string got;
  struct pollfd p = {fd, POLLIN, 0};
  // A timeout gives 0 and ends the loop. A hang-up without data also ends it, since revents then
  // lacks POLLIN.
  while (::poll(&p, 1, static_cast<int>(limit.count())) > 0 && (p.revents & POLLIN)) {
    char buf[256];
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n <= 0) break;
    got.append(buf, static_cast<size_t>(n));
    // The full limit is spent only on waiting for the first bytes. After that, 50 ms of silence
    // counts as the end of the output.
    limit = 50ms;
  }
  return got;
}

// A short write fails too. ASSERT_EQ returns from Send only, so the calling test goes on after a
// failure.
void Send(int fd, const std::string& bytes) {
  ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Returns fewer than n bytes if the line ends first. ReadByte waits while the line is open, so
// asking for more than was sent would hang the test.
std::string ReadBytes(Line& line, size_t n) {
  std::string got;
  uint8_t b;
  while (got.size() < n && line.ReadByte(&b)) got += static_cast<char>(b);
  return got;
}

class PtyLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    // Taken before any Line exists, so it holds the mode that a Line has to put back.
    ASSERT_EQ(::tcgetattr(slave_, &cooked_), 0);
  }
  void TearDown() override {
    if (master_ >= 0) ::close(master_);
    ::close(slave_);
  }
  // EXPECT_EQ rather than ASSERT_EQ, because a fatal assertion cannot be used in a function that
  // returns a value.
  struct termios Now() {
    struct termios t;
    EXPECT_EQ(::tcgetattr(slave_, &t), 0);
    return t;
  }
  int master_ = -1, slave_ = -1;
  struct termios cooked_;
};

TEST_F(PtyLineTest, RawModeWhileTheLineLivesAndTheOldModeAfterwards) {
  ASSERT_TRUE(cooked_.c_lflag & ICANON);
  ASSERT_TRUE(cooked_.c_lflag & ECHO);
  {
    // The inner scope ends the Line before the mode is read again below.
    auto line = NewPosixLine(slave_, slave_);
    struct termios raw = Now();
    EXPECT_EQ(raw.c_lflag & (ECHO | ECHONL | ICANON | ISIG | IEXTEN), 0u);
    EXPECT_EQ(raw.c_iflag & (ICRNL | INLCR | IGNCR | IXON | IXOFF | ISTRIP), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    // VMIN 1 with VTIME 0 makes a read wait for at least one byte, with no timer.
    EXPECT_EQ(raw.c_cc[VMIN], 1);
    EXPECT_EQ(raw.c_cc[VTIME], 0);
  }
  struct termios after = Now();
  EXPECT_EQ(after.c_lflag, cooked_.c_lflag);
  EXPECT_EQ(after.c_iflag, cooked_.c_iflag);
  EXPECT_EQ(after.c_oflag, cooked_.c_oflag);
  EXPECT_EQ(after.c_cflag, cooked_.c_cflag);
}

TEST_F(PtyLineTest, RestoreTerminalPutsTheModeBackAtOnceAndOnlyOnce) {
  auto line = NewPosixLine(slave_, slave_);
  // The call names no line, so the mode to put back is kept outside the Line object.
  RestoreTerminal();
  EXPECT_EQ(Now().c_lflag, cooked_.c_lflag);
  // Someone else changes the terminal afterwards: a second restore leaves it alone.
  struct termios other = cooked_;
  // With ECHO off but ICANON still on, this mode differs from both the raw and the original one,
  // so a wrong restore of either kind would show.
  other.c_lflag &= ~static_cast<tcflag_t>(ECHO);
  ASSERT_EQ(::tcsetattr(slave_, TCSANOW, &other), 0);
  RestoreTerminal();
  EXPECT_EQ(Now().c_lflag, other.c_lflag);
  line.reset();
  EXPECT_EQ(Now().c_lflag, other.c_lflag) << "nor does the Line's end";
}

TEST_F(PtyLineTest, BytesPassUnchangedBothWaysWithoutEcho) {
  auto line = NewPosixLine(slave_, slave_);
  // The length is given so the count is fixed at ten. In the original mode \r would turn into \n,
  // 0x03 and 0x1A would raise signals, 0x11 and 0x13 would steer the output flow and 0x7F would
  // erase.
  const std::string keys = std::string("a\r\n\x03\x10\x1a\x11\x13\x7f\x1b", 10);
  Send(master_, keys);
  EXPECT_EQ(ReadBytes(*line, keys.size()), keys);
  ASSERT_TRUE(line->Write("x\r\ny\n\xC4", 6).ok());
  line->SendByteDirect(0x18);
  // An echo of the keys would stand ahead of the x, and output processing would turn the lone \n
  // into \r\n. The 0x18 comes last, so the direct byte did not overtake the Write before it.
  EXPECT_EQ(Drain(master_), "x\r\ny\n\xC4\x18") << "nothing echoed, no newline translation";
  EXPECT_FALSE(line->Gone());
}

TEST_F(PtyLineTest, LastArrivedByteTakesInWithoutConsuming) {
  auto line = NewPosixLine(slave_, slave_);
  EXPECT_EQ(line->LastArrivedByte(), 0);
  Send(master_, "ABC");
  // Gives all three bytes time to reach the slave side. A check made too early could see an
  // earlier byte as the last.
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(line->LastArrivedByte(), 'C');
  EXPECT_EQ(ReadBytes(*line, 3), "ABC");
  EXPECT_EQ(line->LastArrivedByte(), 'C') << "read bytes still count as the last arrived";
}

TEST_F(PtyLineTest, DiscardLineReadsOneEchoedLineThenGoesBackToRaw) {
  auto line = NewPosixLine(slave_, slave_);
  // The delay lets DiscardLine switch the terminal to ordinary input first. Bytes that arrive
  // while it is still raw would not be echoed, and the Drain below would miss them.
  std::thread typist([&] {
    std::this_thread::sleep_for(150ms);
    Send(master_, "anything\r");
  });
  EXPECT_TRUE(line->DiscardLine());
  typist.join();
  // The typed \r comes in as \n, which ends the line, and is echoed as \r\n.
  EXPECT_EQ(Drain(master_), "anything\r\n") << "ordinary input echoes";
  EXPECT_EQ(Now().c_lflag & (ICANON | ECHO), 0u);
  Send(master_, "k\r");
  EXPECT_EQ(ReadBytes(*line, 2), "k\r");
  EXPECT_EQ(Drain(master_, 100ms), "");
}

TEST_F(PtyLineTest, QueuedBytesCountFirstForDiscardLine) {
  auto line = NewPosixLine(slave_, slave_);
  Send(master_, "old\rnext");
  std::this_thread::sleep_for(50ms);
  // Called for its side effect: it moves all eight bytes into the Line's own queue. DiscardLine
  // must then find its line end there, using up "old\r" and leaving "next"; waiting on the
  // terminal instead would hang.
  line->LastArrivedByte();
  EXPECT_TRUE(line->DiscardLine());
  EXPECT_EQ(ReadBytes(*line, 4), "next");
}

TEST_F(PtyLineTest, ClosingTheFarEndIsTheEndOfTheLine) {
  auto line = NewPosixLine(slave_, slave_);
  EXPECT_TRUE(line->CarrierDetected());
  ::close(master_);
  master_ = -1;
  EXPECT_FALSE(line->CarrierDetected());
  uint8_t b;
  EXPECT_FALSE(line->ReadByte(&b));
  EXPECT_TRUE(line->Gone());
  // Write reports success although the bytes go nowhere, so callers learn of the end from Gone,
  // not from the status.
  EXPECT_TRUE(line->Write("lost", 4).ok());
  EXPECT_FALSE(line->DiscardLine());
}

// An ssh caller's pseudo-terminal has no modem lines: dropping DTR is the hang-up, so the
// door's wait for the carrier to go ends at once instead of when the caller gives up.
TEST_F(PtyLineTest, DroppingDtrHangsUpAPseudoTerminal) {
  auto line = NewPosixLine(slave_, slave_);
  ::write(master_, "k", 1);
  EXPECT_EQ(line->LastArrivedByte(), 'k');
  EXPECT_TRUE(line->CarrierDetected());
  line->SetDtr(true);
  EXPECT_TRUE(line->CarrierDetected());
  // The k has been taken in but not read. Carrier still drops, so a hang-up by DTR outweighs
  // waiting input.
  line->SetDtr(false);
  EXPECT_FALSE(line->CarrierDetected()) << "the caller is still there, but hung up";
  line->SetDtr(true);
  EXPECT_FALSE(line->CarrierDetected()) << "raising DTR again calls no one back";
  ASSERT_TRUE(line->Write("  Raising DTR...", 16).ok());
}

TEST(SocketLineTest, CarrierFollowsTheFarSideAndDtrDropShutsTheConnection) {
  int s[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s), 0);
  auto line = NewPosixLine(s[0], s[0]);
  EXPECT_TRUE(line->CarrierDetected());
  Send(s[1], "zq");
  EXPECT_TRUE(line->CarrierDetected()) << "waiting data counts as present";
  EXPECT_EQ(line->LastArrivedByte(), 'q');
  EXPECT_EQ(ReadBytes(*line, 2), "zq") << "neither check consumed a byte";
  ASSERT_TRUE(line->Write("hi", 2).ok());
  EXPECT_EQ(Drain(s[1]), "hi");

  line->SetDtr(false);
  char b;
  // s[0] is still open, so the 0 can only come from a shutdown of the connection. Without one,
  // this recv would block.
  EXPECT_EQ(::recv(s[1], &b, 1, 0), 0) << "the far side sees the connection end";
  EXPECT_FALSE(line->CarrierDetected());
  EXPECT_TRUE(line->Write("dropped", 7).ok());
  ::close(s[1]);
  ::close(s[0]);
}

TEST(SocketLineTest, BytesQueuedBeforeTheDtrDropAreNoCarrier) {
  int s[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s), 0);
  auto line = NewPosixLine(s[0], s[0]);
  Send(s[1], "H more keys");
  EXPECT_EQ(line->LastArrivedByte(), 's');  // all of it taken in, none read
  // The first batch now sits in the Line's queue and this one stays in the socket. Bytes in either
  // place count as presence before the drop, and neither may do so after it.
  Send(s[1], "and unread");
  std::this_thread::sleep_for(20ms);
  EXPECT_TRUE(line->CarrierDetected());
  line->SetDtr(false);
  EXPECT_FALSE(line->CarrierDetected());
  ::close(s[1]);
  ::close(s[0]);
}

TEST(SocketLineTest, AFarSideThatOnlyStoppedSendingStillGetsTheOutput) {
  int s[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s), 0);
  auto line = NewPosixLine(s[0], s[0]);
  Send(s[1], "k");
  // Ends one direction only: the Line reads k and then the end of input, while s[1] can still
  // receive.
  ASSERT_EQ(::shutdown(s[1], SHUT_WR), 0);
  uint8_t b;
  ASSERT_TRUE(line->ReadByte(&b));
  EXPECT_FALSE(line->ReadByte(&b));
  // Gone speaks for the input here; the Write below still reaches the far side until s[1] is
  // closed altogether.
  EXPECT_TRUE(line->Gone());
  EXPECT_FALSE(line->CarrierDetected());
  EXPECT_TRUE(line->Write("seen", 4).ok());
  EXPECT_EQ(Drain(s[1]), "seen");
  ::close(s[1]);
  EXPECT_TRUE(line->Write("not seen", 8).ok()) << "a closed connection drops writes";
  EXPECT_TRUE(line->Write("again", 5).ok());
  ::close(s[0]);
}

TEST(SocketLineTest, FarSideClosingEndsCarrierAfterQueuedData) {
  int s[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, s), 0);
  auto line = NewPosixLine(s[0], s[0]);
  Send(s[1], "x");
  ::close(s[1]);
  // Unlike a DTR drop on the near side, a close by the far side keeps the carrier up until the
  // last queued byte is read.
  EXPECT_TRUE(line->CarrierDetected()) << "unread data is still there";
  EXPECT_EQ(ReadBytes(*line, 1), "x");
  EXPECT_FALSE(line->CarrierDetected());
  uint8_t b;
  EXPECT_FALSE(line->ReadByte(&b));
  EXPECT_TRUE(line->Gone());
  EXPECT_TRUE(line->Write("after", 5).ok()) << "a closed connection drops writes";
  ::close(s[0]);
}

// The Line reads from in_[0] and writes to out_[1]; the test keeps in_[1] and out_[0] as the
// caller's ends. Input ends only once in_[1] is closed and the pipe is empty.
class PipeLineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(::pipe2(in_, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out_, O_CLOEXEC), 0);
  }
  void TearDown() override {
    for (int fd : {in_[0], in_[1], out_[0], out_[1]}) {
      if (fd >= 0) ::close(fd);
    }
  }
  void CloseWriter() {
    ::close(in_[1]);
    in_[1] = -1;
  }
  int in_[2], out_[2];
};

TEST_F(PipeLineTest, TheEndOfInputIsTheEndOfTheLine) {
  auto line = NewPosixLine(in_[0], out_[1]);
  Send(in_[1], "k");
  EXPECT_TRUE(line->CarrierDetected());
  CloseWriter();
  EXPECT_TRUE(line->CarrierDetected()) << "the queued key is still to come";
  uint8_t b = 0;
  ASSERT_TRUE(line->ReadByte(&b));
  EXPECT_EQ(b, 'k');
  EXPECT_FALSE(line->ReadByte(&b));
  EXPECT_TRUE(line->Gone());
  EXPECT_FALSE(line->CarrierDetected());
  EXPECT_TRUE(line->Write("still", 5).ok());
  EXPECT_EQ(Drain(out_[0], 50ms), "still") << "the end of the input does not stop the output";
}

TEST_F(PipeLineTest, DiscardLineConsumesUpToTheLineEnd) {
  auto line = NewPosixLine(in_[0], out_[1]);
  Send(in_[1], "typed text\r\nY");
  EXPECT_TRUE(line->DiscardLine());
  // The \r alone ends the line on a pipe, so the \n after it is left for the next read.
  EXPECT_EQ(ReadBytes(*line, 2), "\nY");
  CloseWriter();
  EXPECT_FALSE(line->DiscardLine());
}

TEST_F(PipeLineTest, AClosedReaderDropsWritesWithoutFailing) {
  auto line = NewPosixLine(in_[0], out_[1]);
  ASSERT_TRUE(line->Write("seen", 4).ok());
  EXPECT_EQ(Drain(out_[0]), "seen");
  ::close(out_[0]);
  out_[0] = -1;
  // A write to a pipe without a reader raises SIGPIPE, which by default ends the process. The Line
  // has to drop the bytes and return success instead.
  EXPECT_TRUE(line->Write("unseen", 6).ok());
  EXPECT_TRUE(line->Write("again", 5).ok());
}

TEST_F(PipeLineTest, AFailedWriteIsTheEndOfTheLineThoughTheInputLasts) {
  // The input stays open, so the carrier it stands for is still there; the caller's side
  // of the output is gone. Keys that came before no longer count: nobody sees the screen.
  auto line = NewPosixLine(in_[0], out_[1]);
  Send(in_[1], "kk\r");
  EXPECT_EQ(line->LastArrivedByte(), '\r');
  ::close(out_[0]);
  out_[0] = -1;
  // Closing the reader goes unnoticed by itself; Gone changes only when a write meets the broken
  // pipe.
  EXPECT_FALSE(line->Gone());
  EXPECT_TRUE(line->Write("unseen", 6).ok());
  EXPECT_TRUE(line->Gone());
  uint8_t b = 0;
  EXPECT_FALSE(line->ReadByte(&b));
  EXPECT_FALSE(line->DiscardLine());
}

TEST_F(PipeLineTest, ATerminationSignalEndsABlockedRead) {
  auto line = NewPosixLine(in_[0], out_[1]);
  std::thread board([] {
    std::this_thread::sleep_for(200ms);
    ::raise(SIGTERM);  // handled on this thread; the reader wakes through the self-pipe
  });
  auto start = std::chrono::steady_clock::now();
  uint8_t b;
  EXPECT_FALSE(line->ReadByte(&b));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
  board.join();
  EXPECT_TRUE(line->Gone());
  EXPECT_FALSE(line->CarrierDetected());
  // These bytes stay in the pipe, because the old Line refuses to read after the signal. The next
  // Line picks them up below.
  Send(in_[1], "late");
  EXPECT_FALSE(line->ReadByte(&b)) << "a signal counts at once, even with data waiting";
  EXPECT_TRUE(line->Write("bye", 3).ok());
  EXPECT_EQ(Drain(out_[0], 50ms), "bye") << "what the line takes at once still goes";

  // A line made after the signal starts afresh.
  auto next = NewPosixLine(in_[0], out_[1]);
  EXPECT_FALSE(next->Gone());
  EXPECT_EQ(ReadBytes(*next, 4), "late");
}

// Fills the pipe's write end until it takes nothing more; returns how much went in.
size_t FillPipe(int fd) {
  // A blocking write would never return from a full pipe, so O_NONBLOCK is set for the filling
  // only. The old flags go back afterwards, because the Line must meet a blocking descriptor.
  int flags = ::fcntl(fd, F_GETFL);
  ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  // Whole blocks leave no small gap for a later four-byte write. On Linux with 4 KiB pages and the
  // default 64 KiB pipe, 16 blocks fit and total is 65536.
  std::string block(4096, 'f');
  size_t total = 0;
  for (;;) {
    ssize_t n = ::write(fd, block.data(), block.size());
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  ::fcntl(fd, F_SETFL, flags);
  return total;
}

TEST_F(PipeLineTest, AWriteWaitingForRoomEndsAtASignalAndDropsTheRest) {
  auto line = NewPosixLine(in_[0], out_[1]);
  const size_t full = FillPipe(out_[1]);
  // Written by the test thread while the board thread polls it, hence atomic. The string rescued
  // needs no such care, as it is read only after the join.
  std::atomic<bool> returned{false};
  std::string rescued;
  std::thread board([&] {
    std::this_thread::sleep_for(200ms);
    ::raise(SIGTERM);
    // A writer still stuck after that would hang the test: free it, and let the time fail.
    for (int i = 0; i < 300 && !returned; ++i) std::this_thread::sleep_for(10ms);
    // The loop waits up to 300 times 10 ms, about 3 s, before this drain. That exceeds the 2 s
    // bound below, so a writer freed this way still fails the test.
    if (!returned) rescued = Drain(out_[0]);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(line->Write("lost", 4).ok());
  returned = true;
  // The signal comes 200 ms after the board thread starts, which may be a little before start is
  // taken; 150 ms leaves room for that.
  EXPECT_GE(std::chrono::steady_clock::now() - start, 150ms) << "it waited for room first";
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  board.join();
  ASSERT_EQ(rescued, "");

  // From now on nothing waits: a write the full line cannot take returns at once.
  const auto again = std::chrono::steady_clock::now();
  EXPECT_TRUE(line->Write("more", 4).ok());
  EXPECT_LT(std::chrono::steady_clock::now() - again, 1s);
  std::string got = Drain(out_[0]);
  // Both "lost" and "more" were dropped whole; even one byte of either would make got longer than
  // full.
  EXPECT_EQ(got.size(), full) << "only what was there before the signal";
  // A line with room takes what it can at once.
  EXPECT_TRUE(line->Write("room", 4).ok());
  EXPECT_EQ(Drain(out_[0], 50ms), "room");
}

TEST_F(PipeLineTest, TheOutputIsLeftBlockingForTheProgramsTheDoorStarts) {
  auto line = NewPosixLine(in_[0], out_[1]);
  // O_NONBLOCK belongs to the open file description, which child processes share, so a flag left
  // behind would change how their writes behave.
  ASSERT_EQ(::fcntl(out_[1], F_GETFL) & O_NONBLOCK, 0);
  ASSERT_TRUE(line->Write("x", 1).ok());
  EXPECT_EQ(::fcntl(out_[1], F_GETFL) & O_NONBLOCK, 0);
  // A descriptor the board made non-blocking stays so.
  ::fcntl(out_[1], F_SETFL, ::fcntl(out_[1], F_GETFL) | O_NONBLOCK);
  ASSERT_TRUE(line->Write("y", 1).ok());
  EXPECT_NE(::fcntl(out_[1], F_GETFL) & O_NONBLOCK, 0);
  EXPECT_EQ(Drain(out_[0]), "xy");
}

TEST_F(PipeLineTest, AHangUpSignalCountsAsLossOfCarrier) {
  // The Line must exist before the signal is raised, since the default action of SIGHUP would end
  // the test program.
  auto line = NewPosixLine(in_[0], out_[1]);
  EXPECT_TRUE(line->CarrierDetected());
  ::raise(SIGHUP);
  EXPECT_FALSE(line->CarrierDetected());
  EXPECT_TRUE(line->Gone());
  // The input is open and empty, so without the signal this call would wait for a line.
  EXPECT_FALSE(line->DiscardLine());
}

}  // namespace
}  // namespace kesto
