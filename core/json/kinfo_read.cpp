// JSON text -> record.
#include <cjson/cJSON.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "kinfo.h"

namespace {

// The integer value of a JSON number taken modulo 2^32 (the library's own
// conversion would clamp to the int range instead).
uint32_t wrap32(double d) {
  if (!std::isfinite(d)) return 0;
  double r = std::fmod(std::trunc(d), 4294967296.0);
  if (r < 0) r += 4294967296.0;
  return static_cast<uint32_t>(r);
}

// Stores one JSON number into a field of a numeric type. Other JSON kinds leave
// the field as it is, and so does a number that the field cannot hold as a
// number (beyond the range of a float or a double: it would be printed as null).
void read_number(const cJSON *item, int32_t type, uint8_t *dst) {
  if (!cJSON_IsNumber(item)) return;
  const double d = item->valuedouble;
  if (!std::isfinite(d)) return;
  switch (type) {
    case KINFO_TYPE_U8: {
      const auto v = static_cast<uint8_t>(wrap32(d));
      std::memcpy(dst, &v, sizeof v);
      break;
    }
    case KINFO_TYPE_U16: {
      const auto v = static_cast<uint16_t>(wrap32(d));
      std::memcpy(dst, &v, sizeof v);
      break;
    }
    case KINFO_TYPE_INT: {
      const uint32_t v = wrap32(d);
      std::memcpy(dst, &v, sizeof v);
      break;
    }
    case KINFO_TYPE_FLOAT: {
      if (std::fabs(d) > std::numeric_limits<float>::max()) break;
      const auto v = static_cast<float>(d);
      std::memcpy(dst, &v, sizeof v);
      break;
    }
    case KINFO_TYPE_DOUBLE:
      std::memcpy(dst, &d, sizeof d);
      break;
    default:
      break;
  }
}

void read_table(const kinfo *table, const cJSON *object, uint8_t *record);

void read_string(const cJSON *item, const kinfo &row, uint8_t *dst) {
  if (!cJSON_IsString(item) || item->valuestring == nullptr || row.field_size == 0) return;
  const size_t n = strnlen(item->valuestring, row.field_size - 1);
  std::memset(dst, 0, row.field_size);
  std::memcpy(dst, item->valuestring, n);
}

void read_array(const cJSON *item, const kinfo &row, uint8_t *dst) {
  const int32_t et = row.elem_type;
  const bool number = et >= KINFO_TYPE_U8 && et <= KINFO_TYPE_DOUBLE;
  if (!number && et != KINFO_TYPE_OBJECT) {
    std::printf(" %d Not Support\n", et);
    return;
  }
  if (et == KINFO_TYPE_OBJECT && row.sub_key == nullptr) {
    std::printf("ERROR: kinfo[i].sub_key should not be NULL\n");
    return;
  }
  if (!cJSON_IsArray(item)) return;
  const uint32_t esize = kinfo_elem_size(et, row.sub_key);
  if (esize == 0) return;
  const int len = cJSON_GetArraySize(item);
  for (uint32_t i = 0; i < row.count && static_cast<int>(i) < len; ++i) {
    if ((i + 1) * esize > row.field_size) break;  // a table that overstates count
    const cJSON *elem = cJSON_GetArrayItem(item, static_cast<int>(i));
    uint8_t *at = dst + i * esize;
    if (et == KINFO_TYPE_OBJECT) {
      if (cJSON_IsObject(elem)) read_table(row.sub_key, elem, at);
    } else {
      read_number(elem, et, at);
    }
  }
}

void read_table(const kinfo *table, const cJSON *object, uint8_t *record) {
  for (const kinfo *row = table; row->key != nullptr; ++row) {
    const cJSON *item = cJSON_GetObjectItem(object, row->key);  // letter case ignored
    uint8_t *dst = record + row->offset;
    switch (row->type) {
      case KINFO_TYPE_U8:
      case KINFO_TYPE_U16:
      case KINFO_TYPE_INT:
      case KINFO_TYPE_FLOAT:
      case KINFO_TYPE_DOUBLE:
        if (item != nullptr) read_number(item, row->type, dst);
        break;
      case KINFO_TYPE_STRING:
        if (item != nullptr) read_string(item, *row, dst);
        break;
      case KINFO_TYPE_OBJECT:
        if (row->sub_key != nullptr && cJSON_IsObject(item)) read_table(row->sub_key, item, dst);
        break;
      case KINFO_TYPE_ARRAY:
        read_array(item, *row, dst);
        break;
      default:  // unknown row types are skipped
        break;
    }
  }
}

// Whether the member of each section of the table (a row that describes an
// object or an array) has that JSON kind, where it is present. A text whose
// sections have other kinds ({"capset": 5}) is not a text of this record.
bool sections_fit(const kinfo *table, const cJSON *object) {
  for (const kinfo *row = table; row->key != nullptr; ++row) {
    const cJSON *item = cJSON_GetObjectItem(object, row->key);
    if (item == nullptr) continue;
    if (row->type == KINFO_TYPE_OBJECT && !cJSON_IsObject(item)) return false;
    if (row->type == KINFO_TYPE_ARRAY && !cJSON_IsArray(item)) return false;
  }
  return true;
}

}  // namespace

void *cjson_string2object(const kinfo *table, const char *text, void *record) {
  if (table == nullptr || text == nullptr) return nullptr;
  cJSON *root = cJSON_Parse(text);
  if (root == nullptr) return nullptr;
  if (!cJSON_IsObject(root) || !sections_fit(table, root)) {
    cJSON_Delete(root);
    return nullptr;
  }
  if (record == nullptr) {
    record = std::calloc(1, table[0].size > 0 ? table[0].size : 1);
    if (record == nullptr) {
      cJSON_Delete(root);
      return nullptr;
    }
  }
  read_table(table, root, static_cast<uint8_t *>(record));
  cJSON_Delete(root);
  return record;
}
