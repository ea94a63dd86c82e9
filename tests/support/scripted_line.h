// A caller's line for tests: scripted keys in, every byte out recorded. When the keys run out
// the input is gone, as when the board's connection ends; the output is still recorded, as a
// real line still carries it.
#pragma once

#include <cstdint>
#include <deque>
#include <string>

#include "platform/line.h"

namespace kesto {

class ScriptedLine : public Line {
 public:
  explicit ScriptedLine(std::string keys = {}) { Type(keys); }

  void Type(const std::string& keys) {
    for (char c : keys) keys_.push_back(static_cast<uint8_t>(c));
  }

  bool ReadByte(uint8_t* b) override {
    if (keys_.empty()) {
      gone_ = true;
      return false;
    }
    *b = keys_.front();
    keys_.pop_front();
    ++keys_read_;
    return true;
  }
  bool DiscardLine() override {
    uint8_t b;
    while (ReadByte(&b)) {
      if (b == '\r' || b == '\n') return true;
    }
    return false;
  }
  uint8_t LastArrivedByte() override {
    // A scripted byte "arrives" when it is queued; tests set it directly.
    return last_arrived_;
  }
  bool Gone() override { return gone_; }
  Status Write(const void* data, size_t n) override {
    if (fail_writes_) return Status::Error(kDosWriteError);
    ++writes_;
    output_.append(static_cast<const char*>(data), n);
    return Status::Ok();
  }
  bool CarrierDetected() override {
    ++carrier_checks_;
    if (carrier_checks_left_ == 0) return false;
    if (carrier_checks_left_ > 0) --carrier_checks_left_;
    return true;
  }
  void SetDtr(bool on) override { dtr_log_ += on ? '1' : '0'; }
  void SendByteDirect(uint8_t b) override { direct_.push_back(static_cast<char>(b)); }

  // The session's screen that holds output back until the door waits: what the test reads
  // includes what it holds, as a caller sees it once the door next waits.
  void ShownThrough(Line& screen) { screen_ = &screen; }

  // Test controls and observations.
  std::string& output() {
    ShowHeld();
    return output_;
  }
  std::string TakeOutput() {
    ShowHeld();
    std::string o;
    o.swap(output_);
    return o;
  }
  // Carrier present for n more checks, then gone; -1 = always present.
  void set_carrier_checks_left(int n) { carrier_checks_left_ = n; }
  void set_last_arrived(uint8_t b) { last_arrived_ = b; }
  void set_gone(bool g) { gone_ = g; }
  void set_fail_writes(bool f) { fail_writes_ = f; }
  const std::string& dtr_log() const { return dtr_log_; }
  const std::string& direct_bytes() const { return direct_; }
  int carrier_checks() const { return carrier_checks_; }
  size_t keys_left() const { return keys_.size(); }
  int writes() const { return writes_; }

 private:
  void ShowHeld() {
    if (screen_ != nullptr) IgnoreStatus(screen_->Flush());
  }

  Line* screen_ = nullptr;
  int writes_ = 0;
  std::deque<uint8_t> keys_;
  std::string output_;
  std::string dtr_log_;
  std::string direct_;
  bool gone_ = false;
  bool fail_writes_ = false;
  int carrier_checks_left_ = -1;
  int carrier_checks_ = 0;
  int keys_read_ = 0;
  uint8_t last_arrived_ = 0;
};

}  // namespace kesto
