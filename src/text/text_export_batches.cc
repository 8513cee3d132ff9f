// The export in batches: picking the next objects in name-key order from a walk over ".d01",
// gathering their attribute records from a walk over ".d02", and writing them.
#include "text/text_export_batches.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/data/rec_session.h"
#include "engine/data/rec_size_setting.h"
#include "engine/rec_little_endian.h"
#include "objstore/obj_codes.h"
#include "objstore/obj_enumerate.h"
#include "objstore/obj_record_format.h"

namespace {

// Two names in the order of the name key: bytes taken as signed, up to the terminator.
int compare_names(const char* a, const char* b) {
  for (;; ++a, ++b) {
    const auto x = static_cast<signed char>(*a);
    const auto y = static_cast<signed char>(*b);
    if (x != y) return x < y ? -1 : 1;
    if (x == 0) return 0;
  }
}

// A place in the name key: a name, and the place of its record in ".d01" (equal names come
// with the later record first).
struct key_place {
  const char* name;
  uint32_t record;
};

bool comes_before(const key_place& a, const key_place& b) {
  const int c = compare_names(a.name, b.name);
  return c != 0 ? c < 0 : a.record > b.record;
}

// The last object written, after which the next batch starts.
struct written_up_to {
  bool any = false;
  std::string name;
  uint32_t record = 0;
  key_place place() const { return {name.c_str(), record}; }
};

struct batch_object {
  uint32_t record;   // its place among the records of ".d01"
  int32_t id;
  size_t name_at;    // in the batch's text: the name and its zero, then the type and its zero
  size_t type_at;
};

struct object_batch {
  std::vector<batch_object> objects;
  std::vector<char> text;
  key_place place(const batch_object& o) const { return {text.data() + o.name_at, o.record}; }
};

size_t cost_of(size_t name_len, size_t type_len) {
  return sizeof(batch_object) + name_len + type_len + 2;
}

// Appends an object to the batch, its name and type copied into the batch's text: its cost.
size_t add_object(object_batch* b, uint32_t record, int32_t id, const char* name,
                  const char* type) {
  const size_t name_len = std::strlen(name), type_len = std::strlen(type);
  const size_t at = b->text.size();
  b->text.insert(b->text.end(), name, name + name_len + 1);
  b->text.insert(b->text.end(), type, type + type_len + 1);
  b->objects.push_back({record, id, at, at + name_len + 1});
  return cost_of(name_len, type_len);
}

// Sorts the batch in name-key order. Objects are picked in record order, which is often the
// order of their names already (objects created in name order): such a batch is left as it is.
void sort_batch(object_batch* b) {
  auto before = [b](const batch_object& x, const batch_object& y) {
    return comes_before(b->place(x), b->place(y));
  };
  if (std::is_sorted(b->objects.begin(), b->objects.end(), before)) return;
  std::sort(b->objects.begin(), b->objects.end(), before);
}

// Keeps the first objects of the sorted batch whose cost fits within keep (at least one), with
// their text copied afresh; the cost of what is kept.
size_t keep_front(object_batch* b, size_t keep) {
  object_batch kept;
  size_t cost = 0;
  for (const batch_object& o : b->objects) {
    const char* name = b->text.data() + o.name_at;
    const char* type = b->text.data() + o.type_at;
    if (!kept.objects.empty() &&
        cost + cost_of(std::strlen(name), std::strlen(type)) > keep)
      break;
    cost += add_object(&kept, o.record, o.id, name, type);
  }
  b->objects.swap(kept.objects);
  b->text.swap(kept.text);
  return cost;
}

// Picks from one walk over ".d01" the live objects that follow done in the name key, as many as
// fit within budget bytes (at least one), sorted: 0, or TEXT_EXPORT_USE_KEYS.
int pick_objects(obj_request* request, const written_up_to& done, size_t budget,
                 object_batch* b) {
  bool bounded = false;  // past a cut, only objects before the last one kept can join
  std::string bound_name;
  uint32_t bound_record = 0;
  size_t cost = 0;
  obj_record_walk walk;
  obj_scan_begin(request, &walk);
  for (uint32_t record = 0;; ++record) {
    const obj_scan_step step = obj_scan_object(request, &walk);
    if (step == OBJ_SCAN_END) break;
    if (step == OBJ_SCAN_FAILED) return TEXT_EXPORT_USE_KEYS;
    if (step != OBJ_SCAN_LIVE) continue;
    const char* name = obj_record_name(request->object_rec);
    const key_place here = {name, record};
    if (done.any && !comes_before(done.place(), here)) continue;
    if (bounded && !comes_before(here, {bound_name.c_str(), bound_record})) continue;
    cost += add_object(b, record, obj_record_id(request->object_rec), name,
                       obj_record_type(request->object_rec));
    if (cost > budget && b->objects.size() > 1) {
      // Over the budget: keep the first three quarters, and from now on only what comes before
      // their end. The quarter given up is what the walk may add before the next cut, so that
      // cuts stay few while a batch keeps most of its memory.
      sort_batch(b);
      cost = keep_front(b, budget - budget / 4);
      const batch_object& last = b->objects.back();
      bounded = true;
      bound_name = b->text.data() + last.name_at;
      bound_record = last.record;
    }
  }
  sort_batch(b);
  return OBJ_OK;
}

// The attribute records gathered for a batch, in the order they were read (ascending record
// address). Of each record only what the text needs is kept: the kind, the name, and the value
// text or the number.
struct attribute_store {
  struct entry {
    int32_t id;
    uint32_t at;  // in bytes
  };
  std::vector<entry> entries;
  std::vector<char> bytes;
  size_t cost = 0;
};

// Kept per attribute: kind (1 byte), name length and value length (2 bytes each), then the
// number (a double as it lies in memory, kinds other than c and x), the name and the value text.
constexpr size_t KEPT_HEAD_BYTES = 5;

size_t kept_length(const char* kept) {
  const size_t name_len = rec_get_u16(reinterpret_cast<const uint8_t*>(kept + 1));
  const size_t value_len = rec_get_u16(reinterpret_cast<const uint8_t*>(kept + 3));
  return KEPT_HEAD_BYTES + (attr_kind_has_text(kept[0]) ? 0 : sizeof(double)) + name_len +
         value_len;
}

void keep_attribute(attribute_store* s, int32_t id, const uint8_t* rec) {
  const char kind = attr_record_kind(rec);
  const uint16_t name_len = attr_record_name_len(rec);
  const uint16_t value_len = static_cast<uint16_t>(attr_record_text_value_len(rec));
  const size_t at = s->bytes.size();
  s->entries.push_back({id, static_cast<uint32_t>(at)});
  uint8_t head[KEPT_HEAD_BYTES + sizeof(double)];
  head[0] = static_cast<uint8_t>(kind);
  rec_put_u16(head + 1, name_len);
  rec_put_u16(head + 3, value_len);
  size_t head_len = KEPT_HEAD_BYTES;
  if (!attr_kind_has_text(kind)) {
    const double number = attr_record_number(rec);
    std::memcpy(head + KEPT_HEAD_BYTES, &number, sizeof number);
    head_len += sizeof number;
  }
  s->bytes.insert(s->bytes.end(), head, head + head_len);
  const char* text = attr_record_name(rec);
  s->bytes.insert(s->bytes.end(), text, text + name_len + value_len);
  s->cost += sizeof(attribute_store::entry) + head_len + name_len + value_len;
}

void put_kept_attribute(text_out* out, const char* kept) {
  const char kind = kept[0];
  const size_t name_len = rec_get_u16(reinterpret_cast<const uint8_t*>(kept + 1));
  const size_t value_len = rec_get_u16(reinterpret_cast<const uint8_t*>(kept + 3));
  const char* p = kept + KEPT_HEAD_BYTES;
  double number = 0.0;
  if (!attr_kind_has_text(kind)) {
    std::memcpy(&number, p, sizeof number);
    p += sizeof number;
  }
  text_out_attribute(out, p, name_len, kind, p + name_len, value_len, number);
}

// The ids of a batch's objects: a bitmap over their range where that is small, else a hash set.
struct id_set {
  int64_t low = 0;
  std::vector<uint64_t> bits;
  std::unordered_set<int32_t> others;
  bool bitmap = false;

