// Fuzzes kesto-packet's readers: the input is read as a mail packet (plain and zipped), as a
// reply packet (plain and zipped, against a small table of offered areas and a stored bag
// ID), as a QWK reader's reply packet (its BBSID.MSG plain and a zipped FILE.REP, carried
// back against the same areas) and as a door user file. Nothing may crash, a packet that
// reads must also show and carry to QWK, and what rep carries back must read as the door
// reads a reply packet.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kesto_packet/bag_check.h"
#include "kesto_packet/bag_writer.h"
#include "kesto_packet/inputs.h"
#include "kesto_packet/qwk_writer.h"
#include "kesto_packet/rep_bag.h"
#include "kesto_packet/rep_reader.h"
#include "kesto_packet/show.h"

namespace {

std::vector<kesto::AreaRecord> Offered() {
  std::vector<kesto::AreaRecord> areas(2);
  areas[0].AreaDir = "C:\\GT\\MSG\\GENERAL";
  areas[1].AreaDir = kesto::ConcealPath("C:\\GT\\MSG\\LOCAL");
  return areas;
}

// What rep carries back holds only records the door's import takes: every reply and
// directive is read as one, and none is refused.
void CarryBack(const kesto::RepPacket& rep, const std::vector<kesto::AreaRecord>& offered) {
  kesto::PacketView packet;
  packet.areas = offered;
  const kesto::RepTranslation t = kesto::TranslateRep(rep, packet);
  if (t.records.empty()) return;
  const kesto::BagCheck check =
      kesto::CheckBag(kesto::BagText("FUZZ-2", t.records), offered, std::nullopt);
  if (check.records.size() != static_cast<size_t>(t.replies + t.directives)) std::abort();
  for (const kesto::CheckedRecord& r : check.records) {
    if (r.refused || r.cut_short) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  std::string error, member;

  kesto::PacketView packet;
  for (const char* name : {"SAMPLE.MSG", "SAMPLE.RDR"}) {
    if (kesto::LoadPacket(name, bytes, &packet, &member, &error)) {
      kesto::ShowOptions o;
      o.utf8 = o.colour = o.terminal = size % 2 == 0;
      if (kesto::ShowPacket(packet, name, member, o).empty()) std::abort();
      if (kesto::ShowPacketJson(packet, name, member, o).empty()) std::abort();
      if (kesto::QwkMembers(packet, "FUZZ", "Sysop").size() < 4) std::abort();
    }
  }

  static const std::optional<std::vector<kesto::AreaRecord>> offered = Offered();
  const std::optional<std::string> stored = std::string("FUZZ-1");
  kesto::BagCheck check = kesto::CheckBag(bytes, offered, stored);
  if (check.records.empty() && !check.duplicate) std::abort();  // at least one record is read
  kesto::ReplyArchive archive;
  if (kesto::LoadReplyArchive("SAMPLE.PCK", bytes, &archive, &error)) {
    kesto::CheckBag(archive.bag, std::nullopt, std::nullopt);
  }

  kesto::RepPacket rep;
  if (kesto::ReadRepMessages(bytes, &rep, &error)) CarryBack(rep, *offered);
  if (kesto::LoadRep("FUZZ.REP", bytes, &rep, &error)) CarryBack(rep, *offered);

  std::optional<std::string> id;
  kesto::StoredBagId(bytes, "JOHN DOE", &id, &error);
  return 0;
}
