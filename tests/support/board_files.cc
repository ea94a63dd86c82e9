/*
 * Turns records into the byte images of the board's files: each record encodes itself into a
 * buffer of its fixed length, and the results are joined in order with nothing between them.
 * Record n of an image therefore starts at n * kEncodedLength, which is how DecodeControl finds
 * one again.
 */
#include "support/board_files.h"

namespace kesto {
namespace {

template <typename Record>
std::string Encode(const Record& r) {
  uint8_t raw[Record::kEncodedLength];
  r.Encode(raw);
  return std::string(reinterpret_cast<const char*>(raw), sizeof raw);
}

template <typename Record>
std::string EncodeAll(const std::vector<Record>& records) {
  std::string bytes;
  for (const Record& r : records) bytes += Encode(r);
  return bytes;
}

}  // namespace

std::string HostUserFileBytes(const std::vector<HostUserRecord>& users) {
  return EncodeAll(users);
}

std::string EncodeControl(const MessageControlRecord& r) { return Encode(r); }

std::string ControlFileBytes(const std::vector<MessageControlRecord>& records) {
  return EncodeAll(records);
}

// The index is not checked against the image: bytes must hold at least (index + 1) *
// kEncodedLength bytes.
MessageControlRecord DecodeControl(const std::string& bytes, size_t index) {
  MessageControlRecord r;
  r.Decode(reinterpret_cast<const uint8_t*>(bytes.data()) +
           index * MessageControlRecord::kEncodedLength);
  return r;
}

std::string PointerFileBytes(const std::vector<AreaPointerRecord>& records) {
  return EncodeAll(records);
}

std::string IndexFileBytes(const std::vector<PointerIndexRecord>& records) {
  return EncodeAll(records);
}

std::vector<AreaPointerRecord> PatternPointers(int count, uint8_t seed) {
  std::vector<AreaPointerRecord> records(static_cast<size_t>(count));
  uint8_t next = seed;
  for (AreaPointerRecord& r : records) {
    uint8_t raw[AreaPointerRecord::kEncodedLength];
    // next carries on from record to record and wraps after 255, so with seed 250 the seventh byte
    // is 0.
    for (uint8_t& b : raw) b = next++;
    r.Decode(raw);
  }
  return records;
}

std::string EncodeDoorUser(const DoorUserRecord& r) { return Encode(r); }

std::string DoorUserFileBytes(const std::vector<DoorUserRecord>& callers) {
  DoorUserRecord prime;
  prime.Marker = 0x1A;
  prime.Name = "RECORD PRIME";
  return Encode(prime) + EncodeAll(callers);
}

}  // namespace kesto
