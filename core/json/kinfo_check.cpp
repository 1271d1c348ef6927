// Consistency check of key-info tables against their records.
#include <cstdio>

#include "kinfo.h"

// Zero is the refusal value: strings, arrays and unknown types get it, and so does an object
// without a nested table. An object's size is read from the first row of sub, so an empty table,
// whose first row is the zeroed terminator, gives 0 too.
uint32_t kinfo_elem_size(int32_t elem_type, const kinfo *sub) {
  switch (elem_type) {
    case KINFO_TYPE_U8:
      return 1;
    case KINFO_TYPE_U16:
      return 2;
    case KINFO_TYPE_INT:
    case KINFO_TYPE_FLOAT:
      return 4;
    case KINFO_TYPE_DOUBLE:
      return 8;
    case KINFO_TYPE_OBJECT:
      return sub != nullptr ? sub[0].size : 0;
    default:
      return 0;
  }
}

namespace {

int bad(const kinfo &row, const char *why) {
  std::fprintf(stderr, "kinfo row \"%s\": %s\n", row.key, why);
  return -1;
}

int check_row(const kinfo &row, uint32_t record_size) {
  if (row.size != record_size) return bad(row, "record size differs from the first row");
  if (row.offset + row.field_size > row.size) return bad(row, "field lies outside the record");
  switch (row.type) {
    case KINFO_TYPE_U8:
    case KINFO_TYPE_U16:
    case KINFO_TYPE_INT:
    case KINFO_TYPE_FLOAT:
    case KINFO_TYPE_DOUBLE:
      if (row.field_size != kinfo_elem_size(row.type, nullptr)) return bad(row, "field size does not fit the type");
      return 0;
    case KINFO_TYPE_STRING:
      return row.field_size > 0 ? 0 : bad(row, "empty string field");
    case KINFO_TYPE_OBJECT:
      if (row.sub_key == nullptr) return bad(row, "object without a nested table");
      // Compared before descending, because the recursive call measures the nested rows only
      // against their own first row and could not notice a mismatch with this field.
      if (row.sub_key[0].size != row.field_size) return bad(row, "nested table describes another size");
      return kinfo_table_check(row.sub_key);
    case KINFO_TYPE_ARRAY: {
      const uint32_t esize = kinfo_elem_size(row.elem_type, row.sub_key);
      if (esize == 0) return bad(row, "unsupported element type");
      // Example: four U16 elements need 4 * 2 = 8 bytes, so a row with count 4 and field_size 6 is
      // refused.
      if (row.count * esize != row.field_size) return bad(row, "count * element size differs from the field size");
      return row.elem_type == KINFO_TYPE_OBJECT ? kinfo_table_check(row.sub_key) : 0;
    }
    default:
      return bad(row, "unknown type");
  }
}

}  // namespace

int kinfo_table_check(const kinfo *table) {
  if (table == nullptr || table[0].key == nullptr) {
    std::fprintf(stderr, "kinfo table is empty\n");
    return -1;
  }
  for (const kinfo *row = table; row->key != nullptr; ++row) {
    // A failure inside a nested table has already been printed there, so the -1 just travels up
    // without a second message.
    if (check_row(*row, table[0].size) != 0) return -1;
  }
  return 0;
}
