// Many random insertions (some of them the same record again) and removals against a simple
// in-memory model of the key: after every round, exact lookups, first/last and complete next and previous walks must give the
// model's order (part values ascending, equal values by descending record address).
#include "index_fixture.h"

#include <algorithm>
#include <random>
#include <tuple>

namespace {

// Key: a signed 16-bit part at record offset 0, then a text part of width 2 at offset 2.
// Record body: those 4 bytes and a 4-byte serial number.
struct entry {
  int16_t number;
  std::string text;
  int32_t address;
  int32_t serial;
};

bool key_order(const entry& a, const entry& b) {
  if (a.number != b.number) return a.number < b.number;
  if (a.text != b.text) return a.text < b.text;  // ASCII letters: signed order is plain order
  return a.address > b.address;
}

std::vector<uint8_t> body_of(int16_t number, const std::string& text, int32_t serial) {
  std::vector<uint8_t> body(8, 0);
  rec_put_i16(&body[0], number);
  std::memcpy(&body[2], text.data(), text.size());
  rec_put_i32(&body[4], serial);
  return body;
}

struct model_case {
  const char* name;
  uint32_t request;  // capacity request
  int scramble;
  int operations;
};

void PrintTo(const model_case& c, std::ostream* os) { *os << c.name; }

struct ModelTest : IndexTest, ::testing::WithParamInterface<model_case> {
  std::vector<entry> model;  // kept sorted by key_order
  uint8_t rec[16] = {};
  int deleted = 0;

  int32_t serial() const { return rec_get_i32(rec + 4); }

  void check_walks() {
    std::vector<int32_t> expect;
    for (const entry& e : model) expect.push_back(e.serial);
    std::vector<int32_t> forwards, backwards;
    int rc = rec_read_first_key(file, 0, 0, rec, &deleted, session);
    if (model.empty()) {
      EXPECT_EQ(rc, REC_E_NO_POSITION);
      return;
    }
    ASSERT_EQ(rc, 0);
    do forwards.push_back(serial());
    while ((rc = rec_read_next_key(file, 0, 0, rec, &deleted, session)) == 0);
    EXPECT_EQ(rc, REC_E_NO_NEXT_KEY);
    EXPECT_EQ(serial(), expect.back()) << "positioned on the last entry again";
    ASSERT_EQ(forwards, expect);
    ASSERT_EQ(rec_read_last_key(file, 0, 0, rec, &deleted, session), 0);
    do backwards.push_back(serial());
    while ((rc = rec_read_prev_key(file, 0, 0, rec, &deleted, session)) == 0);
    EXPECT_EQ(rc, REC_E_NO_PREV_KEY);
    std::reverse(backwards.begin(), backwards.end());
    ASSERT_EQ(backwards, expect);
  }

  // Exact lookup of every (number, text) pair in range; a found key walks on to the model's
  // following entry.
  void check_lookups(const std::vector<std::string>& texts) {
    for (int n = -12; n <= 12; n += 3) {
      for (const std::string& t : texts) {
        std::vector<uint8_t> packed = body_of(int16_t(n), t, 0);
        auto first = std::find_if(model.begin(), model.end(), [&](const entry& e) {
          return e.number == n && e.text == t;
        });
        int rc = rec_read_key(file, 0, 0, packed.data(), rec, &deleted, session);
        if (first == model.end()) {
          EXPECT_EQ(rc, REC_E_KEY_NOT_FOUND) << n << t;
          continue;
        }
        ASSERT_EQ(rc, 0) << n << t;
        EXPECT_EQ(serial(), first->serial) << n << t;
        auto following = first + 1;
        rc = rec_read_next_key(file, 0, 0, rec, &deleted, session);
        if (following == model.end()) {
          EXPECT_EQ(rc, REC_E_NO_NEXT_KEY);
        } else {
          ASSERT_EQ(rc, 0);
          EXPECT_EQ(serial(), following->serial);
        }
      }
    }
  }
};

TEST_P(ModelTest, RandomInsertsAndRemovals) {
  const model_case& mc = GetParam();
  rec_set_scrambling(file, mc.scramble);
  descriptors d;
  d.key({{'h', 0, 0}, {'s', 2, 2}}, mc.request);
  ASSERT_EQ(create_index("m.d03", d), 0);
  std::mt19937 rng(20261222u + mc.request);
  const std::vector<std::string> texts = {"a", "b", "ab", "ba"};
  int32_t next_serial = 0;
  int refused = 0;
  for (int op = 1; op <= mc.operations; ++op) {
    bool remove = !model.empty() && rng() % 4 == 0;
    if (remove) {
      size_t i = rng() % model.size();
      entry e = model[i];
      std::vector<uint8_t> body = body_of(e.number, e.text, e.serial);
      int rc = rec_remove_key(file, 0, 0, body.data(), e.address, session);
      if (rc == REC_E_LAST_IN_LEAF) {
        ++refused;
      } else {
        ASSERT_EQ(rc, 0) << "op " << op;
        model.erase(model.begin() + long(i));
      }
      // The same entry once more is not there, unless it was stored twice.
      bool twin = std::any_of(model.begin(), model.end(),
                              [&](const entry& m) { return m.address == e.address; });
      if (rc == 0 && !twin) {
        ASSERT_EQ(rec_remove_key(file, 0, 0, body.data(), e.address, session), 1);
      }
    } else if (!model.empty() && rng() % 8 == 0) {
      // The same record once more: an identical entry lands next to it.
      entry e = model[rng() % model.size()];
      std::vector<uint8_t> body = body_of(e.number, e.text, e.serial);
      ASSERT_EQ(rec_insert_key(file, 0, 0, body.data(), e.address, session), 0) << "op " << op;
      model.insert(std::upper_bound(model.begin(), model.end(), e, key_order), e);
    } else {
      entry e{int16_t(int(rng() % 25) - 12), texts[rng() % texts.size()], 0, next_serial++};
      std::vector<uint8_t> body = body_of(e.number, e.text, e.serial);
      e.address = append(body);
      ASSERT_EQ(rec_insert_key(file, 0, 0, body.data(), e.address, session), 0) << "op " << op;
      model.insert(std::upper_bound(model.begin(), model.end(), e, key_order), e);
    }
    if (op % (mc.operations / 4) == 0) {
      SCOPED_TRACE(op);
      check_walks();
      check_lookups(texts);
      if (HasFatalFailure()) return;
    }
    if (op == mc.operations / 2) {
      // Half way: the key survives closing and opening its index file.
      ASSERT_EQ(rec_close_index_file(file, 0, session), 0);
      char flags[] = "y";
      ASSERT_EQ(rec_open_index_file(file, path("m.d03").c_str(), flags, session), 0);
    }
  }
  EXPECT_GT(model.size(), size_t(mc.operations / 3));
  if (mc.request == 2) {
    EXPECT_GT(refused, 0) << "small leaves meet the non-empty rule";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Capacities, ModelTest,
    ::testing::Values(model_case{"capacity4", 2, 0, 6000}, model_case{"capacity6scrambled", 3, 1, 4000},
                      model_case{"capacity40", 20, 0, 4000},
                      model_case{"defaultcapacity", 0, 1, 3000}),
    [](const ::testing::TestParamInfo<model_case>& info) { return info.param.name; });

}  // namespace
