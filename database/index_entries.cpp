/*
 * Builds, compares and patches index entries, each a key followed by the record's position. The
 * field type decides where the position lies: after the padded text key, at byte 8 for floats, at
 * byte 4 for the rest. Building, reading and patching must agree on these offsets, and the size
 * must leave room for them.
 */
#include "database/index_entries.h"

#include "database/key_values.h"
#include "database/le_fields.h"

int EntrySize(const DbField& field) { return IndexEntrySize(field.type, field.leng); }

bool MakeIndexEntry(const DbField& field, std::string_view stored, std::int32_t position, std::string* entry) {
  // The zero fill ends the text key, because key.copy writes no terminator. Width 5 pads to 7, so
  // bytes 5 to 7 stay zero and the position starts at byte 8.
  entry->assign(static_cast<std::size_t>(EntrySize(field)), '\0');
  char* e = entry->data();
  switch (field.type) {
    case kFieldSTR: {
      const std::string key = TextKey(stored.substr(0, static_cast<std::size_t>(field.leng)));
      key.copy(e, key.size());
      StoreInt32(e + pad_len(field.leng) + 1, position);
      return true;
    }
    case kFieldFLT:
      StoreDouble(e, ReadDecimalPrefix(stored));
      StoreInt32(e + 8, position);
      return true;
    case kFieldDOL: {
      std::int32_t cents = 0;
      // A refused amount leaves cents at 0; the entry is still filled, and only the answer tells.
      bool ok = DollarCents(stored, &cents);
      StoreInt32(e, cents);
      StoreInt32(e + 4, position);
      return ok;
    }
    case kFieldDAT:
      StoreInt32(e, DateToLong(stored));
      StoreInt32(e + 4, position);
      return true;
    default:
      StoreInt32(e, IntegerKey(stored));
      StoreInt32(e + 4, position);
      return true;
  }
}

// The position takes no part, so equal keys answer 0 and a sort must break ties itself, as the
// index build does by record order.
int CompareIndexKeys(const DbField& field, const char* a, const char* b) {
  switch (field.type) {
    case kFieldSTR:
      for (int i = 0; i <= field.leng; ++i) {
        // Compared unsigned, bytes above 127 sort after ASCII.
        auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
        if (x != y) return x < y ? -1 : 1;
        if (x == 0) return 0;
      }
      return 0;
    case kFieldFLT: {
      double x = LoadDouble(a), y = LoadDouble(b);
      return x < y ? -1 : (y < x ? 1 : 0);
    }
    default: {
      std::int32_t x = LoadInt32(a), y = LoadInt32(b);
      return x < y ? -1 : (y < x ? 1 : 0);
    }
  }
}

std::int32_t EntryPosition(const DbField& field, const char* entry) {
  switch (field.type) {
    case kFieldSTR: return LoadInt32(entry + pad_len(field.leng) + 1);
    case kFieldFLT: return LoadInt32(entry + 8);
    default: return LoadInt32(entry + 4);
  }
}

void SetEntryPosition(const DbField& field, char* entry, std::int32_t position) {
  switch (field.type) {
    case kFieldSTR: StoreInt32(entry + pad_len(field.leng) + 1, position); return;
    case kFieldFLT: StoreInt32(entry + 8, position); return;
    default: StoreInt32(entry + 4, position); return;
  }
}
