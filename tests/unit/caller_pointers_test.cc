// The caller's pointer record found among many: across buffer refills, at the first and the
// last place, and not at all.
#include "msgbase/caller_pointers.h"

#include <gtest/gtest.h>

#include <string>

#include "msgbase/area_pointer_record.h"
#include "support/memory_env.h"

namespace kesto {
namespace {

// Builds count records back to back, with owner 77 only at caller_at. The others get 1000 + k, so
// none of them can match, and a caller_at of count or more leaves the caller out.
std::string Pointers(size_t count, size_t caller_at) {
  std::string bytes(count * AreaPointerRecord::kEncodedLength, '\0');
  for (size_t k = 0; k < count; ++k) {
    AreaPointerRecord r;
    r.Owner = k == caller_at ? 77 : 1000 + static_cast<int32_t>(k);
    // The remainder keeps the value within sixteen bits and makes it differ between neighbouring
    // records, so a read one place off shows up.
    r.LastRead = static_cast<int16_t>(k % 300);
    r.AccessPending = k == caller_at ? 1 : 0;
    r.Encode(reinterpret_cast<uint8_t*>(bytes.data()) + k * AreaPointerRecord::kEncodedLength);
  }
  return bytes;
}

TEST(CallerPointers, TheCallersRecordIsFoundWhereverItLies) {
  // Whole records that fit in 65536 bytes; the cases put the caller just before and just after
  // that boundary.
  const size_t per_buffer = 65536 / AreaPointerRecord::kEncodedLength;
  struct Case {
    size_t count, caller_at;
  };
  const Case cases[] = {{1, 0},
                        {10, 9},
                        {3 * per_buffer + 5, per_buffer - 1},
                        {3 * per_buffer + 5, per_buffer},
                        {3 * per_buffer + 5, 3 * per_buffer + 4}};
  for (const Case& c : cases) {
    MemoryEnv env;
    env.Put("AREA\\USER_MSG.CTL", Pointers(c.count, c.caller_at));
    CallerPointer p;
    ASSERT_TRUE(FindCallerPointer(env, "AREA", 77, &p).ok());
    EXPECT_TRUE(p.opened);
    EXPECT_EQ(p.index, c.caller_at) << c.count;
    EXPECT_EQ(p.last_read, static_cast<int16_t>(c.caller_at % 300)) << c.count;
    EXPECT_TRUE(p.access_pending) << c.count;
  }
  MemoryEnv env;
  // The caller's place lies past the last record, so no owner is 77, and the four bytes of "tail"
  // follow the last whole record.
  env.Put("AREA\\USER_MSG.CTL", Pointers(2 * per_buffer + 1, 2 * per_buffer + 7) + "tail");
  CallerPointer p;
  ASSERT_TRUE(FindCallerPointer(env, "AREA", 77, &p).ok());
  EXPECT_EQ(p.last_read, -1) << "no record of the caller; the partial tail is no record";
}

}  // namespace
}  // namespace kesto
