/*
 * Writes one sample message area: its directory, the members' pointer records with their hash
 * index, then the message headers and text files. The pointer step runs first because the message
 * step needs the caller's last-read number, both to set received marks and to count new mail.
 * While writing, it tallies in SampleArea what the caller should find there. Choices come from
 * generators built from the seed and the area index, so adding, dropping or moving a draw changes
 * what follows it.
 */
#include "sample_board/sample_area.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <system_error>

#include "msgbase/area_pointer_record.h"
#include "msgbase/message_control_record.h"
#include "msgbase/message_text_name.h"
#include "sample_board/civil_date.h"
#include "sample_board/drive_c_path.h"
#include "sample_board/host_writer.h"
#include "sample_board/sample_content.h"
#include "sample_board/sample_random.h"
#include "util/coding.h"

namespace kesto {

namespace {

// Parts 0 and 1 give the pointer and message steps separate streams, shared with no other area:
// area 2 gets 1008 and 1009. Extra draws for members therefore leave the messages' draws alone.
uint64_t AreaStream(int area, int part) { return 1000 + static_cast<uint64_t>(area) * 4 + part; }

struct Addressing {
  std::string from, to;
  bool priv = false;
};

// Who writes to whom: mostly public mail among the others, and a share of each case the
// door treats apart (private to the caller, private between others, public to the caller,
// the caller's own messages).
template <typename Other>
Addressing PickAddressing(SampleRandom& rng, const std::string& caller, Other other) {
  Addressing a;
  // The bounds are cumulative: of 100 values, 6 are private to the caller, 6 private between
  // others, 6 public to the caller, 5 from the caller and 77 ordinary public mail.
  int kind = static_cast<int>(rng.Below(100));
  if (kind < 6) {
    a.from = other();
    a.to = caller;
    a.priv = true;
  } else if (kind < 12) {
    a.from = other();
    // The tries are bounded because a short list may keep giving the sender; the check at the end
    // then turns the message into a public one to ALL.
    for (int tries = 0; tries < 8 && (a.to.empty() || a.to == a.from); ++tries) a.to = other();
    a.priv = true;
  } else if (kind < 18) {
    a.from = other();
    a.to = caller;
  } else if (kind < 23) {
    a.from = caller;
    a.to = rng.Percent(40) ? "ALL" : other();
    a.priv = a.to != "ALL" && rng.Percent(30);
  } else {
    a.from = other();
    a.to = rng.Percent(55) ? "ALL" : other();
  }
  if (a.to == a.from) {
    a.to = "ALL";
    a.priv = false;
  }
  return a;
}

class AreaWriter {
 public:
  // Keeps a reference to in and the error pointer, so both must outlive the writer.
  AreaWriter(const SampleAreaInput& in, std::string* error) : in_(in), error_(error) {}

  bool Write(SampleArea* area, int index);
  uint64_t bytes_written() const { return written_; }

 private:
  bool Finish(HostWriter* w) {
    written_ += w->bytes_written();
    return w->Close(error_);
  }
  bool WritePointers(SampleArea* area, int index, int* flags_pointer);
  bool WriteMessages(SampleArea* area, int index, int flags_pointer);