  void fill(const std::vector<batch_object>& objects, size_t budget) {
    bits.clear();
    others.clear();
    if (objects.empty()) return;
    int64_t lo = objects.front().id, hi = lo;
    for (const batch_object& o : objects) {
      lo = std::min<int64_t>(lo, o.id);
      hi = std::max<int64_t>(hi, o.id);
    }
    const uint64_t words = static_cast<uint64_t>(hi - lo) / 64 + 1;
    bitmap = words * sizeof(uint64_t) <= budget / 8;
    low = lo;
    if (bitmap) bits.assign(words, 0);
    for (const batch_object& o : objects) {
      if (bitmap) {
        const uint64_t k = static_cast<uint64_t>(o.id - low);
        bits[k / 64] |= uint64_t{1} << (k % 64);
      } else {
        others.insert(o.id);
      }
    }
  }
  bool holds(int32_t id) const {
    if (!bitmap) return others.count(id) != 0;
    if (id < low) return false;
    const uint64_t k = static_cast<uint64_t>(id - low);
    return k / 64 < bits.size() && (bits[k / 64] >> (k % 64) & 1) != 0;
  }
};

// Removes the records of ids no longer gathered.
void drop_records(attribute_store* s, const id_set& ids) {
  std::vector<attribute_store::entry> kept;
  std::vector<char> bytes;
  size_t cost = 0;
  for (const attribute_store::entry& e : s->entries) {
    if (!ids.holds(e.id)) continue;
    const char* from = s->bytes.data() + e.at;
    const size_t length = kept_length(from);
    kept.push_back({e.id, static_cast<uint32_t>(bytes.size())});
    bytes.insert(bytes.end(), from, from + length);
    cost += sizeof(attribute_store::entry) + length;
  }
  s->entries.swap(kept);
  s->bytes.swap(bytes);
  s->cost = cost;
}

// Gathers from one walk over ".d02" the live attribute records of the batch's objects within
// budget bytes. Past the budget the batch gives up its last objects, down to one; an object
// whose records alone pass the budget is marked to go through the key walk (*by_keys), its
// records not gathered and the walk ended there. 0, or TEXT_EXPORT_USE_KEYS.
int gather_attributes(obj_request* request, object_batch* b, size_t budget,
                      attribute_store* s, bool* by_keys) {
  id_set ids;
  ids.fill(b->objects, budget);
  obj_record_walk walk;
  obj_record_walk_begin(&walk, request->objfile->attr_file_no, request->attribute_rec,
                        OBJ_ATTRIBUTE_REC_BYTES);
  const uint8_t* rec = request->attribute_rec;
  for (;;) {
    int deleted = 0;
    const int rc = obj_record_walk_step(request, &walk, &deleted);
    if (obj_record_walk_ended(&walk, rc)) return OBJ_OK;
    if (rc != 0) return TEXT_EXPORT_USE_KEYS;
    if (deleted || !attr_record_is_sound(rec)) continue;
    const int32_t id = attr_record_object_id(rec);
    if (!ids.holds(id)) continue;
    keep_attribute(s, id, rec);
    if (s->cost <= budget) continue;
    // Over the budget: the last objects of the batch go, until three quarters of it are used.
    std::unordered_map<int32_t, size_t> cost_of_id;
    for (const attribute_store::entry& e : s->entries)
      cost_of_id[e.id] += sizeof(attribute_store::entry) + kept_length(s->bytes.data() + e.at);
    std::unordered_map<int32_t, int> users;  // id -> objects of the batch with that id
    for (const batch_object& o : b->objects) ++users[o.id];
    size_t cost = s->cost;
    while (b->objects.size() > 1 && cost > budget - budget / 4) {
      const int32_t gone = b->objects.back().id;
      b->objects.pop_back();
      if (--users[gone] == 0) cost -= cost_of_id[gone];
    }
    if (cost > budget) {
      // One object whose records alone pass the budget: it goes through the key walk, and the
      // rest of ".d02" holds nothing the batch needs.
      *by_keys = true;
      s->entries.clear();
      s->bytes.clear();
      s->cost = 0;
      return OBJ_OK;
    }
    ids.fill(b->objects, budget);
    drop_records(s, ids);
  }
}

// Puts the object of the batch into object_rec, as the key walk reads it.
void load_object(obj_request* request, const object_batch& b, const batch_object& o) {
  uint8_t* rec = request->object_rec;
  std::memset(rec, 0, OBJ_OBJECT_REC_BYTES);
  obj_record_set_id(rec, o.id);
  obj_record_set_name(rec, b.text.data() + o.name_at);
  const char* type = b.text.data() + o.type_at;
  std::memcpy(obj_record_type(rec), type, std::strlen(type) + 1);
}

// Writes the batch: each object with its attributes, the record read last first.
int write_batch(obj_request* request, text_out* out, const object_batch& b,
                attribute_store* s, bool by_keys,
                int (*put_by_keys)(obj_request* request, text_out* out)) {
  std::stable_sort(s->entries.begin(), s->entries.end(),
                   [](const attribute_store::entry& x, const attribute_store::entry& y) {
                     return x.id < y.id;
                   });
  for (const batch_object& o : b.objects) {
    if (by_keys) {
      load_object(request, b, o);
      const int rc = put_by_keys(request, out);
      if (rc != OBJ_OK) return rc;
      continue;
    }
    text_out_object(out, b.text.data() + o.name_at, b.text.data() + o.type_at);
    const auto range = std::equal_range(
        s->entries.begin(), s->entries.end(), attribute_store::entry{o.id, 0},
        [](const attribute_store::entry& x, const attribute_store::entry& y) {
          return x.id < y.id;
        });
    for (auto e = range.second; e != range.first;) {
      --e;
      put_kept_attribute(out, s->bytes.data() + e->at);
    }
  }
  return OBJ_OK;
}

}  // namespace

