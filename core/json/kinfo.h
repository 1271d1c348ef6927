#pragma once
// Binding between fixed-layout parameter records and their JSON text.
//
// A static key-info table per record lists, row by row, the JSON member name,
// the value type and the place of each field in the record. A row whose key is
// NULL (all zeros) ends the table. Tables are written with the KINFO_* macros
// below, for example:
//
//   static const kinfo point_kinfo[] = {
//       KINFO_INT(point, x, "x"),
//       KINFO_INT(point, y, "y"),
//       KINFO_END,
//   };
#include <cstddef>
#include <cstdint>

// Value types of a row (and element types of an array row).
enum : int32_t {
  KINFO_TYPE_U8 = 1,      // 8-bit unsigned integer
  KINFO_TYPE_U16 = 2,     // 16-bit integer, written unsigned
  KINFO_TYPE_INT = 3,     // 32-bit integer, written unsigned (array elements signed)
  KINFO_TYPE_FLOAT = 4,   // float
  KINFO_TYPE_DOUBLE = 5,  // double
  KINFO_TYPE_STRING = 6,  // char array of field_size bytes
  KINFO_TYPE_OBJECT = 7,  // nested record described by sub_key
  KINFO_TYPE_ARRAY = 8,   // count elements of elem_type
};

struct kinfo {
  uint32_t size;         // size of the record the table describes (same in every row)
  int32_t type;          // KINFO_TYPE_*
  const char *key;       // JSON member name; NULL ends the table
  uint32_t offset;       // byte offset of the field in the record
  uint32_t field_size;   // bytes the field occupies (arrays: count * element size)
  const kinfo *sub_key;  // nested table (objects, arrays of objects)
  uint32_t count;        // elements of an array
  int32_t elem_type;     // element type of an array
};

// Parses text and fills record through table. Members are looked up by key
// without regard to letter case; a missing member leaves its field unchanged,
// and so does a member of another JSON kind than the row's type, and a number
// that its field cannot hold as a number (beyond the float range for a float,
// beyond the double range for any field). A 32-bit integer is taken modulo
// 2^32, so a negative field that was printed as its unsigned value reads back
// as the same negative value.
// A NULL record makes the call allocate one of the table's record size (zeroed;
// release it with free()). Returns the record, or NULL when text is not a JSON
// object or one of its sections (a top-level member whose row is an object or
// an array) has another JSON kind: such a text holds nothing of this record.
// The record is then untouched.
void *cjson_string2object(const kinfo *table, const char *text, void *record);

// Prints record as a formatted JSON object, one member per row in table order.
// Returns a malloc'ed text (release it with free()), or NULL on failure.
char *cjson_object2string(const kinfo *table, const void *record);

// Checks a table against its record: every row lies inside the record, element
// sizes match their types, nested tables describe records of the field's size.
// Returns 0 when sound, else -1 after printing the first bad row on stderr.
// Meant for the tests of each module that owns a table.
int kinfo_table_check(const kinfo *table);

// Size in bytes of one element of an array row's element type (0: unsupported).
uint32_t kinfo_elem_size(int32_t elem_type, const kinfo *sub);

#define KINFO_FIELD_SIZE_(rec, member) static_cast<uint32_t>(sizeof(static_cast<rec *>(nullptr)->member))
#define KINFO_ROW_(rec, type, member, key, sub, count, etype)                                          \
  kinfo {                                                                                             \
    static_cast<uint32_t>(sizeof(rec)), (type), (key), static_cast<uint32_t>(offsetof(rec, member)), \
        KINFO_FIELD_SIZE_(rec, member), (sub), (count), (etype)                                       \
  }

#define KINFO_U8(rec, member, key) KINFO_ROW_(rec, KINFO_TYPE_U8, member, key, nullptr, 0, 0)
#define KINFO_U16(rec, member, key) KINFO_ROW_(rec, KINFO_TYPE_U16, member, key, nullptr, 0, 0)
#define KINFO_INT(rec, member, key) KINFO_ROW_(rec, KINFO_TYPE_INT, member, key, nullptr, 0, 0)
#define KINFO_FLOAT(rec, member, key) KINFO_ROW_(rec, KINFO_TYPE_FLOAT, member, key, nullptr, 0, 0)
#define KINFO_DOUBLE(rec, member, key) KINFO_ROW_(rec, KINFO_TYPE_DOUBLE, member, key, nullptr, 0, 0)
#define KINFO_STR(rec, member, key) KINFO_ROW_(rec, KINFO_TYPE_STRING, member, key, nullptr, 0, 0)
#define KINFO_OBJ(rec, member, key, sub) KINFO_ROW_(rec, KINFO_TYPE_OBJECT, member, key, sub, 0, 0)
// An array field (a C array member); etype is the element type, sub the table of
// the elements for KINFO_TYPE_OBJECT elements (nullptr otherwise).
#define KINFO_ARR(rec, member, key, etype, sub)                                                        \
  KINFO_ROW_(rec, KINFO_TYPE_ARRAY, member, key, sub,                                                  \
             static_cast<uint32_t>(sizeof(static_cast<rec *>(nullptr)->member) /                       \
                                   sizeof(static_cast<rec *>(nullptr)->member[0])),                     \
             etype)
#define KINFO_END \
  kinfo {}
