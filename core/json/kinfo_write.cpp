// Record -> JSON text.
#include <cjson/cJSON.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "kinfo.h"

namespace {

// Copies the bytes instead of casting the pointer, since src is a plain byte position in the
// record and a cast would bring alignment and aliasing demands with it.
template <typename T>
T load(const uint8_t *src) {
  T v;
  std::memcpy(&v, src, sizeof v);
  return v;
}

// One numeric value as a JSON number. 32-bit fields print unsigned, 32-bit
// array elements signed.
cJSON *number(int32_t type, const uint8_t *src, bool element) {
  switch (type) {
    case KINFO_TYPE_U8:
      return cJSON_CreateNumber(load<uint8_t>(src));
    case KINFO_TYPE_U16:
      return cJSON_CreateNumber(load<uint16_t>(src));
    case KINFO_TYPE_INT:
      // The same bits give two texts: -1 prints as 4294967295 in a plain field and as -1 in an
      // array. Both are exact in a double, and the reader's modulo 2^32 turns both back into the
      // same 32 bits.
      return element ? cJSON_CreateNumber(load<int32_t>(src)) : cJSON_CreateNumber(load<uint32_t>(src));
    case KINFO_TYPE_FLOAT:
      return cJSON_CreateNumber(load<float>(src));
    case KINFO_TYPE_DOUBLE:
      return cJSON_CreateNumber(load<double>(src));
    default:
      return nullptr;
  }
}

cJSON *write_table(const kinfo *table, const uint8_t *record);

cJSON *write_array(const kinfo &row, const uint8_t *src) {
  const int32_t et = row.elem_type;
  const bool is_number = et >= KINFO_TYPE_U8 && et <= KINFO_TYPE_DOUBLE;
  if (!is_number && et != KINFO_TYPE_OBJECT) {
    std::printf(" %d Not Support\n", et);
    return nullptr;
  }
  if (et == KINFO_TYPE_OBJECT && row.sub_key == nullptr) {
    std::printf("ERROR: kinfo[i].sub_key should not be NULL\n");
    return nullptr;
  }
  const uint32_t esize = kinfo_elem_size(et, row.sub_key);
  if (esize == 0) return nullptr;
  cJSON *array = cJSON_CreateArray();
  // The second condition keeps reads inside the field when count is too large: with 4-byte
  // elements and a field_size of 10, i = 2 would need 12 bytes, so two elements are written.
  for (uint32_t i = 0; i < row.count && (i + 1) * esize <= row.field_size; ++i) {
    const uint8_t *at = src + i * esize;
    cJSON *elem = et == KINFO_TYPE_OBJECT ? write_table(row.sub_key, at) : number(et, at, true);
    if (elem != nullptr) cJSON_AddItemToArray(array, elem);
  }
  return array;
}

// Offsets are relative to the record passed in, which is why a nested object or array element is
// written by calling this again with its own address as the base.
cJSON *write_table(const kinfo *table, const uint8_t *record) {
  cJSON *object = cJSON_CreateObject();
  for (const kinfo *row = table; row->key != nullptr; ++row) {
    const uint8_t *src = record + row->offset;
    cJSON *item = nullptr;
    switch (row->type) {
      case KINFO_TYPE_U8:
      case KINFO_TYPE_U16:
      case KINFO_TYPE_INT:
      case KINFO_TYPE_FLOAT:
      case KINFO_TYPE_DOUBLE:
        item = number(row->type, src, false);
        break;
      case KINFO_TYPE_STRING: {
        // The field need not be terminated: never read past its size.
        const char *s = reinterpret_cast<const char *>(src);
        // The temporary string adds the terminator that cJSON_CreateString needs: a 4-byte field
        // filled with "abcd" prints all four characters.
        item = cJSON_CreateString(std::string(s, strnlen(s, row->field_size)).c_str());
        break;
      }
      case KINFO_TYPE_OBJECT:
        if (row->sub_key != nullptr) item = write_table(row->sub_key, src);
        break;
      case KINFO_TYPE_ARRAY:
        item = write_array(*row, src);
        break;
      default:  // unknown row types are skipped
        break;
    }
    // The object takes ownership of item. A row that produced none simply has no member in the
    // text.
    if (item != nullptr) cJSON_AddItemToObject(object, row->key, item);
  }
  return object;
}

}  // namespace

char *cjson_object2string(const kinfo *table, const void *record) {
  if (table == nullptr || record == nullptr) return nullptr;
  cJSON *root = write_table(table, static_cast<const uint8_t *>(record));
  char *text = cJSON_Print(root);
  // Deleting the root frees the whole tree; the printed text is a separate allocation and outlives
  // it.
  cJSON_Delete(root);
  return text;
}