int64_t text_export_cache_bytes(const obj_request* request) {
  const rec_session_state* s = rec_session_at(request->session);
  if (s == nullptr || s->locking == 'y') return 0;
  return int64_t{rec_size_setting_kb(TEXT_EXPORT_CACHE_VARIABLE, TEXT_EXPORT_CACHE_DEFAULT_KB,
                                     TEXT_EXPORT_CACHE_MAX_KB)} *
         1024;
}

namespace {

int export_in_batches(obj_request* request, text_out* out, int64_t cache_bytes,
                      int (*put_by_keys)(obj_request* request, text_out* out)) {
  const size_t object_budget = static_cast<size_t>(cache_bytes / 4);
  const size_t attribute_budget = static_cast<size_t>(cache_bytes) - object_budget;
  written_up_to done;
  for (;;) {
    object_batch b;
    int rc = pick_objects(request, done, object_budget, &b);
    if (rc != OBJ_OK) return rc;
    if (b.objects.empty()) return OBJ_OK;
    attribute_store s;
    bool by_keys = false;
    rc = gather_attributes(request, &b, attribute_budget, &s, &by_keys);
    if (rc != OBJ_OK) return rc;
    rc = write_batch(request, out, b, &s, by_keys, put_by_keys);
    if (rc != OBJ_OK) return rc;
    done.any = true;
    done.name = b.text.data() + b.objects.back().name_at;
    done.record = b.objects.back().record;
  }
}

}  // namespace

int text_export_in_batches(obj_request* request, text_out* out, int64_t cache_bytes,
                           int (*put_by_keys)(obj_request* request, text_out* out)) {
  try {
    return export_in_batches(request, out, cache_bytes, put_by_keys);
  } catch (const std::bad_alloc&) {
    return TEXT_EXPORT_USE_KEYS;  // the key walk needs no memory beyond the work areas
  }
}