  const SampleAreaInput& in_;
  std::string* error_;
  uint64_t written_ = 0;
};

// USER_MSG.CTL and USER_MSG.IDX. *flags_pointer gets the pointer the received marks of the
// caller's messages follow (also for areas where the door sees none).
bool AreaWriter::WritePointers(SampleArea* area, int index, int* flags_pointer) {
  SampleRandom rng(in_.seed, AreaStream(index, 0));
  // Message numbers and last-read pointers are stored as int16_t, so the count must not pass
  // 32767. Shares of it round down: 33 percent of 50 messages is 16.
  const int n = area->messages;
  auto share = [&](int lo, int hi) { return n * rng.Between(lo, hi) / 100; };

  // Members in USER.CTL order: the sysop always, the others by chance; the caller's record
  // goes to a varying place, the last one in the second area.
  std::vector<int> members;
  for (size_t k = 0; k < in_.others.size(); ++k) {
    // In the first area the second of the others joins whatever the draw, because the loop below
    // marks that member as waiting for access.
    if (k == 0 || rng.Percent(70) || (index == 0 && k == 1)) members.push_back(in_.others[k]);
  }
  bool caller_has_record =
      area->role == SampleAreaRole::kTaken || area->role == SampleAreaRole::kPending || index == 4;
  // Stays -1 when the caller has no record here, which matches no position in the loop below.
  int caller_at = -1;
  if (caller_has_record) {
    caller_at = index == 1 ? static_cast<int>(members.size())
                           : static_cast<int>(rng.Below(static_cast<uint32_t>(members.size() + 1)));
    members.insert(members.begin() + caller_at, in_.caller_user);
  }

  std::vector<AreaPointerRecord> records;
  std::vector<uint16_t> hashes;
  *flags_pointer = share(30, 60);
  for (size_t k = 0; k < members.size(); ++k) {
    AreaPointerRecord r;
    r.Owner = in_.users[static_cast<size_t>(members[k])].number;
    for (uint8_t& b : r.Unused3) b = static_cast<uint8_t>(rng.Below(256));
    for (uint8_t& b : r.Unused12) b = static_cast<uint8_t>(rng.Below(256));
    uint16_t hash;
    // Hashes run from 1 to 65535 and are drawn again on a duplicate, so the index has one definite
    // order.
    do {
      hash = static_cast<uint16_t>(1 + rng.Below(65535));
    } while (std::find(hashes.begin(), hashes.end(), hash) != hashes.end());
    hashes.push_back(hash);
    r.HashCode = hash;
    if (static_cast<int>(k) == caller_at) {
      // The default case is reached only in the area with index 4, the one place where a caller of
      // any other role still has a record.
      switch (area->role) {
        case SampleAreaRole::kTaken:
          r.LastRead = static_cast<int16_t>(share(5, 66));
          break;
        case SampleAreaRole::kPending:
          r.LastRead = static_cast<int16_t>(share(0, 30));
          r.AccessPending = 1;
          break;
        default:  // a caller who left the area
          r.LastRead = static_cast<int16_t>(share(10, 50));
          r.Dropped = 1;
          break;
      }
      area->caller_record = caller_at;
      area->caller_dropped = r.Dropped == 1;
      area->caller_pending = r.AccessPending == 1;
      area->caller_last_read = r.Dropped == 1 ? -1 : r.LastRead;
      *flags_pointer = r.LastRead;
    } else {
      r.LastRead = static_cast<int16_t>(share(0, 100));
      r.Dropped = rng.Percent(10) ? 1 : 0;
      // Another member waits for access in the first area, beside the caller's own record.
      bool first_other = index == 0 && members[k] == in_.others[1];
      r.AccessPending = first_other || rng.Percent(5) ? 1 : 0;
    }
    records.push_back(r);
  }
  area->pointer_records = static_cast<int>(records.size());

  HostWriter ctl;
  if (!ctl.Create(area->dir_host + "/USER_MSG.CTL", error_)) return false;
  std::array<uint8_t, AreaPointerRecord::kEncodedLength> bytes;
  for (const AreaPointerRecord& r : records) {
    r.Encode(bytes.data());
    ctl.Write(bytes.data(), bytes.size());
  }
  if (!Finish(&ctl)) return false;

  // The index: record 0 unused, then one entry per pointer record in hash order, each
  // naming its record's position in its unused bytes.
  std::vector<size_t> order(records.size());
  // Positions are sorted, not records, because USER_MSG.CTL keeps its own order. Hashes 900, 40
  // and 300 give the order 1, 2, 0, and those numbers go into the index entries.
  for (size_t k = 0; k < order.size(); ++k) order[k] = k;
  std::sort(order.begin(), order.end(),
            [&](size_t x, size_t y) { return records[x].HashCode < records[y].HashCode; });
  HostWriter idx;
  if (!idx.Create(area->dir_host + "/USER_MSG.IDX", error_)) return false;
  std::array<uint8_t, PointerIndexRecord::kEncodedLength> ibytes;
  PointerIndexRecord unused;
  unused.Encode(ibytes.data());
  idx.Write(ibytes.data(), ibytes.size());
  for (size_t k : order) {
    PointerIndexRecord e;
    e.Dropped = records[k].Dropped;
    e.HashCode = records[k].HashCode;
    EncodeU16(e.Unused4, static_cast<uint16_t>(k));
    e.Encode(ibytes.data());
    idx.Write(ibytes.data(), ibytes.size());
  }
  return Finish(&idx);
}

bool AreaWriter::WriteMessages(SampleArea* area, int index, int flags_pointer) {
  SampleRandom rng(in_.seed, AreaStream(index, 1));
  const std::string& caller = in_.caller;
  auto other = [&]() -> const std::string& {
    uint32_t pick = rng.Below(static_cast<uint32_t>(in_.others.size()));
    return in_.users[static_cast<size_t>(in_.others[pick])].name;
  };

  HostWriter ctl;
  if (!ctl.Create(area->dir_host + "/MESSAGE.CTL", error_)) return false;
  std::array<uint8_t, MessageControlRecord::kEncodedLength> bytes;
  // This leading record makes message n the record at position n, counted from 0.
  MessageControlRecord zero;  // Base 0
  zero.Encode(bytes.data());
  ctl.Write(bytes.data(), bytes.size());

  // Recent messages, for replies: a fixed ring, so memory stays the same for any size.
  struct Recent {
    int number = 0;
    std::string from, subject;
  };
  std::array<Recent, 16> recent;
  int recent_count = 0;

  // Time is kept in minutes since 1970-01-01, so dividing by 1440 gives the day and the remainder
  // the time of day; a remainder of 605 is 10:05.
  int64_t minutes = (DaysFromCivil({1994, 1, 1}) + in_.seed % 365 + rng.Below(20)) * 1440 +
                    rng.Between(7 * 60, 18 * 60);
  HostWriter mes;
  std::string body;
  for (int n = 1; n <= area->messages; ++n) {
    MessageControlRecord r;
    r.Number = static_cast<int16_t>(n);
    Addressing who = PickAddressing(rng, caller, other);
    const std::string& from = who.from;
    const std::string& to = who.to;
    const bool priv = who.priv;

    // A message to somebody answers that person's recent message when there is one.
    const Recent* answered = nullptr;
    if (to != "ALL" && rng.Percent(70)) {
      for (int k = 0; k < recent_count && answered == nullptr; ++k) {
        // Searches from the newest back. Message n is kept in slot (n - 1) % 16, so for n = 20 the
        // search starts at slot 2, message 19, and can reach back to message 4.
        const Recent& c = recent[static_cast<size_t>((n - 2 - k) % 16)];
        if (c.from == to) answered = &c;
      }
    }
    std::string subject = answered ? ReplySubject(answered->subject) : SampleSubject(rng);
    if (answered) r.Reference[3] = static_cast<int16_t>(answered->number);

    minutes += rng.Between(4, 300);
    int64_t days = minutes / 1440;
    int minute_of_day = static_cast<int>(minutes % 1440);
    r.From.Set(from);
    r.To.Set(to);
    r.Subject.Set(subject);
    r.Date.Set(BbsDateText(CivilFromDays(days)));
    r.Time.Set(BbsTimeText(minute_of_day / 60, minute_of_day % 60));
    r.WeekDay = static_cast<uint8_t>(BbsWeekDay(days));
    r.Kind = priv ? 1 : (to == "ALL" && rng.Percent(8) ? 2 : 0);
    r.Killed = rng.Percent(4) ? 1 : 0;
    uint8_t flags = rng.Percent(80) ? 0 : (rng.Percent(50) ? 16 : 32);
    // Mail to the caller is marked up to the pointer: with 40, message 40 gets the bit and 41 does
    // not. Mail to ALL never gets it.
    if (to == caller ? n <= flags_pointer : to != "ALL" && rng.Percent(60)) flags |= 1;
    r.ReceivedFlags = flags;

    body.clear();
    // The body is made before the header is encoded because the header carries its line count.
    int lines = AppendSampleBody(rng, {from, answered ? answered->from : ""}, &body);
    EncodeU16(r.Unused114, static_cast<uint16_t>(lines));
    r.Encode(bytes.data());
    ctl.Write(bytes.data(), bytes.size());

    int slot = TextSlot(static_cast<int16_t>(n));
    if (slot == 0) {
      // Finished here although Create would also close it, because Create resets the byte count
      // and this adds it to the total first.
      if (mes.is_open() && !Finish(&mes)) return false;
      std::string dos = TextFileName(area->dir_dos, static_cast<int16_t>(n));
      if (!mes.Create(DriveCHostPath(in_.root, dos), error_)) return false;
    }
    mes.WriteLine(MarkerLine(slot));
    mes.Write(body);

    bool readable = r.Killed != 1 && (!priv || from == caller || to == caller);
    // At most one of these four counters rises per message, as sender and recipient always differ;
    // public mail between others raises none.
    if (r.Killed != 1) {
      if (priv && to == caller && from != caller) ++area->private_to_caller;
      if (priv && to != caller && from != caller) ++area->private_others;
      if (!priv && to == caller) ++area->public_to_caller;
      if (from == caller) ++area->from_caller;
    } else {
      ++area->killed;
    }
    // With a last-read number of 40, only messages from 41 on count. The caller's own messages
    // count as readable too.
    if (area->role == SampleAreaRole::kTaken && n > area->caller_last_read && readable) {
      ++area->new_readable;
      if (priv && to == caller && from != caller) ++area->new_private_to_caller;
    }

    // Must stay after the last use of answered, which may point into this very slot: message 20
    // can answer message 4, and both use slot 3.
    Recent& slot_entry = recent[static_cast<size_t>((n - 1) % 16)];
    slot_entry.number = n;
    slot_entry.from = from;
    slot_entry.subject = subject;
    recent_count = std::min(recent_count + 1, 16);
  }
  // The last text file is still open here; an area without messages never opened one.
  if (mes.is_open() && !Finish(&mes)) return false;
  return Finish(&ctl);
}

bool AreaWriter::Write(SampleArea* area, int index) {
  std::error_code ec;
  // Also creates the area directory itself, which the control files need; existing directories are
  // no error.
  std::filesystem::create_directories(area->dir_host + "/GTMSGS", ec);
  if (ec) {
    *error_ = "cannot create directory " + area->dir_host + "/GTMSGS: " + ec.message();
    return false;
  }
  int flags_pointer = 0;
  return WritePointers(area, index, &flags_pointer) && WriteMessages(area, index, flags_pointer);
}

}  // namespace

// The counters in area are only incremented, so they must start at zero. *bytes_written is a
// running total over calls and grows even when this area fails.
bool WriteSampleArea(const SampleAreaInput& in, int index, SampleArea* area,
                     uint64_t* bytes_written, std::string* error) {
  AreaWriter w(in, error);
  bool ok = w.Write(area, index);
  *bytes_written += w.bytes_written();
  return ok;
}

}  // namespace kesto
