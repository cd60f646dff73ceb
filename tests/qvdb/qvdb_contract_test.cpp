// Contract of the configuration database, run over every row kind and every whitelisted
// table name, plus parameters, the column patch, named rows, transactions and the file.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstring>
#include <string>
#include <vector>

#include "common/fileio.h"
#include "common/text.h"
#include "platform/qvdb/qvdb.h"
#include "platform/qvdb/qvdb_lookup.h"
#include "platform/qvdb/qvdb_rows.h"
#include "qvdb_fixture.h"

namespace {

// Something rows are addressed by: a kind name, or a table name and the kind it holds.
struct Target {
    std::string name;
    // For a table target this is the kind of the rows it holds, whose own name differs from the
    // table's. Most tests use it without a null check; TableCoversEveryFamily is the one that
    // reports a name with no kind.
    const qvdb_kind *kind;
};

// Builds the list most tests loop over, kinds first and tables after them. Kinds marked table_only
// are reached through their tables, and named kinds have their own calls, so both are left out of
// the first part.
std::vector<Target> all_targets()
{
    std::vector<Target> out;
    for (int i = 0; const qvdb_kind *k = qvdb_kind_at(i); i++)
        if (!k->table_only && !k->named)
            out.push_back({k->name, k});
    char name[128];
    // The buffer is reused for each name, which works because push_back stores a copy in the
    // string. The loop ends when the index runs past the last table.
    for (int i = 0; qvdb_table_at(i, name, sizeof name) == 0; i++)
        out.push_back({name, qvdb_kind_find(name)});
    return out;
}

using Bytes = std::vector<unsigned char>;

Bytes pattern(const qvdb_kind *k, int seed)
{
    Bytes b(k->size);
    // Each byte lies between 1 and 251 and is never 0, so a patterned row cannot pass for an empty
    // one. Seed 1 starts with 131 + 1 = 132 and goes on with 139; seed 2 starts with 262 % 251 + 1
    // = 12. Different seeds therefore give rows that are easy to tell apart.
    for (size_t i = 0; i < b.size(); i++)
        b[i] = static_cast<unsigned char>(1 + (seed * 131 + i * 7) % 251);
    return b;
}

// Returns a copy of the row with its key members set to k1 and k2, which is how set and copy calls
// are expected to store it. A negative offset marks a key that is not part of the row, and such a
// row stays as it is.
Bytes with_keys(Bytes b, const qvdb_kind *k, int32_t k1, int32_t k2)
{
    const int32_t keys[2] = {k1, k2};
    for (int i = 0; i < k->nkeys; i++)
        if (k->key[i].offset >= 0)
            std::memcpy(b.data() + k->key[i].offset, &keys[i], 4);
    return b;
}

Bytes default_row(const qvdb_kind *k, int32_t k1, int32_t k2)
{
    // The expected row comes from qvdb_default_row itself. The tests thus check that reads agree
    // with that function, not which values it chooses.
    Bytes b(k->size, 0xEE);
    qvdb_default_row(k, b.data(), k1, k2);
    return b;
}

// The highest value of key i, or 0 when the kind has no such key, because an unused key has to be
// passed as 0.
int32_t hi(const qvdb_kind *k, int i) { return k->nkeys > i ? k->key[i].max : 0; }
int32_t lo(const qvdb_kind *k, int i) { return k->nkeys > i ? k->key[i].min : 0; }

class QvdbTest : public ::testing::Test {
  protected:
    // A new fixture object is made for every test, so each one starts with its own temporary
    // database.
    TempDb t;
    const char *db() { return t.path(); }
};

TEST(QvdbKinds, TableCoversEveryFamily)
{
    auto targets = all_targets();
    int fixed = 0, sets = 0, tables = 0;
    for (const Target &x : targets) {
        ASSERT_NE(x.kind, nullptr) << x.name;
        fixed += x.kind->fixed;
        sets += x.kind->set_max > 0;
        // A target counts as a table when its name is on the table list, which kind names are not
        // expected to be.
        tables += qvdb_table_kind(x.name.c_str()) != nullptr;
    }
    EXPECT_GT(fixed, 0);
    EXPECT_GT(sets, 0);
    // The loops in the other tests would pass without checking anything if the list were empty or
    // cut short. These minimum counts guard against that.
    EXPECT_GT(tables, 60);
    // Named kinds are missing from all_targets, so their presence is checked by name.
    EXPECT_NE(qvdb_kind_find("anpr_list"), nullptr);
}

// Write a patterned row, read it back equal; a missing row reads as its default (fixed
// kinds) or is reported missing with the buffer untouched.
TEST_F(QvdbTest, EveryKindRoundTripsAndDefaults)
{
    for (const Target &x : all_targets()) {
        SCOPED_TRACE(x.name);
        const qvdb_kind *k = x.kind;
        const char *n = x.name.c_str();
        // The round trip uses the highest allowed keys, so the upper end of the range is covered
        // as well.
        int32_t k1 = hi(k, 0), k2 = hi(k, 1);
        if (k->set_max > 0) {
            // The buffer starts as 0xEE and the count as -1. An empty set must write 0 to the
            // count and leave every byte of the buffer alone.
            Bytes got(k->size * 64, 0xEE), before = got;
            int count = -1;
            ASSERT_EQ(qvdb_read_set(db(), n, got.data(), k->size, 64, &count, k1, k2), 0);
            EXPECT_EQ(count, 0);
            EXPECT_EQ(got, before);
            Bytes rows;
            for (int i = 0; i < 3; i++) {
                Bytes p = pattern(k, i);
                rows.insert(rows.end(), p.begin(), p.end());
            }
            ASSERT_EQ(qvdb_replace_set(db(), n, rows.data(), k->size, 3, k1, k2), 0);
            ASSERT_EQ(qvdb_read_set(db(), n, got.data(), k->size, 64, &count, k1, k2), 0);
            ASSERT_EQ(count, 3);
            // The patterned rows hold arbitrary bytes where their keys are. A set stores them with
            // the keys given in the call, so the expected rows pass through with_keys.
            for (int i = 0; i < 3; i++)
                EXPECT_EQ(Bytes(got.begin() + i * k->size, got.begin() + (i + 1) * k->size),
                          with_keys(pattern(k, i), k, k1, k2));
            continue;
        }
        Bytes got(k->size, 0xEE);
        if (k->fixed) {
            ASSERT_EQ(qvdb_read(db(), n, got.data(), k->size, k1, k2), 0);
            EXPECT_EQ(got, default_row(k, k1, k2));
        } else {
            // A kind that is not fixed has no default to fall back on, so the read of a missing
            // row fails.
            EXPECT_EQ(qvdb_read(db(), n, got.data(), k->size, k1, k2), -1);
            EXPECT_EQ(got, Bytes(k->size, 0xEE));
        }
        Bytes p = pattern(k, 1);
        ASSERT_EQ(qvdb_write_key(db(), n, p.data(), k->size, k1, k2), 0);
        ASSERT_EQ(qvdb_read(db(), n, got.data(), k->size, k1, k2), 0);
        // Unlike a set, qvdb_write_key leaves the row's own bytes alone: the key members still
        // hold the pattern, although the row is stored under k1 and k2.
        EXPECT_EQ(got, p);
        // A writer that takes its keys from the row stores under them.
        Bytes q = with_keys(pattern(k, 2), k, lo(k, 0), 0);
        ASSERT_EQ(qvdb_write(db(), n, q.data(), k->size), 0);
        ASSERT_EQ(qvdb_read(db(), n, got.data(), k->size, lo(k, 0), 0), 0);
        EXPECT_EQ(got, q);
    }
}

// A handler that reads a missing channel-5 row and writes it back stores channel 5.
TEST_F(QvdbTest, MissingRowWrittenBackKeepsItsKey)
{
    const qvdb_kind *k = qvdb_kind_find("camera");
    Bytes row(k->size, 0);
    // The buffer starts as zeros, so a 5 in the key member can only come from the default row.
    // Without it the write below would go to channel 0, since qvdb_write takes the key from the
    // row.
    ASSERT_EQ(qvdb_read(db(), "camera", row.data(), row.size(), 5, 0), 0);
    row[100] = 9;
    ASSERT_EQ(qvdb_write(db(), "camera", row.data(), row.size()), 0);
    EXPECT_EQ(t.raw_count("kind='camera' AND k1=0"), 0);
    EXPECT_EQ(t.raw_count("kind='camera' AND k1=5"), 1);
}

TEST_F(QvdbTest, KeysOutOfRangeAreRefused)
{
    for (const Target &x : all_targets()) {
        SCOPED_TRACE(x.name);
        const qvdb_kind *k = x.kind;
        const char *n = x.name.c_str();
        Bytes p = pattern(k, 3), got(k->size);
        for (int i = 0; i < 2; i++) {
            // The first pair has the first key one too high, the second pair the second key. For a
            // kind with fewer keys hi is 0, so the test also requires that an unused key other
            // than 0 is refused.
            int32_t bad[2][2] = {{hi(k, 0) + 1, hi(k, 1)}, {lo(k, 0), hi(k, 1) + 1}};
            int32_t b1 = bad[i][0], b2 = bad[i][1];
            if (k->set_max > 0) {
                EXPECT_EQ(qvdb_replace_set(db(), n, p.data(), k->size, 1, b1, b2), -1);
                EXPECT_EQ(qvdb_read_set(db(), n, got.data(), k->size, 1, nullptr, b1, b2), -1);
            } else {
                EXPECT_EQ(qvdb_write_key(db(), n, p.data(), k->size, b1, b2), -1);
                EXPECT_EQ(qvdb_read(db(), n, got.data(), k->size, b1, b2), -1);
            }
        }
        // The same check at the lower end, one below the smallest first key.
        EXPECT_EQ(qvdb_write_key(db(), n, p.data(), k->size, lo(k, 0) - 1, 0), -1);
        // Keys taken from the row itself are checked too. That only applies to single-row kinds
        // whose first key is part of the row.
        if (k->nkeys > 0 && k->key[0].offset >= 0 && !k->set_max) {
            Bytes bad = with_keys(p, k, hi(k, 0) + 1, 0);
            EXPECT_EQ(qvdb_write(db(), n, bad.data(), k->size), -1);
            bad = with_keys(p, k, -1, 0);
            EXPECT_EQ(qvdb_write(db(), n, bad.data(), k->size), -1);
        }
        // A row of another size never reaches the kind.
        Bytes wrong(k->size + 4, 1);
        // The keys are valid here and the row is four bytes too long, which leaves the size as the
        // reason for the refusal.
        EXPECT_EQ(qvdb_write_key(db(), n, wrong.data(), wrong.size(), lo(k, 0), 0), -1);
    }
    // Counts the rows of all kinds, so a refused call that stored something under another key is
    // caught as well.
    EXPECT_EQ(t.raw_count(), 0);
}

// Copy to a mask: every set bit in range gets the row with its keys, nothing else changes.
TEST_F(QvdbTest, CopyToMask)
{
    for (const Target &x : all_targets()) {
        SCOPED_TRACE(x.name);
        const qvdb_kind *k = x.kind;
        const char *n = x.name.c_str();
        if (k->nkeys < 1 || hi(k, 0) > 63)
            continue;  // a mask names the keys 0..63 only
        int32_t k2 = hi(k, 1), top = hi(k, 0);
        // Two bits are set, the lowest and the highest key. For a kind with keys 0 to 9 the mask
        // has bits 0 and 9, and bit 10 is added below as the one to skip.
        uint64_t mask = 1ULL << top | 1ULL << lo(k, 0);
        if (top < 63)
            mask |= 1ULL << (top + 1);  // out of range: skipped
        // A key between the two copied ones, whose bit is clear.
        int32_t untouched = lo(k, 0) + 1;
        Bytes p = pattern(k, 4);
        std::string where = "kind='" + x.name + "'";
        if (k->set_max > 0) {
            Bytes rows = p;
            Bytes second = pattern(k, 5);
            rows.insert(rows.end(), second.begin(), second.end());
            // A set is copied as a whole: both rows go to each of the two sources, which gives the
            // four stored rows counted below.
            ASSERT_EQ(qvdb_copy_set(db(), n, rows.data(), k->size, 2, mask, k2), 0);
            for (int32_t src : {lo(k, 0), top}) {
                Bytes got(k->size * 2);
                int count = 0;
                ASSERT_EQ(qvdb_read_set(db(), n, got.data(), k->size, 2, &count, src, k2), 0);
                ASSERT_EQ(count, 2);
                EXPECT_EQ(Bytes(got.begin(), got.begin() + k->size), with_keys(p, k, src, k2));
                EXPECT_EQ(Bytes(got.begin() + k->size, got.end()), with_keys(second, k, src, k2));
            }
            EXPECT_EQ(t.raw_count(where.c_str()), 4);
            continue;
        }
        ASSERT_EQ(qvdb_copy(db(), n, p.data(), k->size, mask, k2), 0);
        Bytes got(k->size);
        for (int32_t ch : {lo(k, 0), top}) {
            ASSERT_EQ(qvdb_read(db(), n, got.data(), k->size, ch, k2), 0);
            // A copy rewrites the key members for every target, which qvdb_write_key does not do.
            EXPECT_EQ(got, with_keys(p, k, ch, k2));
        }
        // Only fixed kinds answer for a key that was never stored. The key must also lie below
        // top, or it would be one of the two written.
        if (untouched < top && k->fixed) {
            ASSERT_EQ(qvdb_read(db(), n, got.data(), k->size, untouched, k2), 0);
            EXPECT_EQ(got, default_row(k, untouched, k2));
        }
        // Exactly two rows show that the bit past the range was skipped without failing the call.
        EXPECT_EQ(t.raw_count(where.c_str()), 2);
    }
}

// Replacing a source's rows: the new rows only, the trailing rows that hold nothing but
// the owner dropped, other sources untouched.
TEST_F(QvdbTest, ReplaceSourceRows)
{
    for (const Target &x : all_targets()) {
        const qvdb_kind *k = x.kind;
        if (k->set_max <= 0)
            continue;
        SCOPED_TRACE(x.name);
        const char *n = x.name.c_str();
        int32_t k2 = hi(k, 1);
        // A block of 64 rows, of which five are filled and the rest are zero. The whole block is
        // passed to the call, and the zero rows at its end must not be stored.
        Bytes block(k->size * 64, 0);
        for (int i = 0; i < 5; i++) {
            Bytes p = pattern(k, i);
            std::memcpy(block.data() + i * k->size, p.data(), k->size);
        }
        ASSERT_EQ(qvdb_replace_set(db(), n, block.data(), k->size, 64, 1, k2), 0);
        // Source 2 gets the same rows and is then left alone. It must still have its five after
        // source 1 is replaced twice.
        ASSERT_EQ(qvdb_replace_set(db(), n, block.data(), k->size, 64, 2, k2), 0);
        // Source 1 again: two rows, then one that carries only its owner key.
        Bytes next(k->size * 64, 0);
        for (int i = 0; i < 2; i++) {
            Bytes p = pattern(k, 10 + i);
            std::memcpy(next.data() + i * k->size, p.data(), k->size);
        }
        // All zero except for the keys. Such a row carries nothing besides its owner, so at the
        // end of a block it counts as empty.
        Bytes owner_only = with_keys(Bytes(k->size, 0), k, 1, k2);
        std::memcpy(next.data() + 2 * k->size, owner_only.data(), k->size);
        ASSERT_EQ(qvdb_replace_set(db(), n, next.data(), k->size, 64, 1, k2), 0);
        Bytes got(k->size * 64);
        int count = 0;
        ASSERT_EQ(qvdb_read_set(db(), n, got.data(), k->size, 64, &count, 1, k2), 0);
        // Two rows remain: the five old ones are gone, and the third new one was dropped because
        // it held only its keys.
        ASSERT_EQ(count, 2);
        EXPECT_EQ(Bytes(got.begin() + k->size, got.begin() + 2 * k->size),
                  with_keys(pattern(k, 11), k, 1, k2));
        ASSERT_EQ(qvdb_read_set(db(), n, got.data(), k->size, 64, &count, 2, k2), 0);
        EXPECT_EQ(count, 5);
        // An empty block (the converters still set row 0's owner) empties the set.
        ASSERT_EQ(qvdb_replace_set(db(), n, owner_only.data(), k->size, 1, 1, k2), 0);
        ASSERT_EQ(qvdb_read_set(db(), n, got.data(), k->size, 64, &count, 1, k2), 0);
        EXPECT_EQ(count, 0);
        // More rows than a set holds is refused.
        Bytes big(k->size * (k->set_max + 1), 1);
        EXPECT_EQ(qvdb_replace_set(db(), n, big.data(), k->size, k->set_max + 1, 1, k2), -1);
    }
}

TEST_F(QvdbTest, ReadManyFillsDefaultsAndWriteManyFollowsMask)
{
    const qvdb_kind *k = qvdb_kind_find("video_loss");
    std::vector<Bytes> rows(64);
    Bytes block;
    for (int i = 0; i < 64; i++) {
        rows[i] = pattern(k, i);
        block.insert(block.end(), rows[i].begin(), rows[i].end());
    }
    // Only rows 0, 7 and 63 are to be written, which includes both ends of the mask. Row i of the
    // block belongs to key i.
    uint64_t mask = 1ULL << 0 | 1ULL << 7 | 1ULL << 63;
    ASSERT_EQ(qvdb_write_many(db(), "video_loss", block.data(), k->size, 64, mask, 0), 0);
    Bytes got(k->size * 64);
    int count = 0;
    ASSERT_EQ(qvdb_read_many(db(), "video_loss", got.data(), k->size, 64, &count, 0), 0);
    ASSERT_EQ(count, 64);
    for (int i = 0; i < 64; i++) {
        // The shift binds tighter than the &, so this tests bit i. Written rows come back with
        // their index as key, the others as the default row of that index.
        Bytes want = mask >> i & 1 ? with_keys(rows[i], k, i, 0) : default_row(k, i, 0);
        EXPECT_EQ(Bytes(got.begin() + i * k->size, got.begin() + (i + 1) * k->size), want) << i;
    }
    // A short buffer gets only the rows it has room for.
    ASSERT_EQ(qvdb_read_many(db(), "video_loss", got.data(), k->size, 8, &count, 0), 0);
    EXPECT_EQ(count, 8);
}

TEST_F(QvdbTest, AlarmAudioFiles)
{
    audio_file_item rows[QVDB_AUDIO_FILES] = {};
    for (int i : {0, 3}) {
        audio_file_item r = {};
        r.id = i;
        r.enable = 1;
        qv_copy_text(r.name, "bmFtZQ");
        ASSERT_EQ(qvdb_write(db(), "alarm_audio_file", &r, sizeof r), 0);
    }
    ASSERT_EQ(read_alarm_audio_file(db(), rows), 0);
    int mask = 0;
    for (int i = 0; i < QVDB_AUDIO_FILES; i++) {
        // Files that were never stored come back as defaults which still carry their own index as
        // id.
        EXPECT_EQ(rows[i].id, i);
        mask |= rows[i].enable == 1 ? 1 << i : 0;
    }
    // Files 0 and 3 are enabled, which gives 1 + 8 = 9.
    EXPECT_EQ(mask, 9);
    EXPECT_STREQ(rows[3].name, "bmFtZQ");
    audio_file_item bad = {};
    // Ids run from 0 to 9, so 10 is the first one refused.
    bad.id = 10;
    EXPECT_EQ(qvdb_write(db(), "alarm_audio_file", &bad, sizeof bad), -1);
}

// The column patch changes four bytes of the rows of the mask and nothing else.
TEST_F(QvdbTest, ColumnPatchTouchesOnlyItsColumn)
{
    // The offset is where the column lies in the stored row, in bytes. The numbers are written
    // out, so moving a member of the row breaks this test on purpose of the stored layout.
    struct Case {
        const char *table, *column;
        uint32_t offset;
    } cases[] = {{"camera", "anr", 1324},
                 {"camera", "record_stream", 760},
                 {"record", "mode", 4},
                 {"video_loss", "tri_alarms", 8}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        const qvdb_kind *k = qvdb_kind_find(c.table);
        // The camera table appears twice in the cases, and the first pass leaves a patched row 3
        // behind. Deleting it makes row 3 missing again for each case.
        ASSERT_EQ(qvdb_delete(db(), c.table, 3, 0), 0);
        Bytes p1 = with_keys(pattern(k, 1), k, 1, 0), p2 = with_keys(pattern(k, 2), k, 2, 0);
        ASSERT_EQ(qvdb_write(db(), c.table, p1.data(), k->size), 0);
        ASSERT_EQ(qvdb_write(db(), c.table, p2.data(), k->size), 0);
        // The mask selects rows 1 and 3. Row 1 exists, row 3 does not, and the existing row 2 must
        // stay as it was.
        ASSERT_EQ(copy_table_column_int(db(), c.table, c.column, -7, 1ULL << 1 | 1ULL << 3, "id"),
                  0);
        int32_t v = -7;
        Bytes want1 = p1, want3 = default_row(k, 3, 0), got(k->size);
        std::memcpy(want1.data() + c.offset, &v, 4);
        // Patching a missing row creates it: the default row of key 3 with the four bytes of the
        // column replaced.
        std::memcpy(want3.data() + c.offset, &v, 4);
        ASSERT_EQ(qvdb_read(db(), c.table, got.data(), k->size, 1, 0), 0);
        EXPECT_EQ(got, want1);
        ASSERT_EQ(qvdb_read(db(), c.table, got.data(), k->size, 2, 0), 0);
        EXPECT_EQ(got, p2);
        ASSERT_EQ(qvdb_read(db(), c.table, got.data(), k->size, 3, 0), 0);
        EXPECT_EQ(got, want3);
    }
    // Only listed columns, and only the key column "id".
    EXPECT_EQ(copy_table_column_int(db(), "camera", "enable", 1, 1, "id"), -1);
    EXPECT_EQ(copy_table_column_int(db(), "camera", "anr", 1, 1, "chnid"), -1);
    EXPECT_EQ(copy_table_column_int(db(), "camera; DROP TABLE qv_rows", "anr", 1, 1, "id"), -1);
    EXPECT_EQ(copy_table_column_int(db(), nullptr, "anr", 1, 1, "id"), -1);
}

TEST_F(QvdbTest, UnknownTableNamesAreRefused)
{
    // Near misses of valid names: a trailing quote, a capital letter, input 4 where 3 is accepted
    // below, a leading zero, a minus sign and an unfilled %d. A lookup by prefix or by loose
    // number parsing would let some of them through.
    const char *bad[] = {
        "",
        "motion_white_led_params; DROP TABLE qv_rows",
        "motion_white_led_params'",
        "Motion_white_led_params",
        "alarm_chnIn4_white_led_params",
        "alarm_chnIn01_white_led_params",
        "alarm_chnIn-1_white_led_params",
        "alarm_chnIn%d_white_led_params",
        "regional_pcnt0_whiteled_params",
        "smart_event9_white_led_params",
        "white_led_param",  // a kind that holds rows only under its tables
        "sqlite_master",
    };
    Bytes row(16, 1);
    for (const char *name : bad) {
        SCOPED_TRACE(name);
        EXPECT_EQ(qvdb_table_kind(name), nullptr);
        EXPECT_EQ(qvdb_replace_set(db(), name, row.data(), 16, 1, 0, 0), -1);
        EXPECT_EQ(qvdb_read_set(db(), name, row.data(), 16, 1, nullptr, 0, 0), -1);
    }
    EXPECT_EQ(qvdb_read(db(), nullptr, row.data(), 16, 0, 0), -1);
    // The valid names show that the lookup returns the kind of the rows, which differs from the
    // table's name.
    EXPECT_STREQ(qvdb_table_kind("alarm_chnIn3_white_led_params"), "white_led_param");
    EXPECT_STREQ(qvdb_table_kind("alarm_chnIn0_http_notification_sche"), "week_schedule");
    // A table of one kind does not take rows of another.
    EXPECT_EQ(qvdb_replace_set(db(), "motion_http_notification_params", row.data(), 16, 1, 0, 0),
              -1);
    EXPECT_EQ(t.raw_count(), 0);
}

TEST(QvdbLookup, AnalyticsTablesAreWhitelisted)
{
    // The functions and row_kinds are matched by index. A first argument of 0 asks for the
    // schedule table and 1 for the table of the rows, while the second selects one of nine
    // analytics kinds.
    int (*const fns[])(int, int, char *, int) = {get_vca_white_table_name,
                                                  get_vca_warning_light_table_name,
                                                  get_vca_http_table_name};
    const char *row_kinds[] = {"white_led_param", "warning_light_param",
                               "http_notification_param"};
    for (int f = 0; f < 3; f++)
        for (int kind = 0; kind <= 8; kind++) {
            char sched[64], rows[64];
            ASSERT_EQ(fns[f](0, kind, sched, 64), 0);
            ASSERT_EQ(fns[f](1, kind, rows, 64), 0);
            // Every name these functions build must also be on the database's own list, or the
            // rows under it could not be stored or read.
            EXPECT_STREQ(qvdb_table_kind(sched), "week_schedule") << sched;
            EXPECT_STREQ(qvdb_table_kind(rows), row_kinds[f]) << rows;
        }
    // Starts with text in it, so the check below shows that a failed call empties the buffer
    // instead of leaving an old name there.
    char out[64] = "x";
    EXPECT_EQ(get_vca_white_table_name(0, 9, out, 64), -1);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(get_vca_http_table_name(2, 0, out, 64), -1);
    // Camera alarm inputs take PTZ row types no other event source uses.
    for (int a = 0; a < 4; a++) {
        // The four inputs map to 27 to 30, and input 4 is refused.
        int type = converse_chn_alarmid_to_event_in(a);
        EXPECT_TRUE(type == 27 + a) << type;
    }
    EXPECT_EQ(converse_chn_alarmid_to_event_in(4), -1);
}

TEST_F(QvdbTest, Params)
{
    // Eight bytes are room for seven characters and the terminator, which the cut texts below
    // depend on.
    char buf[8];
    EXPECT_EQ(get_param_int(db(), "max_cameras", 32), 32);
    ASSERT_EQ(get_param_value(db(), "poepsd", buf, sizeof buf, "dflt"), 0);
    EXPECT_STREQ(buf, "dflt");
    ASSERT_EQ(set_param_int(db(), "max_cameras", 16), 0);
    EXPECT_EQ(get_param_int(db(), "max_cameras", 32), 16);
    // The smallest int is written as a subtraction because 2147483648 does not fit an int, so it
    // cannot simply be negated.
    ASSERT_EQ(set_param_int(db(), "neg", -2147483647 - 1), 0);
    EXPECT_EQ(get_param_int(db(), "neg", 0), -2147483647 - 1);
    // Text and integer views of one key; a text that is not a decimal int reads as the default.
    struct {
        const char *text;
        int want;
    } ints[] = {{"12", 12}, {"", 5}, {"12a", 5}, {"abc", 5}, {"2147483648", 5}, {"-3", -3}};
    for (auto &c : ints) {
        ASSERT_EQ(set_param_value(db(), "deviceid", c.text), 0);
        EXPECT_EQ(get_param_int(db(), "deviceid", 5), c.want) << c.text;
    }
    // Cut to size - 1 and terminated, stored and default alike.
    ASSERT_EQ(set_param_value(db(), "name", "0123456789"), 0);
    ASSERT_EQ(get_param_value(db(), "name", buf, sizeof buf, ""), 0);
    EXPECT_STREQ(buf, "0123456");
    ASSERT_EQ(get_param_value(db(), "absent", buf, sizeof buf, "abcdefghij"), 0);
    EXPECT_STREQ(buf, "abcdefg");
    ASSERT_EQ(get_param_value(db(), "absent", buf, sizeof buf, nullptr), 0);
    EXPECT_STREQ(buf, "");
    // Keys are bound, not SQL.
    ASSERT_EQ(set_param_value(db(), "k'; DROP TABLE qv_params; --", "v"), 0);
    ASSERT_EQ(get_param_value(db(), "k'; DROP TABLE qv_params; --", buf, sizeof buf, ""), 0);
    EXPECT_STREQ(buf, "v");
    // A size of 0 leaves no room even for the terminator, so the call fails instead of writing.
    EXPECT_EQ(get_param_value(db(), "name", buf, 0, ""), -1);
    EXPECT_EQ(set_param_value(db(), "name", nullptr), -1);
}

TEST_F(QvdbTest, NamedRows)
{
    const qvdb_kind *k = qvdb_kind_find("anpr_list");
    ASSERT_NE(k, nullptr);
    Bytes a = pattern(k, 1), b = pattern(k, 2), got(k->size, 0xEE);
    EXPECT_EQ(qvdb_read_named(db(), "anpr_list", "AB123", got.data(), k->size), -1);
    EXPECT_EQ(got, Bytes(k->size, 0xEE));
    // ZZ9 is stored before AB123, so the name order checked below differs from the order of
    // insertion. AB123 is written twice, and the second write replaces the first.
    ASSERT_EQ(qvdb_write_named(db(), "anpr_list", "ZZ9", b.data(), k->size), 0);
    ASSERT_EQ(qvdb_write_named(db(), "anpr_list", "AB123", b.data(), k->size), 0);
    ASSERT_EQ(qvdb_write_named(db(), "anpr_list", "AB123", a.data(), k->size), 0);
    ASSERT_EQ(qvdb_read_named(db(), "anpr_list", "AB123", got.data(), k->size), 0);
    EXPECT_EQ(got, a);
    Bytes all(k->size * 4);
    int count = 0;
    ASSERT_EQ(qvdb_read_named_all(db(), "anpr_list", all.data(), k->size, 4, &count), 0);
    // Three writes under two names leave two rows.
    ASSERT_EQ(count, 2);
    EXPECT_EQ(Bytes(all.begin(), all.begin() + k->size), a);  // name order
    ASSERT_EQ(qvdb_delete_named(db(), "anpr_list", "AB123"), 0);
    EXPECT_EQ(qvdb_read_named(db(), "anpr_list", "AB123", got.data(), k->size), -1);
    EXPECT_EQ(qvdb_write_named(db(), "anpr_list", "", a.data(), k->size), -1);
    // The camera kind is addressed by number, so it takes no named rows.
    EXPECT_EQ(qvdb_write_named(db(), "camera", "x", a.data(), k->size), -1);
}

// What the transaction body gets through its void pointer: the database to use and whether to fail
// at the end.
struct TxnCtx {
    const char *db;
    int fail;
};

// Makes two changes of different kinds, a counter raised by one and an enabled audio row. Any
// result other than 0 asks qvdb_transaction to undo both. The calls inside use the same path as
// outside and still have to take part in the open transaction.
int txn_body(void *p)
{
    auto *c = static_cast<TxnCtx *>(p);
    int v = get_param_int(c->db, "n", 0);
    if (set_param_int(c->db, "n", v + 1) != 0)
        return -1;
    audio_file_item r = {};
    r.id = 2;
    r.enable = 1;
    if (qvdb_write(c->db, "alarm_audio_file", &r, sizeof r) != 0)
        return -1;
    // The failure comes after both writes have succeeded, so there is something to roll back.
    return c->fail ? -1 : 0;
}

TEST_F(QvdbTest, TransactionCommitsOrRollsBackWhole)
{
    TxnCtx ok = {db(), 0}, bad = {db(), 1};
    ASSERT_EQ(qvdb_transaction(db(), txn_body, &ok), 0);
    EXPECT_EQ(qvdb_transaction(db(), txn_body, &bad), -1);
    // The good run raised the counter from 0 to 1. The failed one had raised it to 2, and that
    // must be gone.
    EXPECT_EQ(get_param_int(db(), "n", 0), 1);
    // The good run stored row 2, which would hide a leftover from the failed one. With the row
    // deleted, an enable of 1 could only come from a write that was not rolled back.
    ASSERT_EQ(qvdb_delete(db(), "alarm_audio_file", 2, 0), 0);
    EXPECT_EQ(qvdb_transaction(db(), txn_body, &bad), -1);
    audio_file_item r = {};
    ASSERT_EQ(qvdb_read(db(), "alarm_audio_file", &r, sizeof r, 2, 0), 0);
    EXPECT_EQ(r.enable, 0);
}

TEST_F(QvdbTest, FileIsPrivateAndSeeded)
{
    ASSERT_EQ(qvdb_init_file(db()), 0);
    struct stat st;
    ASSERT_EQ(stat(qv_path(db()).c_str(), &st), 0);
    // Read and write for the owner, nothing for the group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // Every fixed kind's rows are there; the seed keeps rows already stored.
    EXPECT_EQ(t.raw_count("kind='camera'"), 64);
    EXPECT_EQ(t.raw_count("kind='alarm_audio_file'"), 10);
    // A kind that is not fixed gets no rows from the seed, as a missing row means something there.
    EXPECT_EQ(t.raw_count("kind='motion_whiteled_esche'"), 0);
    EXPECT_EQ(set_param_int(db(), "x", 1), 0);
    audio_file_item r = {};
    r.id = 4;
    r.enable = 1;
    ASSERT_EQ(qvdb_write(db(), "alarm_audio_file", &r, sizeof r), 0);
    // A second run on a file in use must add only what is missing; audio row 4 with its enable of
    // 1 has to survive it.
    ASSERT_EQ(qvdb_init_file(db()), 0);
    ASSERT_EQ(qvdb_read(db(), "alarm_audio_file", &r, sizeof r, 4, 0), 0);
    EXPECT_EQ(r.enable, 1);
    // The journal that stays beside the file is as private as the file.
    ASSERT_EQ(stat((qv_path(db()) + "-journal").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A stamp stands for "nothing committed since": reads leave it, every commit moves it, and
// a file whose commits would not move it has none.
TEST_F(QvdbTest, StampMovesWithEveryCommitOnly)
{
    qvdb_stamp a{}, b{}, c{};
    // With no file there is nothing to stamp, and the call reports failure rather than a stamp of
    // zeros.
    EXPECT_EQ(qvdb_read_stamp(db(), &a), -1) << "no file yet";
    ASSERT_EQ(set_param_int(db(), "x", 1), 0);
    ASSERT_EQ(qvdb_read_stamp(db(), &a), 0);
    EXPECT_EQ(get_param_int(db(), "x", 0), 1);
    ASSERT_EQ(qvdb_read_stamp(db(), &b), 0);
    EXPECT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "a read changes nothing";
    ASSERT_EQ(set_param_int(db(), "x", 1), 0);
    ASSERT_EQ(qvdb_read_stamp(db(), &c), 0);
    // The counter follows commits, not changed values: storing the same 1 again moves it by one.
    EXPECT_EQ(c.changes, b.changes + 1) << "the same value written is still a commit";

    std::string real = qv_path(db());
    // The database's own connections are closed first, so that the raw handle is alone when it
    // switches the journal mode.
    qvdb_close_all();
    sqlite3 *h = nullptr;
    ASSERT_EQ(sqlite3_open(real.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
    EXPECT_EQ(qvdb_read_stamp(db(), &a), -1) << "WAL commits leave the counter";
    // The 14 bytes are the length of the text. The file exists and can be read but has no database
    // header, so it gets no stamp either.
    ASSERT_EQ(qv_write_file(real.c_str(), "not a database", 14, 0600), 0);
    EXPECT_EQ(qvdb_read_stamp(db(), &a), -1);
}

// A connection's first read loads the schema inside the read's own transaction: it answers,
// and ends that transaction, so other connections may write at once and are seen.
TEST_F(QvdbTest, FirstReadOfAConnectionEndsItsTransaction)
{
    ASSERT_EQ(set_param_int(db(), "x", 7), 0);
    // Closing every connection makes the next read the first one of a new connection, which is the
    // case under test.
    qvdb_close_all();
    EXPECT_EQ(get_param_int(db(), "x", 0), 7);
    qvdb_close_all();
    // The same for a key that is not there: a read that finds no row has to end its transaction
    // too.
    EXPECT_EQ(get_param_int(db(), "absent", 3), 3);

    sqlite3 *h = nullptr;
    ASSERT_EQ(sqlite3_open(qv_path(db()).c_str(), &h), SQLITE_OK);
    // BEGIN EXCLUSIVE fails while another connection holds even a read lock. This handle has no
    // busy timeout, so a lock left by the reads above shows at once.
    EXPECT_EQ(sqlite3_exec(h, "BEGIN EXCLUSIVE; UPDATE qv_params SET value='9' WHERE key='x'; COMMIT", nullptr,
                           nullptr, nullptr),
              SQLITE_OK)
        << "a read lock was left: " << sqlite3_errmsg(h);
    sqlite3_close(h);
    // The connection that read earlier has to see the value another connection committed in the
    // meantime.
    EXPECT_EQ(get_param_int(db(), "x", 0), 9);
}

TEST(QvdbFile, UnusablePathFails)
{
    char row[136] = {};
    EXPECT_EQ(qvdb_write(nullptr, "alarm_audio_file", row, sizeof row), -1);
    // No directory can be created under /proc, so opening the database fails whoever runs the
    // test.
    EXPECT_EQ(qvdb_write("/proc/no/such/dir/ruzo.db", "alarm_audio_file", row, sizeof row), -1);
    EXPECT_STRNE(qvdb_last_error(), "");
    // A parameter read has no error result of its own: when the database cannot be opened, the
    // caller gets its default.
    EXPECT_EQ(get_param_int("/proc/no/such/dir/ruzo.db", "x", 42), 42);
}

} // namespace
