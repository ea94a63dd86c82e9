#include "packet/packet_file.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kesto {

Status PacketFile::Create(Env& env, const std::string& dos_path, const PacketHeader& h) {
  count_only_ = false;
  counted_ = 0;
  Status st = file_.Open(env, dos_path, OpenMode::kCreate, /*exclusive=*/true);
  if (!st.ok()) return st;
  return WriteHeader(h);
}

Status PacketFile::Open(Env& env, const std::string& dos_path) {
  count_only_ = false;
  counted_ = 0;
  return file_.Open(env, dos_path, OpenMode::kReadWrite, /*exclusive=*/true);
}

Status PacketFile::WriteHeader(const PacketHeader& h) {
  uint8_t rec[kPacketRecordLength];
  h.Encode(rec);
  return WriteRecord(0, rec);
}

Status PacketFile::WriteArea(uint16_t k, const AreaRecord& r) {
  uint8_t rec[kPacketRecordLength];
  r.Encode(rec);
  return WriteRecord(k, rec);
}

Status PacketFile::AppendArea(const AreaRecord& r, uint64_t* index) {
  uint8_t rec[kPacketRecordLength];
  r.Encode(rec);
  return file_.Append(rec, index);
}

Status PacketFile::RecordCount(uint64_t* count) {
  Status st = file_.Count(count);
  if (st.ok()) *count += counted_;
  return st;
}

Status PacketFile::Truncate(uint64_t records) {
  if (count_only_) {
    uint64_t in_file = 0;
    Status st = file_.Count(&in_file);
    if (!st.ok()) return st;
    if (records >= in_file) {
      counted_ = records - in_file;
      return Status::Ok();
    }
    counted_ = 0;
  }
  return file_.Truncate(records);
}

namespace {

constexpr size_t kLineLength = 80;

// Text records a stream of this many bytes takes: a 0 byte follows the last character unless
// the stream fills its last record exactly, and the empty stream still takes one record.
uint64_t TextRecordsFor(uint64_t bytes) {
  return bytes == 0 ? 1 : (bytes + kPacketRecordLength - 1) / kPacketRecordLength;
}

// A message's text stream, cut into records as they fill up.
class TextStream {
 public:
  // file null: the records are only counted.
  TextStream(RecordFile* file, std::string_view line_end) : file_(file), line_end_(line_end) {}

  Status AddLine(std::string_view line) {
    Status st = Put(line.substr(0, kLineLength));
    return st.ok() ? Put(line_end_) : st;
  }
  // Writes the last record; *records gets the number of text records written.
  Status Finish(uint16_t* records) {
    if (used_ > 0 || records_ == 0) {
      Status st = Emit();
      if (!st.ok()) return st;
      ++records_;
      used_ = 0;
    }
    *records = records_;
    return Status::Ok();
  }

 private:
  Status Put(std::string_view bytes) {
    while (!bytes.empty()) {
      size_t n = std::min(bytes.size(), kPacketRecordLength - used_);
      if (file_ != nullptr) std::memcpy(record_ + used_, bytes.data(), n);
      used_ += n;
      bytes.remove_prefix(n);
      if (used_ == kPacketRecordLength) {
        Status st = Emit();
        if (!st.ok()) return st;
        ++records_;
        used_ = 0;
      }
    }
    return Status::Ok();
  }

  // The record filled so far, its unused rest zero.
  Status Emit() {
    if (file_ == nullptr) return Status::Ok();
    std::memset(record_ + used_, 0, kPacketRecordLength - used_);
    return file_->Append(record_, nullptr);
  }

  RecordFile* file_;
  std::string_view line_end_;
  uint8_t record_[kPacketRecordLength] = {};
  size_t used_ = 0;
  uint16_t records_ = 0;
};

}  // namespace

Status PacketFile::AppendMessage(MessageRecord m, LineSource& next_line,
                                 std::string_view line_end, uint64_t max_records, bool* fitted,
                                 std::string_view cut_note) {
  *fitted = false;
  uint64_t at = 0;
  Status st = RecordCount(&at);
  if (!st.ok()) return st;
  // The text of bytes stream bytes fits behind the message record.
  const auto fits = [&](uint64_t bytes) { return at + 1 + TextRecordsFor(bytes) <= max_records; };
  if (!fits(0)) return Status::Ok();
  const uint64_t note_bytes =
      cut_note.empty() ? 0 : std::min(cut_note.size(), kLineLength) + line_end.size();
  uint8_t rec[kPacketRecordLength];
  if (count_only_) {
    ++counted_;
  } else {
    m.TextRecords = 0;
    m.Encode(rec);
    st = WriteRecord(at, rec);
    if (!st.ok()) return st;
  }
  TextStream stream(count_only_ ? nullptr : &file_, line_end);
  uint64_t bytes = 0;
  std::string_view line;
  while (next_line.Next(&line)) {
    const uint64_t line_bytes = std::min(line.size(), kLineLength) + line_end.size();
    // Room is kept for the note until the message is known to fit whole.
    if (!fits(bytes + line_bytes + note_bytes)) {
      if (cut_note.empty()) {
        if (!fits(bytes + line_bytes)) return Truncate(at);
      } else {
        // The line fits without the note only when it is the message's last.
        const std::string held(line.substr(0, kLineLength));
        std::string_view after;
        const bool last = fits(bytes + line_bytes) && !next_line.Next(&after);
        st = stream.AddLine(last ? std::string_view(held) : cut_note);
        if (!st.ok()) return st;
        break;
      }
    }
    bytes += line_bytes;
    st = stream.AddLine(line);
    if (!st.ok()) return st;
  }
  st = stream.Finish(&m.TextRecords);
  if (!st.ok()) return st;
  if (count_only_) {
    counted_ += m.TextRecords;
    *fitted = true;
    return Status::Ok();
  }
  m.Encode(rec);
  st = WriteRecord(at, rec);
  if (st.ok()) *fitted = true;
  return st;
}

}  // namespace kesto
